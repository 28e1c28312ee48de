#include "ui/DestinationDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "document/DestinationCheck.h"
#include "ui/CommandIds.h"
#include "document/DezUzerDoc.h"

namespace {
constexpr const char* kCaption = "Destination Directory";
// The lists' places in pixels of the dialog font the template was drawn for, whose base
// units were 6 x 13; they are scaled by the stand-in font's, so that the lists keep their
// place beside the controls laid out in dialog units.
const QRect kDriveListPixels(15, 90, 42, 150);
const QRect kDirectoryListPixels(65, 90, 330, 150);
constexpr int kDrawnBaseWidth = 6;
constexpr int kDrawnBaseHeight = 13;

QRect Scaled(const QRect& pixels, const DialogUnits& units) {
  const auto x = [&](int value) { return value * units.baseWidth() / kDrawnBaseWidth; };
  const auto y = [&](int value) { return value * units.baseHeight() / kDrawnBaseHeight; };
  return QRect(x(pixels.x()), y(pixels.y()), x(pixels.width()), y(pixels.height()));
}
}  // namespace

CDestDirDlg::CDestDirDlg(CDezUzerDoc& document, QWidget* parent)
    : CTemplateDialog(IDD_DESTINATION_DIRECTORY, parent), m_document(document) {
  // A caption without a system menu, so without a close button either.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle(kCaption);
  setAccessibleName(kCaption);
  setModal(true);
  m_pPathEdit = qobject_cast<QLineEdit*>(Control(IDC_DESTINATION_PATH));
  if (m_pPathEdit != nullptr) {
    // The template's edit boxes are displays; this one is where the user types.
    m_pPathEdit->setReadOnly(false);
    m_pPathEdit->setFrame(true);
    m_pPathEdit->setFocusPolicy(Qt::StrongFocus);
    m_pPathEdit->setPalette(QPalette());
    m_pPathEdit->setAccessibleName("Destination directory");
  }
  if (auto* cancel = qobject_cast<QPushButton*>(Control(IDCANCEL_BUTTON))) {
    connect(cancel, &QPushButton::clicked, this, &CDestDirDlg::reject);
    // A focused button is the one Enter presses, as on the old dialogs.
    cancel->setAutoDefault(true);
  }
  OnInitDialog();
}

bool CDestDirDlg::OnInitDialog() {
  const char excluded = m_document.driveLetter;
  const bool driveList = m_DriveList.Create(excluded, PICKER_MODE_DRIVES, this, Scaled(kDriveListPixels, units()),
                                            IDC_DESTINATION_PATH, PICKER_ALL_KINDS, IDI_DRIVE, IDI_FOLDER, 0);
  if (driveList) {
    m_DriveList.setAccessibleName("Drives");
    m_DriveList.Fill(m_strPattern);
  }
  const bool directoryList =
      m_DirList.Create(excluded, PICKER_MODE_DIRECTORIES, this, Scaled(kDirectoryListPixels, units()),
                       IDC_DESTINATION_PATH, PICKER_ALL_KINDS, IDI_DRIVE, IDI_FOLDER, 0);
  if (directoryList) m_DirList.setAccessibleName("Directories");
  m_DriveList.Link(&m_DirList);
  m_DirList.Link(nullptr);

  // Keyboard order follows the way a destination is made: type or pick, then decide.
  QWidget* okButton = Control(IDOK_BUTTON);
  QWidget* cancelButton = Control(IDCANCEL_BUTTON);
  QWidget* order[] = {m_pPathEdit, &m_DriveList, &m_DirList, okButton, cancelButton};
  QWidget* previous = nullptr;
  for (QWidget* widget : order) {
    if (widget == nullptr) continue;
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
  if (m_pPathEdit != nullptr) m_pPathEdit->setFocus(Qt::OtherFocusReason);
  return true;
}

void CDestDirDlg::accept() { OnOK(); }

void CDestDirDlg::reject() { OnCancel(); }

void CDestDirDlg::OnOK() {
  m_strResult = m_pPathEdit != nullptr ? m_pPathEdit->text().toStdString() : std::string();
  if (AcceptDestination(m_document, m_strResult)) QDialog::accept();
}

void CDestDirDlg::OnCancel() {
  m_document.destinationCancelled = 1;
  QDialog::reject();
}
