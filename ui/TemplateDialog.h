#pragma once

#include <QDialog>

#include <cstdint>
#include <map>

#include "ui/DialogTemplate.h"
#include "ui/DialogUnits.h"

// A dialog laid out from one of the program's dialog templates: its size and its
// controls' rectangles converted from dialog units through the template's font.
class CTemplateDialog : public QDialog {
  Q_OBJECT

 public:
  CTemplateDialog(uint32_t templateId, QWidget* parent);

  // The control of that id, or null.
  QWidget* Control(int id) const;
  const DialogUnits& units() const { return m_units; }
  uint32_t templateId() const { return m_templateId; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* MakeControl(const ControlTemplate& control);

  uint32_t m_templateId;
  DialogUnits m_units{1, 1};
  bool m_bBorder = false;
  std::map<int, QWidget*> m_controls;
};
