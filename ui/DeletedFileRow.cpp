#include "ui/DeletedFileRow.h"

#include <QHeaderView>
#include <QTreeWidget>

DeletedFileRow::DeletedFileRow(int32_t record, bool directory) : m_nRecord(record), m_bDirectory(directory) {}

bool DeletedFileRow::operator<(const QTreeWidgetItem& item) const {
  const auto& other = static_cast<const DeletedFileRow&>(item);
  // The view sorts in descending order by asking other < this: directories stay first and
  // equal keys keep the scan's order only if this comparison knows the direction.
  const QTreeWidget* view = treeWidget();
  const bool descending = view != nullptr && view->header()->sortIndicatorOrder() == Qt::DescendingOrder;
  if (m_bDirectory != other.m_bDirectory) return m_bDirectory != descending;
  const int column = view != nullptr ? view->sortColumn() : 0;
  const QVariant mine = data(column, kSortKeyRole);
  const QVariant theirs = other.data(column, kSortKeyRole);
  const QPartialOrdering order = QVariant::compare(mine, theirs);
  if (order == QPartialOrdering::Less) return true;
  if (order == QPartialOrdering::Greater) return false;
  return (m_nRecord < other.m_nRecord) != descending;
}
