#include "ui/DirPickerList.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <cctype>
#include <cstring>

#include "platform/DriveInfo.h"
#include "platform/DriveLetter.h"
#include "platform/DriveTable.h"
#include "platform/InstalledDriveTable.h"
#include "platform/HostPath.h"
#include "platform/TextEscape.h"
#include "ui/HostPathText.h"
#include "ui/ModalMessageBox.h"
#include "ui/ResourceImages.h"
#include "ui/TemplateDialog.h"

namespace {
constexpr const char* kAllNames = "*.*";
constexpr const char* kParentRow = "..";
constexpr const char* kCannotCreateList = "Couldn`t create directory selection box";
constexpr int kIconPixels = 16;

bool IsDotName(const std::string& name) { return name == "." || name == ".."; }

// A directory the user may pick: shown as plain text, the name must be the bytes it stands
// for (valid UTF-8, nothing unsafe to show), and it must stay one step of a path ("\" would
// split it in two).
bool CanBeShownAndTyped(const std::string& name) {
  if (name.find('\\') != std::string::npos || HoldsUnsafeCharacter(name)) return false;
  return QString::fromUtf8(name).toUtf8().toStdString() == name;
}

// What the search names a directory that the picker may show.
bool IsListedDirectory(const WIN32_FIND_DATAA& data) {
  const uint32_t attributes = data.dwFileAttributes;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && (attributes & FILE_ATTRIBUTE_HIDDEN) == 0 &&
         (attributes & FILE_ATTRIBUTE_SYSTEM) == 0;
}

// "D:\a\b\" -> "D:\a\"; a drive root stays as it is.
std::string ParentPath(const std::string& path) {
  if (path.size() <= 3) return path;
  const size_t slash = path.find_last_of('\\', path.size() - 2);
  return slash == std::string::npos ? path : path.substr(0, slash + 1);
}

std::string FoundName(const WIN32_FIND_DATAA& data) {
  return std::string(data.cFileName, strnlen(data.cFileName, sizeof data.cFileName));
}
}  // namespace

CDirPickerList::CDirPickerList() : m_wndSortBox(this) {
  // The sort box only orders names: never seen, never focused, never read aloud.
  m_wndSortBox.setObjectName(QString::number(IDC_PICKER_SORT_BOX));
  m_wndSortBox.setGeometry(0, 0, 0, 0);
  m_wndSortBox.setFocusPolicy(Qt::NoFocus);
  m_wndSortBox.hide();
}

bool CDirPickerList::Create(char excludedDrive, int listMode, CTemplateDialog* parent, const QRect& rect, int editId,
                            int kindMask, uint32_t firstIcon, uint32_t secondIcon, uint32_t thirdIcon) {
  m_chExcludedDrive = NormalDriveLetter(excludedDrive).value_or('\0');
  m_nListMode = listMode;
  m_pParent = parent;
  m_nEditId = editId;
  if (parent == nullptr) {
    const std::unique_ptr<QMessageBox> box = ModalMessageBox::Make(nullptr, kCannotCreateList, MessageIcon::kWarning);
    box->setIcon(QMessageBox::NoIcon);
    box->exec();
    return false;
  }
  setParent(parent);
  setGeometry(rect);
  setFrameShape(QFrame::StyledPanel);
  setFrameShadow(QFrame::Sunken);
  // The old list style: names flow down in columns, then to the right; one row at a time.
  setViewMode(QListView::ListMode);
  setFlow(QListView::TopToBottom);
  setWrapping(true);
  setResizeMode(QListView::Adjust);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSortingEnabled(false);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setIconSize(QSize(kIconPixels, kIconPixels));
  setTextElideMode(Qt::ElideNone);
  for (const uint32_t icon : {firstIcon, secondIcon, thirdIcon}) {
    if (icon != 0) m_ImageList.push_back(ResourceImages::Icon(icon));
  }
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this](const QItemSelection& selected, const QItemSelection&) { OnSelectionChanged(selected); });
  // A click on the drive already chosen shows its top level again.
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem* row) {
    if (m_nListMode == PICKER_MODE_DRIVES && row != nullptr && row->isSelected()) OnRowChosen(row);
  });
  connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* row) {
    if (m_nListMode == PICKER_MODE_DIRECTORIES) EnterRow(row);
  });
  ResetPath();
  m_nKindMask = kindMask;
  show();
  return true;
}

void CDirPickerList::Link(CDirPickerList* peer) {
  m_bLinked = true;
  m_pPeer = peer;
}

std::vector<std::string> CDirPickerList::SortBoxNames() const {
  std::vector<std::string> names;
  for (int row = 0; row < m_wndSortBox.count(); ++row) {
    names.push_back(m_wndSortBox.item(row)->data(kNameRole).toByteArray().toStdString());
  }
  return names;
}

