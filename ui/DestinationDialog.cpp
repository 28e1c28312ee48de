#include "ui/DestinationDialog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <cstring>
#include <filesystem>

#include "document/DestinationCheck.h"
#include "document/DezUzerDoc.h"
#include "platform/DestinationPlaces.h"
#include "platform/HostPath.h"
#include "ui/CommandIds.h"
#include "ui/HostPathText.h"
#include "ui/WindowSettings.h"

namespace {
constexpr const char* kCaption = "Destination Directory";
constexpr const char* kKeepFolders = "&Keep folders";
constexpr int kDriveListStretch = 1;
constexpr int kDirectoryListStretch = 3;
constexpr int kLeastListWidth = 90;

bool IsDirectory(const std::string& drivePath) {
  std::string host;
  return MapDrivePath(drivePath, host) && std::filesystem::is_directory(host);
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
    m_pPathEdit->setMaxLength(static_cast<int>(DESTINATION_PATH_SIZE - 1));
  }
  if (auto* cancel = qobject_cast<QPushButton*>(Control(IDCANCEL_BUTTON))) {
    connect(cancel, &QPushButton::clicked, this, &CDestDirDlg::reject);
    // A focused button is the one Enter presses, as on the old dialogs.
    cancel->setAutoDefault(true);
  }
  m_pKeepFolders = new QCheckBox(kKeepFolders, this);
  m_pKeepFolders->setAccessibleName("Keep folders");
  m_pKeepFolders->setToolTip("Recover the files under their directories, as they stood on the volume");
  m_pKeepFolders->setChecked(WindowSettings::KeepFolders());
  OnInitDialog();
  LayOut();
  FitScreen();
}

bool CDestDirDlg::OnInitDialog() {
  const char excluded = m_document.driveLetter;
  const bool driveList = m_DriveList.Create(excluded, PICKER_MODE_DRIVES, this, QRect(), IDC_DESTINATION_PATH,
                                            PICKER_ALL_KINDS, IDI_DRIVE, IDI_FOLDER, 0);
  if (driveList) {
    m_DriveList.setAccessibleName("Drives and places");
    m_DriveList.SetPlaces(DestinationPlaces::Find(DestinationPlaces::OfDrive(excluded)));
    m_DriveList.Fill(m_strPattern);
  }
  const bool directoryList = m_DirList.Create(excluded, PICKER_MODE_DIRECTORIES, this, QRect(), IDC_DESTINATION_PATH,
                                              PICKER_ALL_KINDS, IDI_DRIVE, IDI_FOLDER, 0);
  if (directoryList) m_DirList.setAccessibleName("Directories");
  m_DriveList.Link(&m_DirList);
  m_DirList.Link(nullptr);

  // Keyboard order follows the way a destination is made: type or pick, then decide.
  QWidget* okButton = Control(IDOK_BUTTON);
  QWidget* cancelButton = Control(IDCANCEL_BUTTON);
  QWidget* order[] = {m_pPathEdit, &m_DriveList, &m_DirList, m_pKeepFolders, okButton, cancelButton};
  QWidget* previous = nullptr;
  for (QWidget* widget : order) {
    if (widget == nullptr) continue;
    if (previous != nullptr) setTabOrder(previous, widget);
    previous = widget;
  }
  // The last destination, else home: a run that goes where the last one went needs OK.
  QString start = WindowSettings::LastDestination();
  if (start.isEmpty() && !DestinationPlaces::HomeDirectory().empty()) start = "~/";
  OpenAt(start.toStdString());
  if (m_pPathEdit != nullptr) {
    m_pPathEdit->setFocus(Qt::OtherFocusReason);
    m_pPathEdit->selectAll();
  }
  return true;
}

void CDestDirDlg::OpenAt(const std::string& text) {
  if (text.empty()) return;
  const std::optional<std::string> mapped = HostPathText::ToDrivePath(text);
  std::string path = mapped.value_or(text);
  if (path.size() < 2 || path[1] != ':') return;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  if (!m_DriveList.ChooseRootOf(path)) return;
  const std::string root = m_DriveList.currentPath();
  // The deepest directory of the path that is still there.
  std::string shown = path;
  while (shown.size() > root.size() && !IsDirectory(shown)) {
    const size_t slash = shown.find_last_of('\\', shown.size() - 2);
    if (slash == std::string::npos || slash + 1 < root.size()) {
      shown = root;
      break;
    }
    shown = shown.substr(0, slash + 1);
  }
  m_DirList.ShowPath(root, shown.size() < root.size() ? root : shown);
  // The text itself, as the user typed it last time, even where it is yet to be made.
  if (m_pPathEdit != nullptr) m_pPathEdit->setText(QString::fromStdString(text));
}

void CDestDirDlg::LayOut() {
  // The template's places become a layout that grows and shrinks with the dialog, so that
  // it fits a small or scaled screen and uses a large one.
  auto* column = new QVBoxLayout(this);
  for (QLabel* label : findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->text().startsWith("Please")) {
      label->setText("&Please select a destination directory:");
      label->setTextFormat(Qt::PlainText);
      label->setBuddy(m_pPathEdit);
      column->addWidget(label);
    }
  }
  if (m_pPathEdit != nullptr) column->addWidget(m_pPathEdit);
  auto* lists = new QHBoxLayout();
  m_DriveList.setMinimumWidth(kLeastListWidth);
  m_DirList.setMinimumWidth(kLeastListWidth);
  lists->addWidget(&m_DriveList, kDriveListStretch);
  lists->addWidget(&m_DirList, kDirectoryListStretch);
  column->addLayout(lists, 1);
  column->addWidget(m_pKeepFolders);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  for (const int id : {IDOK_BUTTON, IDCANCEL_BUTTON}) {
    if (QWidget* button = Control(id)) {
      button->setMinimumSize(button->size());
      buttons->addWidget(button);
    }
  }
  column->addLayout(buttons);
}

void CDestDirDlg::FitScreen() {
  // The template's size where the screen has room for it, else what the screen has.
  const QSize designed = size();
  setMinimumSize(0, 0);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  const QScreen* screen = parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // Room for the window manager's frame around the dialog.
  const QSize room = available.size() - QSize(16, 48);
  setMinimumSize(minimumSizeHint().boundedTo(room));
  resize(designed.boundedTo(room).expandedTo(minimumSize()));
  move(available.center() - rect().center());
}

bool CDestDirDlg::keepFolders() const { return m_pKeepFolders != nullptr && m_pKeepFolders->isChecked(); }

void CDestDirDlg::accept() { OnOK(); }

void CDestDirDlg::reject() { OnCancel(); }

void CDestDirDlg::OnOK() {
  m_strResult = m_pPathEdit != nullptr ? m_pPathEdit->text().toStdString() : std::string();
  // A host path goes to the drive that holds it; the document then keeps the drive path.
  const std::string checked = HostPathText::ToDrivePath(m_strResult).value_or(m_strResult);
  if (!AcceptDestination(m_document, checked)) return;
  WindowSettings::SetLastDestination(QString::fromStdString(m_strResult));
  WindowSettings::SetKeepFolders(keepFolders());
  QDialog::accept();
}

void CDestDirDlg::OnCancel() {
  m_document.destinationCancelled = 1;
  QDialog::reject();
}
