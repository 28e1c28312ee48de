#pragma once

#include <QMessageBox>

#include <memory>
#include <string>

#include "document/DezUzerDoc.h"

class QWidget;

// The program's message box: modal, one OK button, the caption "Salvexa Vantro", the
// warning or information icon. Its text is always plain: it may hold names from a volume.
class ModalMessageBox {
 public:
  // The box, not yet shown. Control characters and bidi overrides in the text become
  // visible escapes, line by line; the line feeds stay.
  static std::unique_ptr<QMessageBox> Make(QWidget* parent, const std::string& text, MessageIcon icon);
  // Shows the box and returns when the user closed it.
  static void Show(QWidget* parent, const std::string& text, MessageIcon icon);
  // The text as the box shows it.
  static QString DisplayText(const std::string& text);
};
