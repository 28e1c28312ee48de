#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/CommandTarget.h"
#include "ui/EntryImageList.h"
#include "ui/NameFilter.h"
#include "document/DezUzerDoc.h"
#include "scan/DeletedEntry.h"

class CDaoTreeView;
class CDestDirDlg;

// The right pane: the direct entries of one directory of the last scan, one row per
// record, with size, recovery chances and start cluster for deleted files. Rows carry
// their record index and show the record's kind as their image. Several rows can be
// selected; the recover commands work on them.
class CDaoListView : public QTreeWidget, public DocumentListView, public CommandTarget {
  Q_OBJECT

 public:
  static constexpr int kRecordRole = Qt::UserRole;
  static constexpr int kImageRole = Qt::UserRole + 1;
  static constexpr int kNameColumn = 0;
  static constexpr int kSizeColumn = 1;
  static constexpr int kChancesColumn = 2;
  static constexpr int kClusterColumn = 3;
  static constexpr int kModifiedColumn = 4;
  static constexpr int kScanOrder = -1;  // sortColumn() before any header click

  explicit CDaoListView(CDezUzerDoc& document, QWidget* parent = nullptr);
  ~CDaoListView() override;

  void ClearList() override;
  void ResetColumns();
  void ShowDirectory(int32_t index) override;
  void SetColumnWidths();
  // The lowest record index of the rows: the directory's first entry in the scan's order,
  // however the rows are sorted.
  int32_t FirstRowRecord() const override;
  // Selects the rows the filter shows.
  void OnSelectAll();
  void OnRecoverSelected();

  bool HasCommandHandler(uint32_t id) const override;
  void OnCommand(uint32_t id) override;

  // The tree that a double-clicked directory is selected in.
  void SetTreeView(CDaoTreeView* treeView) { m_pTreeView = treeView; }
  // Replaces the destination dialog that the recover command runs: fills the document's
  // destinationPath or sets its destinationCancelled.
  void SetDestinationChooser(std::function<void()> chooser) { m_chooseDestination = std::move(chooser); }
  // The record indices of the selected rows that the filter shows, in the scan's order.
  std::vector<int32_t> SelectedRecords() const;
  // Shows only the rows whose name the filter matches (from now on, also after a fill).
  void SetNameFilter(const QString& text);
  // The column the rows are sorted by (kScanOrder: none) and its direction.
  int sortedColumn() const { return m_nSortColumn; }
  Qt::SortOrder sortedOrder() const { return m_sortOrder; }
  // Sorts by a column as a header click does: a new column ascending, the same again
  // the other way round.
  void SortByColumn(int column);
  // Rows the filter shows.
  int shownRowCount() const;
  void keyboardSearch(const QString& search) override;
  int rowCount() const { return m_nRowCount; }
  // The destination dialog while the recover command runs it, else null.
  CDestDirDlg* destinationDialog() const { return m_pDestDirDlg; }

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Shows a directory row's entries and selects it in the tree; false for a file row.
  bool EnterDirectory(const QTreeWidgetItem* row);
  void RunDestinationDialog();
  QTreeWidgetItem* MakeRow(const DeletedEntry& record, int32_t index) const;
  void ApplyFilter();
  void ApplySort();
  void OnSectionResized(int column, int newWidth);
  void SetWidth(int column, int width);

  CDezUzerDoc& m_document;
  int m_nRowCount = 0;
  EntryImageList m_ImageList;
  std::vector<QIcon> m_icons;
  CDaoTreeView* m_pTreeView = nullptr;
  std::function<void()> m_chooseDestination;
  CDestDirDlg* m_pDestDirDlg = nullptr;
  NameFilter m_filter;
  int m_nSortColumn = kScanOrder;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
  // Widths the user dragged, by column (0: none): kept over fills and folder changes.
  std::vector<int> m_userWidths;
  bool m_bSettingWidths = false;
};
