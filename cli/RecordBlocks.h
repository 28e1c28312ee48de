#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "cli/ScanRecords.h"

// The records [first, end) of a scan cut into blocks of a fixed number of records, each
// with what a path walk needs to start at its first record: the chain of the record before
// it (RecordChain). Walking that chain, then the block, gives every record of the block the
// path a walk from the start gives it, so blocks can be written on their own.
class RecordBlocks {
 public:
  // The chains are those of a walk that starts at first (records before it are not
  // visited). With leadIns false none are kept (a listing without paths needs none).
  RecordBlocks(const ScanRecords& records, int32_t first, int32_t recordsPerBlock, bool leadIns);

  size_t Count() const { return count_; }
  int32_t First(size_t block) const;
  // One past the block's last index.
  int32_t Last(size_t block) const;
  // The indices to walk before the block, in increasing order; empty without lead-ins.
  std::span<const int32_t> LeadIn(size_t block) const;

 private:
  int32_t first_ = 0;
  int32_t end_ = 0;
  int32_t perBlock_ = 1;
  size_t count_ = 0;
  std::vector<int32_t> leadIns_;      // the lead-ins end to end
  std::vector<size_t> leadInStarts_;  // block b's lead-in: [starts[b], starts[b + 1])
};
