/*
 * Turns the scan's range and position calls into text on the terminal line, redrawn at each move
 * but not by SetRange.
 */
#include "cli/ScanProgressLine.h"

void ScanProgressLine::SetRange(uint16_t minimum, uint16_t maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
}

void ScanProgressLine::SetPos(int position) {
  position_ = position;
  Show();
}

void ScanProgressLine::StepIt() {
  position_ += step_;
  Show();
}

void ScanProgressLine::Show() {
  const int total = maximum_ - minimum_;
  const int done = position_ - minimum_;
  if (searching_) {
    // With range 0 to 200 and position 50 this gives 25; an empty range gives 0 instead of
    // dividing by zero.
    const int percent = total > 0 ? done * 100 / total : 0;
    line_.Update(std::string(SCAN_STATUS_LOST_CLUSTERS) + " " + std::to_string(percent) + "%");
    return;
  }
  line_.Update("Scanning: " + std::to_string(done) + " of " + std::to_string(total) + " directories");
}