void CDirPickerList::AddSorted(const std::string& name) {
  // A sorted list box puts each name where it belongs, case not regarded; equal names
  // keep the order they came in. A binary search keeps a directory of thousands quick.
  const QString text = QString::fromUtf8(name);
  int low = 0;
  int high = m_wndSortBox.count();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (QString::compare(text, m_wndSortBox.item(middle)->text(), Qt::CaseInsensitive) < 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  auto* item = new QListWidgetItem(text);
  item->setData(kNameRole, QByteArray::fromStdString(name));
  m_wndSortBox.insertItem(low, item);
}

int CDirPickerList::ListKind(int kind) {
  m_wndSortBox.clear();
  if (kind == PICKER_KIND_DRIVE) {
    if (m_nListMode == PICKER_MODE_DRIVES) {
      // Only drives that take files: host directories. Images and devices are volumes to
      // scan, never destinations.
      uint32_t drives = GetLogicalDrives();
      for (size_t index = 0; drives != 0 && index < DRIVE_LETTER_COUNT; ++index, drives >>= 1) {
        const char letter = DriveLetterAt(index).value_or('\0');
        const char root[4] = {letter, ':', '\\', '\0'};
        if ((drives & 1U) != 0 && letter != m_chExcludedDrive && GetDriveTypeA(root) == DRIVE_REMOTE) {
          AddSorted(std::string{letter, ':'});
        }
      }
    }
    return 1;
  }
  if (kind == PICKER_KIND_DIRECTORY && m_nListMode == PICKER_MODE_DIRECTORIES) {
    const std::string pattern = m_strPattern;
    m_strPattern = kAllNames;
    const int found = CollectSubdirectories();
    m_strPattern = pattern;
    return found;
  }
  return kind;
}

int CDirPickerList::CollectSubdirectories() {
  m_bHasSubdirectory = false;
  WIN32_FIND_DATAA data;
  FIND_HANDLE search = FindFirstFileA((m_strCurrentPath + m_strPattern).c_str(), &data);
  if (search == INVALID_FIND_HANDLE) return 0;
  do {
    if (!IsListedDirectory(data)) continue;
    const std::string name = FoundName(data);
    if (!IsDotName(name)) {
      if (!CanBeShownAndTyped(name)) continue;
      m_bHasSubdirectory = true;
    }
    AddSorted(name);
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return 1;
}

bool CDirPickerList::IsRootOfDrive() const {
  return m_strRootPath.empty() || m_strCurrentPath.size() <= m_strRootPath.size();
}

bool CDirPickerList::Fill(const std::string& pattern) {
  if (pattern.empty()) {
    m_strPattern = kAllNames;
  } else {
    size_t start = 0;
    while (start < pattern.size() && std::isspace(static_cast<unsigned char>(pattern[start])) != 0) ++start;
    if (start < pattern.size() && pattern[start] == '\\') ++start;
    m_strPattern = pattern.substr(start);
  }
  WriteEditBox(m_strCurrentPath);
  clear();
  bool handled = false;
  if (m_nListMode == PICKER_MODE_DIRECTORIES && !m_strCurrentPath.empty() && !IsRootOfDrive()) {
    auto* up = new QListWidgetItem(kParentRow);
    if (m_ImageList.size() > 1) up->setIcon(m_ImageList[1]);
    up->setData(kKindRole, PICKER_KIND_PARENT);
    up->setData(kNameRole, QByteArray(kParentRow));
    up->setToolTip("Up one level");
    addItem(up);
  }
  int image = 0;
  for (const int kind : {PICKER_KIND_DRIVE, PICKER_KIND_DIRECTORY, PICKER_KIND_SPARE}) {
    const int imageIndex = image++;
    if ((m_nKindMask & kind) == 0 || ListKind(kind) == 0) continue;
    handled = true;
    for (const std::string& name : SortBoxNames()) {
      if (IsDotName(name)) continue;
      auto* row = new QListWidgetItem(QString::fromUtf8(name));
      if (imageIndex < static_cast<int>(m_ImageList.size())) row->setIcon(m_ImageList[static_cast<size_t>(imageIndex)]);
      row->setData(kKindRole, kind);
      row->setData(kNameRole, QByteArray::fromStdString(name));
      if (kind == PICKER_KIND_DRIVE) row->setData(kPathRole, QByteArray::fromStdString(name + "\\"));
      addItem(row);
    }
  }
  if (m_nListMode == PICKER_MODE_DRIVES) AddPlaceRows();
  return handled;
}

void CDirPickerList::AddPlaceRows() {
  for (const DestinationPlace& place : m_places) {
    const std::optional<std::string> root = HostPathText::ToDrivePath(place.hostPath + "/");
    if (!root || place.label.empty() || !CanBeShownAndTyped(place.label)) continue;
    auto* row = new QListWidgetItem(QString::fromUtf8(place.label));
    if (!m_ImageList.empty()) row->setIcon(m_ImageList[m_ImageList.size() > 1 ? 1 : 0]);
    row->setData(kKindRole, PICKER_KIND_PLACE);
    row->setData(kNameRole, QByteArray::fromStdString(place.label));
    row->setData(kPathRole, QByteArray::fromStdString(*root));
    row->setToolTip(QString::fromUtf8(place.hostPath));
    row->setData(Qt::AccessibleDescriptionRole, QString::fromUtf8(place.hostPath));
    addItem(row);
  }
}

void CDirPickerList::OnSelectionChanged(const QItemSelection& selected) {
  // A row acts when it is chosen with the focus on it: a click, the arrow keys or Space.
  // Rows losing their selection, and changes made while a row acts, do nothing.
  if (m_bInRowChosen) return;
  for (const QModelIndex& index : selected.indexes()) {
    if (index != currentIndex()) continue;
    OnRowChosen(item(index.row()));
    return;
  }
}

void CDirPickerList::OnRowChosen(QListWidgetItem* row) {
  if (row == nullptr) return;
  m_bInRowChosen = true;
  const int kind = row->data(kKindRole).toInt();
  const std::string name = row->data(kNameRole).toByteArray().toStdString();
  if (kind == PICKER_KIND_DRIVE || kind == PICKER_KIND_PLACE) {
    HandRootToPeer(row->data(kPathRole).toByteArray().toStdString());
  } else if (kind == PICKER_KIND_DIRECTORY) {
    // Chosen, not entered: the list stays, the edit box names the directory.
    WriteEditBox(m_strCurrentPath + name + "\\");
  } else if (kind == PICKER_KIND_PARENT) {
    WriteEditBox(ParentPath(m_strCurrentPath));
  }
  m_bInRowChosen = false;
}

void CDirPickerList::HandRootToPeer(const std::string& root) {
  m_strCurrentPath = root;
  if (m_pPeer != nullptr && m_bLinked) {
    m_pPeer->ShowPath(root, root);
  } else {
    WriteEditBox(root);
  }
}

void CDirPickerList::ShowPath(const std::string& root, const std::string& path) {
  m_strRootPath = root;
  m_strCurrentPath = path;
  Fill(m_strPattern);
}

bool CDirPickerList::ChooseRootOf(const std::string& drivePath) {
  const auto upper = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  };
  QListWidgetItem* best = nullptr;
  size_t bestLength = 0;
  const std::string path = upper(drivePath.back() == '\\' ? drivePath : drivePath + "\\");
  for (int index = 0; index < count(); ++index) {
    const std::string root = upper(item(index)->data(kPathRole).toByteArray().toStdString());
    if (root.empty() || path.rfind(root, 0) != 0 || root.size() <= bestLength) continue;
    best = item(index);
    bestLength = root.size();
  }
  if (best == nullptr) return false;
  m_bInRowChosen = true;
  setCurrentItem(best);
  m_bInRowChosen = false;
  m_strCurrentPath = best->data(kPathRole).toByteArray().toStdString();
  return true;
}

void CDirPickerList::EnterRow(QListWidgetItem* row) {
  if (row == nullptr || m_nListMode != PICKER_MODE_DIRECTORIES) return;
  const int kind = row->data(kKindRole).toInt();
  if (kind == PICKER_KIND_DIRECTORY) {
    m_strCurrentPath += row->data(kNameRole).toByteArray().toStdString() + "\\";
    Fill(m_strPattern);
  } else if (kind == PICKER_KIND_PARENT) {
    const std::string left = m_strCurrentPath;
    m_strCurrentPath = ParentPath(m_strCurrentPath);
    Fill(m_strPattern);
    // The directory just left is where the arrow keys go on from, without choosing it.
    const std::string name = left.substr(m_strCurrentPath.size(), left.size() - m_strCurrentPath.size() - 1);
    for (int index = 0; index < count(); ++index) {
      if (item(index)->data(kNameRole).toByteArray().toStdString() != name) continue;
      selectionModel()->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::NoUpdate);
      scrollToItem(item(index));
    }
  }
}

