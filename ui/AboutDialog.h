#pragma once

#include "ui/TemplateDialog.h"

// The About box, dialog 100: the program icon, "Salvexa Vantro Version 1.01" and OK,
// modal, without caption bar.
class CAboutDlg : public CTemplateDialog {
  Q_OBJECT

 public:
  explicit CAboutDlg(QWidget* parent = nullptr);
};
