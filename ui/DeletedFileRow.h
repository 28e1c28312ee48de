#pragma once

#include <QTreeWidgetItem>

#include <cstdint>

// One row of the deleted-file list. Rows sort by the column the user clicked, with the
// directories ahead of the files in either direction and the scan's order where the keys
// are equal, so that a sort never shuffles rows at random.
class DeletedFileRow : public QTreeWidgetItem {
 public:
  static constexpr int kSortKeyRole = Qt::UserRole + 2;  // a column's value to sort by

  DeletedFileRow(int32_t record, bool directory);

  int32_t record() const { return m_nRecord; }
  bool isDirectory() const { return m_bDirectory; }
  bool operator<(const QTreeWidgetItem& other) const override;

 private:
  int32_t m_nRecord;
  bool m_bDirectory;
};
