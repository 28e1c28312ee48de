#include "ui/ScanProgressDialog.h"

#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>

#include <algorithm>

#include "platform/TextEscape.h"
#include "ui/CommandIds.h"

CScanProgressDlg::CScanProgressDlg() : CTemplateDialog(IDD_SCAN_PROGRESS, nullptr) {
  m_pProgress = qobject_cast<QProgressBar*>(Control(IDC_PROGRESS_BAR));
  m_pStatus = qobject_cast<QLineEdit*>(Control(IDC_PROGRESS_STATUS));
  setAccessibleName("Scan progress");
  if (m_pStatus != nullptr) m_pStatus->setAccessibleName("Scan status");
  if (auto* second = qobject_cast<QLineEdit*>(Control(IDC_PROGRESS_SECOND_LINE))) {
    second->setAccessibleName("Scan details");
  }
  if (m_pProgress != nullptr) {
    m_pProgress->setAccessibleName("Directories scanned");
    ShowPosition();
  }
}

void CScanProgressDlg::Create() {
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  repaint();
}

void CScanProgressDlg::SetStatusText(const std::string& text) {
  if (m_pStatus != nullptr) m_pStatus->setText(QString::fromStdString(EscapeControlCharacters(text)));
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
  repaint();
  // The scan holds the thread: let paint and expose events through, never input.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