void CDirPickerList::keyPressEvent(QKeyEvent* event) {
  // Enter on a chosen directory enters it; with nothing chosen it is the dialog's OK.
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && m_nListMode == PICKER_MODE_DIRECTORIES && currentItem() != nullptr && currentItem()->isSelected() &&
      event->modifiers() == Qt::NoModifier) {
    EnterRow(currentItem());
    event->accept();
    return;
  }
  // Backspace goes up, as in a file manager.
  if (event->key() == Qt::Key_Backspace && m_nListMode == PICKER_MODE_DIRECTORIES && count() > 0 &&
      item(0)->data(kKindRole).toInt() == PICKER_KIND_PARENT) {
    EnterRow(item(0));
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

std::string CDirPickerList::ShownPath(const std::string& drivePath) {
  if (drivePath.size() < 2 || drivePath[1] != ':') return drivePath;
  const DriveSlot& slot = InstalledDriveTable().Slot(drivePath[0]);
  if (slot.kind != DriveKind::kHostDirectory || slot.path != "/") return drivePath;
  return HostPathText::ToHostPath(drivePath).value_or(drivePath);
}

void CDirPickerList::WriteEditBox(const std::string& path) {
  if (m_pParent == nullptr) return;
  if (auto* edit = qobject_cast<QLineEdit*>(m_pParent->Control(m_nEditId))) {
    edit->setText(QString::fromUtf8(ShownPath(path)));
  }
}
