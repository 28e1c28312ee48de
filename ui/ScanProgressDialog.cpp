#include "ui/ScanProgressDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "platform/TextEscape.h"
#include "ui/CommandIds.h"
#include "ui/ScanWatch.h"
#include "ui/StringTable.h"

namespace {
constexpr const char* kCancel = "Cancel";
constexpr const char* kStopping = "Stopping...";
}  // namespace

CScanProgressDlg::CScanProgressDlg(ScanWatch* watch) : CTemplateDialog(IDD_SCAN_PROGRESS, nullptr), m_pWatch(watch) {
  // A caption says what the box is, also in a task switcher; no close button: Cancel is.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("Scanning - " + StringTable::Program().Text(IDS_APP_TITLE));
  m_pProgress = qobject_cast<QProgressBar*>(Control(IDC_PROGRESS_BAR));
  m_pStatus = qobject_cast<QLineEdit*>(Control(IDC_PROGRESS_STATUS));
  setAccessibleName("Scan progress");
  if (m_pStatus != nullptr) m_pStatus->setAccessibleName("Scan status");
  if (auto* second = qobject_cast<QLineEdit*>(Control(IDC_PROGRESS_SECOND_LINE))) {
    second->setAccessibleName("Scan details");
  }
  if (m_pStatus != nullptr) {
    // The whole line for the text, beside the icon, read from its start.
    QRect line = m_pStatus->geometry();
    if (const QWidget* icon = Control(IDC_PROGRESS_ICON)) line.setRight(icon->geometry().left() - units().ToPixels(QSize(4, 0)).width());
    m_pStatus->setGeometry(line);
  }
  if (m_pProgress != nullptr) {
    m_pProgress->setAccessibleName("Directories scanned");
    m_pProgress->setTextVisible(true);
    m_pProgress->setFormat("%p%");
    ShowPosition();
  }
  if (m_pWatch != nullptr) AddCancelButton();
}

CScanProgressDlg::~CScanProgressDlg() {
  if (m_pWatch != nullptr) m_pWatch->SetDialogShown(false);
}

void CScanProgressDlg::AddCancelButton() {
  m_pCancel = new QPushButton(kCancel, this);
  m_pCancel->setAccessibleName("Cancel the scan");
  m_pCancel->setAutoDefault(false);
  const QSize button = units().ToPixels(QSize(50, 14));
  const int margin = units().ToPixels(QSize(7, 7)).height();
  setFixedSize(width(), height() + button.height() + margin);
  m_pCancel->setGeometry(width() - button.width() - margin, height() - button.height() - margin, button.width(),
                         button.height());
  connect(m_pCancel, &QPushButton::clicked, this, &CScanProgressDlg::reject);
  // Input goes to the dialog alone while the scan lets events through.
  setWindowModality(Qt::ApplicationModal);
  m_pCancel->setFocus(Qt::OtherFocusReason);
}

void CScanProgressDlg::reject() {
  // The scan ends the dialog; until then it says that the stop is on its way.
  if (m_pWatch == nullptr) return;
  m_pWatch->RequestStop();
  if (m_pCancel != nullptr) {
    m_pCancel->setEnabled(false);
    m_pCancel->setText(kStopping);
  }
}

void CScanProgressDlg::Create() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  if (m_pWatch != nullptr) m_pWatch->SetDialogShown(true);
  repaint();
  // Shown and painted before the scan goes on holding the thread.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CScanProgressDlg::SetStatusText(const std::string& text) {
  if (m_pStatus != nullptr) {
    m_pStatus->setText(QString::fromStdString(EscapeControlCharacters(text)));
    m_pStatus->setCursorPosition(0);
  }
  // While the search for lost directory clusters runs the bar counts free space, not directories.
  if (m_pProgress != nullptr) {
    m_pProgress->setAccessibleName(text == SCAN_STATUS_LOST_CLUSTERS ? "Free clusters searched" : "Directories scanned");
  }
  ShowPosition();
}

void CScanProgressDlg::SetRange(uint16_t minimum, uint16_t maximum) {
  m_nMinimum = minimum;
  m_nMaximum = maximum;
  m_nPos = std::clamp(m_nPos, m_nMinimum, std::max(m_nMinimum, m_nMaximum));
  ShowPosition();
}

void CScanProgressDlg::SetStep(int step) { m_nStep = step; }

void CScanProgressDlg::SetPos(int position) {
  m_nPos = std::clamp(position, m_nMinimum, std::max(m_nMinimum, m_nMaximum));
  ShowPosition();
}

void CScanProgressDlg::StepIt() {
  m_nPos += m_nStep;
  // Past the end the bar starts over from its minimum, as the old control did.
  if (m_nPos > m_nMaximum) m_nPos = m_nMinimum + (m_nPos - m_nMaximum);
  ShowPosition();
}

void CScanProgressDlg::ShowPosition() {
  if (m_pProgress != nullptr) {
    // An empty range (a count whose low 16 bits are 0) would turn Qt's bar into a busy
    // indicator; it shows an empty bar instead.
    m_pProgress->setRange(m_nMinimum, std::max(m_nMaximum, m_nMinimum + 1));
    m_pProgress->setValue(m_nMaximum > m_nMinimum ? m_nPos : m_nMinimum);
  }
  if (!isVisible()) return;
  // Thousands of steps a second would cost the scan more than its walk: the display is
  // brought up to date at most every 50 ms.
  if (m_sinceRepaint.isValid() && m_sinceRepaint.elapsed() < kRepaintIntervalMs) return;
  m_sinceRepaint.restart();
  repaint();
  ++m_nRepaints;
  // The scan holds the thread: let paint and expose events through, and with a Cancel
  // button the dialog's input (it is modal, so no other window gets any).
  QCoreApplication::processEvents(m_pWatch != nullptr ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}
