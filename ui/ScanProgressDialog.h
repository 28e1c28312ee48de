#pragma once

#include <QElapsedTimer>

#include <string>

#include "scan/ScanHost.h"
#include "ui/TemplateDialog.h"

class QLineEdit;
class QProgressBar;
class QPushButton;
class ScanWatch;

// The scan's progress window, dialog 156: a caption, a status line, the progress bar with
// its percentage, the program icon and, given a watch, a Cancel button (Escape does the
// same) that asks the scan to stop. The scan creates it, steps it once per root-level
// directory and destroys it when done; it repaints at most every 50 ms, so that it is
// seen to move while the scan holds the thread without the painting costing the scan.
class CScanProgressDlg : public CTemplateDialog, public ScanProgress {
  Q_OBJECT

 public:
  static constexpr int kRepaintIntervalMs = 50;

  explicit CScanProgressDlg(ScanWatch* watch = nullptr);
  ~CScanProgressDlg() override;

  // Creates the window, centred on the screen.
  void Create();
  void SetStatusText(const std::string& text) override;
  void SetRange(uint16_t minimum, uint16_t maximum) override;
  void SetStep(int step) override;
  void SetPos(int position) override;
  void StepIt() override;

  int position() const { return m_nPos; }
  QProgressBar* progressBar() const { return m_pProgress; }
  QPushButton* cancelButton() const { return m_pCancel; }
  // Times the dialog was repainted while the scan ran.
  int repaints() const { return m_nRepaints; }

  // Cancel, Escape and a close request ask the scan to stop.
  void reject() override;

 private:
  void ShowPosition();
  void AddCancelButton();

  QProgressBar* m_pProgress = nullptr;
  QLineEdit* m_pStatus = nullptr;
  int m_nMinimum = 0;
  int m_nMaximum = 100;
  int m_nStep = 10;
  int m_nPos = 0;
  ScanWatch* m_pWatch = nullptr;
  QPushButton* m_pCancel = nullptr;
  QElapsedTimer m_sinceRepaint;
  int m_nRepaints = 0;
};
