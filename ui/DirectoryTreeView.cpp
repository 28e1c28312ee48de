#include "ui/DirectoryTreeView.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMetaObject>
#include <QMouseEvent>

#include <algorithm>

#include "scan/DeletedEntryArray.h"
#include "ui/EntryText.h"

namespace {
// Indices into the entry image strip. The open variants are used just as selected images, so
// OnSelChanged need not test for them.
constexpr int kImageOpenFolder = 0;
constexpr int kImageDrive = 1;
constexpr int kImageClosedFolder = 3;
constexpr int kImageDeletedFolder = 4;
constexpr int kImageOpenDeletedFolder = 5;
constexpr uint8_t kDirectoryAttribute = 0x10;
constexpr const char* kPleaseChoose = "Please choose a drive";
constexpr const char* kNothingFound = "X: No deleted files found";
constexpr const char* kDirectoriesFound = "X: (Directories that contain deleted files)";

// Both patterns begin with a placeholder letter that is overwritten in place: drive 'C' gives "C:
// No deleted files found".
QString RootText(const char* pattern, char driveLetter) {
  QString text = QString::fromLatin1(pattern);
  text[0] = QChar::fromLatin1(driveLetter);
  return text;
}
}  // namespace

CDaoTreeView::CDaoTreeView(CDezUzerDoc& document, QWidget* parent) : QTreeWidget(parent), m_document(document) {
  setFrameShape(QFrame::StyledPanel);
  setHeaderHidden(true);
  setColumnCount(1);
  // Long names scroll sideways rather than being cut short.
  header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  header()->setStretchLastSection(false);
  // Lines and buttons, but none at the top level: the root item stands alone.
  setRootIsDecorated(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 13));
  setUniformRowHeights(true);
  setAccessibleName("Directories with deleted files");
  m_document.treeView = this;
  connect(this, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem*) { OnSelChanged(current); });
}

CDaoTreeView::~CDaoTreeView() {
  // Clears the document's pointer only while it still refers to this view, so a tree registered
  // later keeps its place.
  if (m_document.treeView == this) m_document.treeView = nullptr;
}

void CDaoTreeView::OnInitialUpdate() {
  if (m_document.platformOk == 0) {
    // The document has told the user already; the main window goes.
    if (QWidget* frame = window()) QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  m_document.SetTitle(kPleaseChoose);
}

// A null parent makes a top-level item. Either way the tree owns the result, and clear() deletes
// it.
QTreeWidgetItem* CDaoTreeView::InsertItem(QTreeWidgetItem* parent, const QString& text, int image,
                                          int selectedImage, int32_t record) {
  auto* item = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
  item->setText(0, text);
  item->setIcon(0, m_ImageList.Icon(image, selectedImage));
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selectedImage);
  item->setData(0, kRecordRole, record);
  return item;
}

void CDaoTreeView::RebuildTree() {
  const CDeletedEntryArray* entries = m_document.CurrentEntries();
  if (entries == nullptr) return;
  m_bBuilding = true;
  clear();
  m_hRootItem = nullptr;
  viewport()->repaint();

  const int32_t recordCount = m_document.CurrentRecordCount();
  const char letter = m_document.driveLetter;
  const std::string failure = m_document.ScanFailure();
  if (!failure.empty()) {
    // A drive that could not be scanned is not one without deleted files: say why.
    const QString text = QString("%1: Could not be scanned: %2").arg(QChar::fromLatin1(letter), QString::fromStdString(failure));
    m_hRootItem = InsertItem(nullptr, text, kImageDrive, kImageDrive, 0);
  } else if (recordCount == 0) {
    m_hRootItem = InsertItem(nullptr, RootText(kNothingFound, letter), kImageDrive, kImageDrive, 0);
  } else {
    m_hRootItem = InsertItem(nullptr, RootText(kDirectoriesFound, letter), kImageDrive, kImageDrive, 0);
    QTreeWidgetItem* parent = m_hRootItem;
    QTreeWidgetItem* lastInserted = m_hRootItem;
    const int32_t end = std::min(recordCount, entries->GetSize() - 1);
    for (int32_t i = 1; i <= end; ++i) {
      const DeletedEntry& record = (*entries)[i];
      const DeletedEntry& previous = (*entries)[i - 1];
      if (record.depth == DEPTH_LAST_DIRECTORY || record.depth == DEPTH_END_OF_LIST) break;
      if (record.depth > previous.depth) {
        parent = lastInserted;
      } else {
        // One step up per level; the root item is as high as a directory can go.
        for (int32_t level = record.depth; level < previous.depth && parent != m_hRootItem; ++level) {
          parent = parent->parent();
        }
      }
      if ((record.attributes & kDirectoryAttribute) == 0) continue;  // files only steer the parent
      const bool deleted = record.kind == ENTRY_DELETED_DIR;
      lastInserted = InsertItem(parent, EntryText::Name(record), deleted ? kImageDeletedFolder : kImageClosedFolder,
                                deleted ? kImageOpenDeletedFolder : kImageOpenFolder, i);
      lastInserted->setToolTip(0, EntryText::NameTooltip(record));
    }
  }
  m_hRootItem->setExpanded(true);
  m_bBuilding = false;
  viewport()->repaint();
}

void CDaoTreeView::OnSelChanged(QTreeWidgetItem* current) {
  if (m_bBuilding || current == nullptr) return;
  const int image = current->data(0, kImageRole).toInt();
  const int32_t record = current->data(0, kRecordRole).toInt();
  // The root item asks for directory 0 only after some directory has been shown. Before that,
  // choosing it leaves the list alone.
  if (image == kImageDrive) {
    if (m_bDirectoryShown && m_document.listView != nullptr) m_document.listView->ShowDirectory(0);
  } else if (image == kImageClosedFolder || image == kImageDeletedFolder) {
    m_bDirectoryShown = true;
    if (m_document.listView != nullptr) m_document.listView->ShowDirectory(record);
  }
}

// Depth-first search that does not test the starting item. Inserted directories carry indices from
// 1 up, so looking for 0 below the root finds nothing.
QTreeWidgetItem* CDaoTreeView::FindBelow(QTreeWidgetItem* item, int32_t index) const {
  for (int child = 0; child < item->childCount(); ++child) {
    QTreeWidgetItem* candidate = item->child(child);
    if (candidate->data(0, kRecordRole).toInt() == index) return candidate;
    if (QTreeWidgetItem* found = FindBelow(candidate, index)) return found;
  }
  return nullptr;
}

void CDaoTreeView::SelectDirectoryItem(int32_t index) {
  if (m_hRootItem == nullptr) return;
  QTreeWidgetItem* item = FindBelow(m_hRootItem, index);
  if (item == nullptr) return;
  if (item->childCount() > 0) {
    item->setExpanded(true);
    scrollToItem(item->child(0));
  }
  // Comes last because it triggers OnSelChanged, which fills the list. If the item is already
  // current, no signal is sent and the list is not asked again.
  setCurrentItem(item);
}

void CDaoTreeView::mousePressEvent(QMouseEvent* event) {
  // A right click shows no menu and changes nothing, not even the selection.
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QTreeWidget::mousePressEvent(event);
}

void CDaoTreeView::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }
