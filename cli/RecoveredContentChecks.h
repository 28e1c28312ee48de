#pragma once

#include <cstdint>
#include <string>

#include "content/ContentCheck.h"
#include "content/ContentVerdict.h"

// The content check of each file a recover run wrote, read back from the destination, and
// the run's counts of what it found.
class RecoveredContentChecks {
 public:
  // Checks the file name just written in the directory of descriptor directory. original:
  // the record's own name, whose extension names the format (the file may have been written
  // under a substitute name).
  ContentVerdict Check(int directory, const std::string& name, const std::string& original);
  uint64_t Checked() const { return intact_ + damaged_ + notChecked_; }
  // "3,012 recovered: 2,970 intact, 40 damaged, 2 not checked"
  std::string SummaryLine() const;

 private:
  ContentCheck check_;
  uint64_t intact_ = 0;
  uint64_t damaged_ = 0;
  uint64_t notChecked_ = 0;
};

// n with a comma between each group of three digits: "3,012".
std::string GroupedNumber(uint64_t n);
