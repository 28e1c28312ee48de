#include "ui/DeletedFileListView.h"

#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

#include "document/RecoverCommand.h"
#include "scan/DeletedEntryArray.h"
#include "ui/CommandIds.h"
#include "ui/DeletedFileRow.h"
#include "ui/DestinationDialog.h"
#include "ui/DirectoryTreeView.h"
#include "ui/EntryText.h"
#include "ui/StringTable.h"

namespace {
constexpr int kTitlePadding = 15;
constexpr int kNameWidthLong = 190;
constexpr int kNameWidthShort = 130;
constexpr int kSizeWidth = 70;
// Records of this kind or a higher one get no row.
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
  // The rows stay in the scan's order until a header is clicked.
  header()->setSectionsClickable(true);
  header()->setSortIndicatorShown(false);
  connect(header(), &QHeaderView::sectionClicked, this, &CDaoListView::SortByColumn);
  connect(header(), &QHeaderView::sectionResized, this,
          [this](int column, int, int newWidth) { OnSectionResized(column, newWidth); });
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
  // Another view may have registered itself with the document since, and its pointer must stay.
  if (m_document.listView == this) m_document.listView = nullptr;
}

void CDaoListView::ClearList() {
  m_bSettingWidths = true;
  clear();
  setColumnCount(0);
  m_bSettingWidths = false;
  viewport()->repaint();
}

void CDaoListView::SetWidth(int column, int width) {
  const size_t slot = static_cast<size_t>(column);
  const bool dragged = slot < m_userWidths.size() && m_userWidths[slot] > 0;
  m_bSettingWidths = true;
  setColumnWidth(column, dragged ? m_userWidths[slot] : width);
  m_bSettingWidths = false;
}

void CDaoListView::OnSectionResized(int column, int newWidth) {
  // Only a width the user gave a column is kept; the fills set theirs under the guard.
  if (m_bSettingWidths || column < 0 || newWidth <= 0) return;
  if (static_cast<size_t>(column) >= m_userWidths.size()) m_userWidths.resize(static_cast<size_t>(column) + 1, 0);
  m_userWidths[static_cast<size_t>(column)] = newWidth;
}

void CDaoListView::ResetColumns() {
  ClearList();
  const QStringList titles = StringTable::Program().Text(IDS_LIST_COLUMNS).split(',');
  setColumnCount(static_cast<int>(titles.size()));
  setHeaderLabels(titles);
  const QFontMetrics metrics(header()->font());
  for (int column = 0; column < titles.size(); ++column) {
    headerItem()->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
    SetWidth(column, metrics.horizontalAdvance(titles[column]) + kTitlePadding);
  }
  // The time needs room for its digits, not only for its title.
  if (titles.size() > kModifiedColumn) {
    SetWidth(kModifiedColumn, std::max(metrics.horizontalAdvance(titles[kModifiedColumn]),
                                       QFontMetrics(font()).horizontalAdvance("0000-00-00 00:00")) +
                                  kTitlePadding);
  }
  header()->setSortIndicatorShown(m_nSortColumn != kScanOrder);
  if (m_nSortColumn != kScanOrder) header()->setSortIndicator(m_nSortColumn, m_sortOrder);
}

void CDaoListView::SetColumnWidths() {
  SetWidth(kNameColumn, m_document.findLongNames != 0 ? kNameWidthLong : kNameWidthShort);
  SetWidth(kSizeColumn, kSizeWidth);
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
    QTreeWidgetItem* row = MakeRow(record, i);
    if (const QString prompt = EntryText::StatusPrompt(*entries, i); !prompt.isEmpty()) {
      for (int column = 0; column < columnCount(); ++column) row->setStatusTip(column, prompt);
    }
    rows.append(row);
    ++m_nRowCount;
  }
  // One insertion for the whole directory keeps a fill of thousands of rows quick.
  insertTopLevelItems(0, rows);
  SetColumnWidths();
  ApplySort();
  ApplyFilter();
}

QTreeWidgetItem* CDaoListView::MakeRow(const DeletedEntry& record, int32_t index) const {
  const bool directory = record.kind == ENTRY_DIRECTORY || record.kind == ENTRY_DELETED_DIR;
  auto* row = new DeletedFileRow(index, directory);
  const QString name = EntryText::Name(record);
  row->setText(kNameColumn, name);
  row->setToolTip(kNameColumn, EntryText::NameTooltip(record));
  row->setData(kNameColumn, DeletedFileRow::kSortKeyRole, name.toCaseFolded());
  if (record.kind >= 0 && record.kind < static_cast<int32_t>(m_icons.size())) {
    row->setIcon(kNameColumn, m_icons[static_cast<size_t>(record.kind)]);
  }
  row->setData(kNameColumn, kImageRole, record.kind);
  row->setData(kNameColumn, kRecordRole, index);
  if (record.kind != ENTRY_DELETED_FILE) return row;
  row->setText(kSizeColumn, EntryText::SizeInKilobytes(record));
  row->setToolTip(kSizeColumn, EntryText::SizeTooltip(record));
  row->setTextAlignment(kSizeColumn, Qt::AlignRight | Qt::AlignVCenter);
  row->setData(kSizeColumn, DeletedFileRow::kSortKeyRole, static_cast<qulonglong>(record.fileSize));
  row->setText(kChancesColumn, EntryText::Chances(record));
  row->setData(kChancesColumn, DeletedFileRow::kSortKeyRole, record.condition == 0 ? 0 : 1);
  row->setText(kClusterColumn, EntryText::StartCluster(record));
  row->setData(kClusterColumn, DeletedFileRow::kSortKeyRole, static_cast<qulonglong>(record.startCluster));
  row->setText(kModifiedColumn, EntryText::Modified(record));
  row->setData(kModifiedColumn, DeletedFileRow::kSortKeyRole, EntryText::ModifiedKey(record));
  return row;
}

