#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cli/ScanRecords.h"

// The record paths of the claimants that other records name as sharing a cluster with
// them, found in one pass before the listing is written; no pass at all when no record
// names one, as on a volume without shared clusters.
class ClaimantPaths {
 public:
  explicit ClaimantPaths(const ScanRecords& records);
  // The path of the record at index, "" when no record names it.
  const std::string& PathOf(int32_t index) const;

 private:
  std::vector<std::pair<int32_t, std::string>> paths_;  // by index, ascending
};
