#pragma once

#include <QIcon>
#include <QTreeWidget>

#include <cstdint>
#include <functional>
#include <vector>

#include "ui/CommandTarget.h"
#include "ui/EntryImageList.h"
#include "document/DezUzerDoc.h"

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

  explicit CDaoListView(CDezUzerDoc& document, QWidget* parent = nullptr);
  ~CDaoListView() override;

  void ClearList() override;
  void ResetColumns();
  void ShowDirectory(int32_t index) override;
  void SetColumnWidths();
  int32_t FirstRowRecord() const override;
  void OnSelectAll();
  void OnRecoverSelected();

  bool HasCommandHandler(uint32_t id) const override;
  void OnCommand(uint32_t id) override;

  // The tree that a double-clicked directory is selected in.
  void SetTreeView(CDaoTreeView* treeView) { m_pTreeView = treeView; }
  // Replaces the destination dialog that the recover command runs: fills the document's
  // destinationPath or sets its destinationCancelled.
  void SetDestinationChooser(std::function<void()> chooser) { m_chooseDestination = std::move(chooser); }
  // The record indices of the selected rows, in list order.
  std::vector<int32_t> SelectedRecords() const;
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

  CDezUzerDoc& m_document;
  int m_nRowCount = 0;
  EntryImageList m_ImageList;
  std::vector<QIcon> m_icons;
  CDaoTreeView* m_pTreeView = nullptr;
  std::function<void()> m_chooseDestination;
  CDestDirDlg* m_pDestDirDlg = nullptr;
};
