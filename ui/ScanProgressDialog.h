#pragma once

#include <string>

#include "scan/ScanHost.h"
#include "ui/TemplateDialog.h"

class QLineEdit;
class QProgressBar;

// The scan's progress window, dialog 156: a status line, the directory progress bar and
// the program icon; no caption, no buttons, no input. The scan creates it, steps it once
// per root-level directory and destroys it when done; it repaints after every change so
// that it is seen to move while the scan holds the thread.
class CScanProgressDlg : public CTemplateDialog, public ScanProgress {
  Q_OBJECT

 public:
  CScanProgressDlg();

  // Creates the window, centred on the screen.
  void Create();
  void SetStatusText(const std::string& text) override;
  void SetRange(uint16_t minimum, uint16_t maximum) override;
  void SetStep(int step) override;
  void SetPos(int position) override;
  void StepIt() override;

  int position() const { return m_nPos; }
  QProgressBar* progressBar() const { return m_pProgress; }

 private:
  void ShowPosition();

  QProgressBar* m_pProgress = nullptr;
  QLineEdit* m_pStatus = nullptr;
  int m_nMinimum = 0;
  int m_nMaximum = 100;
  int m_nStep = 10;
  int m_nPos = 0;
};
