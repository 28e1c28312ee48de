#pragma once

#include "ui/TemplateDialog.h"

// The About box, dialog 100: the program icon, "Salvexa Vantro Version" with the program's
// version, and OK; modal, with a title bar.
class CAboutDlg : public CTemplateDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
