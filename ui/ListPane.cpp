#include "ui/ListPane.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "ui/DeletedFileListView.h"

ListPane::ListPane(CDaoListView* list, QWidget* parent) : QWidget(parent), m_pList(list) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* row = new QHBoxLayout();
  row->setContentsMargins(2, 2, 2, 0);
  auto* label = new QLabel("F&ilter:", this);
  m_pFilter = new QLineEdit(this);
  m_pFilter->setObjectName("nameFilter");
  m_pFilter->setPlaceholderText("Name contains, or a pattern such as *.jpg");
  m_pFilter->setClearButtonEnabled(true);
  m_pFilter->setAccessibleName("Filter names");
  m_pFilter->setAccessibleDescription("Shows only the rows whose name contains the text or matches a pattern such as *.jpg");
  // The clear button is a button of its own for a screen reader.
  for (QAbstractButton* button : m_pFilter->findChildren<QAbstractButton*>()) button->setAccessibleName("Clear filter");
  label->setBuddy(m_pFilter);
  row->addWidget(label);
  row->addWidget(m_pFilter, 1);
  column->addLayout(row);
  list->setParent(this);
  column->addWidget(list, 1);
  connect(m_pFilter, &QLineEdit::textChanged, list, &CDaoListView::SetNameFilter);
  m_pFilter->installEventFilter(this);
}

bool ListPane::eventFilter(QObject* watched, QEvent* event) {
  // Down from the filter box goes on to the rows it left; Escape empties it.
  if (watched == m_pFilter && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Down && key->modifiers() == Qt::NoModifier) {
      m_pList->setFocus(Qt::TabFocusReason);
      return true;
    }
    if (key->key() == Qt::Key_Escape && !m_pFilter->text().isEmpty()) {
      m_pFilter->clear();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
