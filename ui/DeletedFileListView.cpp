#include "ui/DeletedFileListView.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

#include "document/RecoverCommand.h"
#include "scan/DeletedEntryArray.h"
#include "ui/CommandIds.h"
#include "ui/DestinationDialog.h"
#include "ui/DirectoryTreeView.h"
#include "ui/EntryText.h"
#include "ui/StringTable.h"

namespace {
constexpr int kTitlePadding = 15;
constexpr int kNameWidthLong = 190;
constexpr int kNameWidthShort = 130;
constexpr int kSizeWidth = 70;
constexpr int kFirstPlaceholderKind = ENTRY_FAILED;
}  // namespace

CDaoListView::CDaoListView(CDezUzerDoc& document, QWidget* parent) : QTreeWidget(parent), m_document(document) {
  setFrameShape(QFrame::StyledPanel);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSortingEnabled(false);
  setUniformRowHeights(true);
  setIconSize(QSize(16, 13));
  setAllColumnsShowFocus(true);
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  setAccessibleName("Deleted files");
  m_chooseDestination = [this] { RunDestinationDialog(); };
  m_document.listView = this;
  for (int image = 0; image < m_ImageList.Count(); ++image) m_icons.push_back(m_ImageList.Icon(image, image));
  // No columns at all until the platform check has passed.
  setColumnCount(0);
  if (m_document.platformOk != 1) return;
  ClearList();
  ResetColumns();
}

CDaoListView::~CDaoListView() {
  if (m_document.listView == this) m_document.listView = nullptr;
}

void CDaoListView::ClearList() {
  clear();
  setColumnCount(0);
  viewport()->repaint();
}

void CDaoListView::ResetColumns() {
  ClearList();
  const QStringList titles = StringTable::Program().Text(IDS_LIST_COLUMNS).split(',');
  setColumnCount(static_cast<int>(titles.size()));
  setHeaderLabels(titles);
  const QFontMetrics metrics(header()->font());
  for (int column = 0; column < titles.size(); ++column) {
    headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    setColumnWidth(column, metrics.horizontalAdvance(titles[column]) + kTitlePadding);
  }
}

void CDaoListView::SetColumnWidths() {
  setColumnWidth(0, m_document.findLongNames != 0 ? kNameWidthLong : kNameWidthShort);
  setColumnWidth(1, kSizeWidth);
}

void CDaoListView::ShowDirectory(int32_t index) {
  const CDeletedEntryArray* entries = m_document.CurrentEntries();
  if (entries == nullptr) return;
  m_nRowCount = 0;
  ResetColumns();
  if (index < 0 || index >= entries->GetSize()) return;
  const int32_t childDepth = (*entries)[index].depth + 1;
  QList<QTreeWidgetItem*> rows;
  for (int32_t i = index + 1; i < entries->GetSize(); ++i) {
    const DeletedEntry& record = (*entries)[i];
    if (record.depth < childDepth) break;
    if (record.depth != childDepth) continue;
    if (record.kind >= kFirstPlaceholderKind) continue;
    auto* row = new QTreeWidgetItem();
    row->setText(0, EntryText::Name(record));
    row->setToolTip(0, EntryText::NameTooltip(record));
    if (record.kind >= 0 && record.kind < static_cast<int32_t>(m_icons.size())) {
      row->setIcon(0, m_icons[static_cast<size_t>(record.kind)]);
    }
    row->setData(0, kImageRole, record.kind);
    row->setData(0, kRecordRole, i);
    if (record.kind == ENTRY_DELETED_FILE) {
      row->setText(1, EntryText::Size(record));
      row->setText(2, EntryText::Chances(record));
      row->setText(3, EntryText::StartCluster(record));
    }
    if (const QString prompt = EntryText::StatusPrompt(*entries, i); !prompt.isEmpty()) {
      for (int column = 0; column < columnCount(); ++column) row->setStatusTip(column, prompt);
    }
    rows.append(row);
    ++m_nRowCount;
  }
  // One insertion for the whole directory keeps a fill of thousands of rows quick.
  insertTopLevelItems(0, rows);
  SetColumnWidths();
}

int32_t CDaoListView::FirstRowRecord() const {
  const QTreeWidgetItem* first = topLevelItem(0);
  return first == nullptr ? -1 : first->data(0, kRecordRole).toInt();
}

void CDaoListView::OnSelectAll() {
  if (topLevelItemCount() == 0) return;
  const QModelIndex first = indexFromItem(topLevelItem(0), 0);
  const QModelIndex last = indexFromItem(topLevelItem(topLevelItemCount() - 1), std::max(0, columnCount() - 1));
  selectionModel()->select(QItemSelection(first, last), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  viewport()->update();
}

std::vector<int32_t> CDaoListView::SelectedRecords() const {
  std::vector<int32_t> records;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item->isSelected()) records.push_back(item->data(0, kRecordRole).toInt());
  }
  return records;
}

void CDaoListView::OnRecoverSelected() {
  // Before any scan the list is empty: the command says so like any empty selection.
  RecoverSelected(m_document, SelectedRecords(), m_chooseDestination);
}

void CDaoListView::RunDestinationDialog() {
  // No parent window: the dialog stands on its own, modal over the whole program.
  CDestDirDlg dialog(m_document, nullptr);
  m_pDestDirDlg = &dialog;
  dialog.exec();
  m_pDestDirDlg = nullptr;
}

bool CDaoListView::HasCommandHandler(uint32_t id) const {
  return id == ID_RECOVER_SELECTED || id == ID_UNDELETE || id == ID_SELECT_ALL;
}

void CDaoListView::OnCommand(uint32_t id) {
  if (id == ID_SELECT_ALL) {
    OnSelectAll();
  } else if (id == ID_RECOVER_SELECTED || id == ID_UNDELETE) {
    OnRecoverSelected();
  }
}

void CDaoListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only the icon or the label of a row counts: column 0 from its image on.
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const QModelIndex index = indexAt(point);
  if (!index.isValid() || index.column() != 0) return;
  const QRect cell = visualRect(index);
  if (point.x() < cell.left() + style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this)) return;
  EnterDirectory(itemFromIndex(index));
}

void CDaoListView::keyPressEvent(QKeyEvent* event) {
  // Enter does what a double-click does, so that the list works without a mouse.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    if (EnterDirectory(currentItem())) return;
  }
  QTreeWidget::keyPressEvent(event);
}

bool CDaoListView::EnterDirectory(const QTreeWidgetItem* row) {
  const CDeletedEntryArray* entries = m_document.CurrentEntries();
  if (row == nullptr || entries == nullptr) return false;
  const int32_t record = row->data(0, kRecordRole).toInt();
  if (record < 0 || record >= entries->GetSize()) return false;
  const int32_t kind = (*entries)[record].kind;
  if (kind != ENTRY_DIRECTORY && kind != ENTRY_DELETED_DIR) return false;
  ShowDirectory(record);
  if (m_pTreeView != nullptr) m_pTreeView->SelectDirectoryItem(record);
  return true;
}