void CDaoListView::SortByColumn(int column) {
  if (column < 0 || column >= columnCount()) return;
  if (column == m_nSortColumn) {
    m_sortOrder = m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  } else {
    m_nSortColumn = column;
    m_sortOrder = Qt::AscendingOrder;
  }
  header()->setSortIndicatorShown(true);
  ApplySort();
}

void CDaoListView::ApplySort() {
  if (m_nSortColumn == kScanOrder || m_nSortColumn >= columnCount()) return;
  sortItems(m_nSortColumn, m_sortOrder);
}

void CDaoListView::SetNameFilter(const QString& text) {
  m_filter = NameFilter(text);
  ApplyFilter();
}

void CDaoListView::ApplyFilter() {
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    // A hidden row keeps its selection for when the filter lets it back, but the recover
    // command never works on rows the user cannot see (SelectedRecords).
    item->setHidden(!m_filter.Matches(item->text(kNameColumn)));
  }
}

int CDaoListView::shownRowCount() const {
  int shown = 0;
  for (int row = 0; row < topLevelItemCount(); ++row) shown += topLevelItem(row)->isHidden() ? 0 : 1;
  return shown;
}

void CDaoListView::keyboardSearch(const QString& search) {
  // Typing finds a row by its shown name whichever cell has the focus: the search runs
  // in the name column of the rows the filter shows.
  const QModelIndex current = currentIndex();
  if (current.isValid() && current.column() != kNameColumn) {
    selectionModel()->setCurrentIndex(current.siblingAtColumn(kNameColumn), QItemSelectionModel::NoUpdate);
  }
  QTreeWidget::keyboardSearch(search);
}

int32_t CDaoListView::FirstRowRecord() const {
  int32_t first = -1;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    const int32_t record = topLevelItem(row)->data(0, kRecordRole).toInt();
    if (first < 0 || record < first) first = record;
  }
  return first;
}

void CDaoListView::OnSelectAll() {
  QItemSelection shown;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (item->isHidden()) continue;
    shown.select(indexFromItem(item, 0), indexFromItem(item, std::max(0, columnCount() - 1)));
  }
  if (shown.isEmpty()) return;
  selectionModel()->select(shown, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  viewport()->update();
}

std::vector<int32_t> CDaoListView::SelectedRecords() const {
  // The scan's order, as the recover command walks a directory, whatever the rows' order.
  std::vector<int32_t> records;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item->isSelected() && !item->isHidden()) records.push_back(item->data(0, kRecordRole).toInt());
  }
  std::sort(records.begin(), records.end());
  return records;
}

void CDaoListView::OnRecoverSelected() {
  // Before any scan the list is empty: the command says so like any empty selection.
  RecoverSelected(m_document, SelectedRecords(), m_chooseDestination);
}

void CDaoListView::RunDestinationDialog() {
  // No parent window: the dialog stands on its own, modal over the whole program.
  CDestDirDlg dialog(m_document, nullptr);
  // The dialog lives on the stack, so the pointer is set only while exec runs and must be cleared
  // before returning.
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

// The base class is not called, so its own double-click handling, such as starting an edit, does
// not take place.
void CDaoListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // Only the icon or the label of a row counts: column 0 from its image on.
  if (event->button() != Qt::LeftButton) return;
  const QPoint point = event->position().toPoint();
  const QModelIndex index = indexAt(point);
  if (!index.isValid() || index.column() != 0) return;
  const QRect cell = visualRect(index);
  // The margin left of the icon belongs to the cell but does not count as a hit.
  if (point.x() < cell.left() + style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this)) return;
  EnterDirectory(itemFromIndex(index));
}

void CDaoListView::keyPressEvent(QKeyEvent* event) {
  // Enter does what a double-click does, so that the list works without a mouse.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
    // On a file, or with no current row, Enter falls through to the base class.
    if (EnterDirectory(currentItem())) return;
  }
  QTreeWidget::keyPressEvent(event);
}

// Returns true only when a directory, existing or deleted, was opened; files and missing rows
// change nothing.
bool CDaoListView::EnterDirectory(const QTreeWidgetItem* row) {
  const CDeletedEntryArray* entries = m_document.CurrentEntries();
  if (row == nullptr || entries == nullptr) return false;
  // The index is copied out first because ShowDirectory clears the list, which deletes the row;
  // the pointer must not be used after that call.
  const int32_t record = row->data(0, kRecordRole).toInt();
  if (record < 0 || record >= entries->GetSize()) return false;
  const int32_t kind = (*entries)[record].kind;
  if (kind != ENTRY_DIRECTORY && kind != ENTRY_DELETED_DIR) return false;
  ShowDirectory(record);
  if (m_pTreeView != nullptr) m_pTreeView->SelectDirectoryItem(record);
  return true;
}
