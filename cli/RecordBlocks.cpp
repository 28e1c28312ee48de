/*
 * Cuts a range of scan records into blocks of equal size and, when asked, stores for each block
 * the chain a path walk must replay before it, all worked out by the constructor in one forward
 * pass.
 */
#include "cli/RecordBlocks.h"

#include <algorithm>

#include "cli/RecordChain.h"

RecordBlocks::RecordBlocks(const ScanRecords& records, int32_t first, int32_t recordsPerBlock, bool leadIns)
    : first_(first), end_(std::max(records.End(), first)), perBlock_(std::max(recordsPerBlock, 1)) {
  const auto span = static_cast<size_t>(end_ - first_);
  const auto perBlock = static_cast<size_t>(perBlock_);
  // Rounds up, so that a short tail gets a block of its own: 10 records at 4 per block give (10 +
  // 3) / 4 = 3, an empty range gives 0.
  count_ = (span + perBlock - 1) / perBlock;
  if (!leadIns) return;
  // One pass over the depths alone, ahead of the writers: a chain is a few indices, and
  // only the block starts' chains are kept.
  leadInStarts_.reserve(count_ + 1);
  RecordChain chain;
  int32_t at = first_;
  for (size_t block = 0; block < count_; ++block) {
    // Stops in front of the block's own first record, so the first lead-in is empty.
    for (const int32_t start = First(block); at < start; ++at) chain.Visit(at, records.DepthAt(at));
    leadInStarts_.push_back(leadIns_.size());
    leadIns_.insert(leadIns_.end(), chain.Indices().begin(), chain.Indices().end());
  }
  leadInStarts_.push_back(leadIns_.size());
}

int32_t RecordBlocks::First(size_t block) const {
  return first_ + static_cast<int32_t>(block) * perBlock_;
}

int32_t RecordBlocks::Last(size_t block) const {
  return std::min(First(block) + perBlock_, end_);
}

std::span<const int32_t> RecordBlocks::LeadIn(size_t block) const {
  // Without lead-ins the starts are empty and this test catches every block.
  if (block + 1 >= leadInStarts_.size()) return {};
  return std::span<const int32_t>(leadIns_).subspan(leadInStarts_[block], leadInStarts_[block + 1] - leadInStarts_[block]);
}
