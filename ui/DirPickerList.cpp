#include "ui/DirPickerList.h"

#include <QLineEdit>

#include <cctype>
#include <cstring>

#include "platform/DriveInfo.h"
#include "platform/DriveLetter.h"
#include "platform/HostPath.h"
#include "platform/TextEscape.h"
#include "ui/ModalMessageBox.h"
#include "ui/ResourceImages.h"
#include "ui/TemplateDialog.h"

namespace {
constexpr const char* kAllNames = "*.*";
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
  if (kind == PICKER_KIND_SUBDIRECTORY_TEST) {
    HasNoSubdirectory();
    return 1;
  }
  m_wndSortBox.clear();
  if (kind == PICKER_KIND_DRIVE) {
    if (m_nListMode == PICKER_MODE_DRIVES) {
      uint32_t drives = GetLogicalDrives();
      for (size_t index = 0; drives != 0 && index < DRIVE_LETTER_COUNT; ++index, drives >>= 1) {
        const char letter = DriveLetterAt(index).value_or('\0');
        if ((drives & 1U) != 0 && letter != m_chExcludedDrive) AddSorted(std::string{letter, ':'});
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

bool CDirPickerList::HasNoSubdirectory() {
  m_bHasSubdirectory = false;
  WIN32_FIND_DATAA data;
  FIND_HANDLE search = FindFirstFileA((m_strCurrentPath + m_strPattern).c_str(), &data);
  if (search == INVALID_FIND_HANDLE) return true;
  do {
    const std::string name = FoundName(data);
    if (IsListedDirectory(data) && !IsDotName(name) && CanBeShownAndTyped(name)) {
      m_bHasSubdirectory = true;
      break;
    }
  } while (FindNextFileA(search, &data));
  FindClose(search);
  return !m_bHasSubdirectory;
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
  ListKind(PICKER_KIND_SUBDIRECTORY_TEST);
  // A directory without subdirectories is only chosen: the list keeps showing its
  // siblings, and the path steps back to their parent for the next click.
  if (!m_bHasSubdirectory && m_bLinked && !m_bUpdatingFromPeer) {
    WriteEditBox(m_strCurrentPath);
    m_strCurrentPath = m_strPreviousPath;
    return true;
  }
  WriteEditBox(m_strCurrentPath);
  clear();
  bool handled = false;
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
      addItem(row);
    }
  }
  return handled;
}

void CDirPickerList::OnSelectionChanged(const QItemSelection& selected) {
  // A row acts when it is chosen with the focus on it: a click, the arrow keys or Space.
  // Rows losing their selection, and changes made while a row acts, do nothing.
  if (m_bInItemChanged) return;
  for (const QModelIndex& index : selected.indexes()) {
    if (index != currentIndex()) continue;
    OnItemChanged(item(index.row()));
    return;
  }
}

void CDirPickerList::OnItemChanged(QListWidgetItem* row) {
  if (row == nullptr) return;
  m_bInItemChanged = true;
  const int kind = row->data(kKindRole).toInt();
  const std::string name = row->data(kNameRole).toByteArray().toStdString();
  if (kind == PICKER_KIND_DRIVE) {
    // The drive list never shows a selection, so that another click on the same drive
    // acts again: that is the way back to the drive's top level.
    row->setSelected(false);
    m_strCurrentPath = name;
    m_strPreviousPath = name;
  } else if (kind == PICKER_KIND_DIRECTORY) {
    m_strPreviousPath = m_strCurrentPath;
    m_strCurrentPath += name;
  }
  m_strCurrentPath += '\\';
  if (m_nListMode == PICKER_MODE_DRIVES && m_bLinked) {
    if (m_pPeer != nullptr) {
      m_pPeer->m_bUpdatingFromPeer = true;
      m_pPeer->m_strCurrentPath = m_strCurrentPath;
      m_pPeer->Fill(m_strPattern);
      m_pPeer->m_bUpdatingFromPeer = false;
    }
  } else {
    Fill(m_strPattern);
  }
  m_bInItemChanged = false;
}

void CDirPickerList::WriteEditBox(const std::string& path) {
  if (m_pParent == nullptr) return;
  if (auto* edit = qobject_cast<QLineEdit*>(m_pParent->Control(m_nEditId))) edit->setText(QString::fromUtf8(path));
}
