#pragma once

#include "ui/TemplateDialog.h"
#include "document/DezUzerDoc.h"

// The splash picture, dialog 142: bitmap 184 in a window without caption or border that
// takes no input. The document shows it while it starts and closes it after its wait.
class CSplashDlg : public CTemplateDialog, public SplashScreen {
  Q_OBJECT

 public:
  CSplashDlg();

  // Creates the window and paints it before the wait starts.
  void Show() override;
  void Close() override;
  // What the document runs between its clock readings: the picture keeps painting.
  static void PauseWhileShown();
};
