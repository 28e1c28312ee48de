#pragma once

#include <string>

#include "cli/TerminalProgress.h"
#include "scan/ScanHost.h"

// The scan's progress display on the terminal line: root-level directories done of all,
// or while the search for lost directory clusters runs, its share of the free space read.
class ScanProgressLine : public ScanProgress {
 public:
  explicit ScanProgressLine(TerminalProgress& line) : line_(line) {}
  ~ScanProgressLine() override { line_.Erase(); }

  void SetRange(uint16_t minimum, uint16_t maximum) override;
  void SetStep(int step) override { step_ = step; }
  void SetPos(int position) override;
  void StepIt() override;
  void SetStatusText(const std::string& text) override { searching_ = text == SCAN_STATUS_LOST_CLUSTERS; }

 private:
  void Show();

  TerminalProgress& line_;
  int minimum_ = 0;
  int maximum_ = 0;
  int position_ = 0;
  int step_ = 1;
  bool searching_ = false;
};
