#pragma once

#include <QWidget>

class CDaoListView;
class QLineEdit;

// The right side of the splitter: a filter box above the deleted-file list. What is typed
// narrows the rows of the shown directory to the names it matches.
class ListPane : public QWidget {
  Q_OBJECT

 public:
  ListPane(CDaoListView* list, QWidget* parent = nullptr);

  QLineEdit* filterEdit() const { return m_pFilter; }
  CDaoListView* list() const { return m_pList; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  CDaoListView* m_pList;
  QLineEdit* m_pFilter = nullptr;
};
