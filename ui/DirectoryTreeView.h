#pragma once

#include <QTreeWidget>

#include <cstdint>

#include "ui/CommandTarget.h"
#include "ui/EntryImageList.h"
#include "document/DezUzerDoc.h"

// The left pane: the drive as the root item and below it every directory record of the
// current scan, in the records' order. Items carry their record index; selecting a
// directory has the list view show its entries.
class CDaoTreeView : public QTreeWidget, public DocumentTreeView, public CommandTarget {
  Q_OBJECT

 public:
  // Item data roles: the record index, the image and the selected image.
  static constexpr int kRecordRole = Qt::UserRole;
  static constexpr int kImageRole = Qt::UserRole + 1;
  static constexpr int kSelectedImageRole = Qt::UserRole + 2;

  explicit CDaoTreeView(CDezUzerDoc& document, QWidget* parent = nullptr);
  ~CDaoTreeView() override;

  // After the frame is built: titles the document, or closes the main window when the
  // platform check failed.
  void OnInitialUpdate();
  void RebuildTree() override;
  void ClearDirectoryShown() override { m_bDirectoryShown = false; }
  // Selects the item of a directory record (and expands it when it has children).
  void SelectDirectoryItem(int32_t index);

  // The tree handles no command of its own.
  bool HasCommandHandler(uint32_t) const override { return false; }
  void OnCommand(uint32_t) override {}

  QTreeWidgetItem* rootItem() const { return m_hRootItem; }
  bool isBuilding() const { return m_bBuilding; }
  bool directoryShown() const { return m_bDirectoryShown; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void OnSelChanged(QTreeWidgetItem* current);
  QTreeWidgetItem* InsertItem(QTreeWidgetItem* parent, const QString& text, int image, int selectedImage,
                              int32_t record);
  QTreeWidgetItem* FindBelow(QTreeWidgetItem* item, int32_t index) const;

  CDezUzerDoc& m_document;
  EntryImageList m_ImageList;
  QTreeWidgetItem* m_hRootItem = nullptr;
  bool m_bBuilding = false;
  bool m_bDirectoryShown = false;
};
