#include "cli/RecordChain.h"

#include <algorithm>

size_t RecordChain::Visit(int32_t index, int32_t depth) {
  if (depth <= 0) {
    indices_.clear();
    return 0;
  }
  // A record deeper than the one before it hangs from the last record seen at each level
  // above; gaps (damaged trees) keep the levels that are there.
  const size_t keep = std::min(static_cast<size_t>(depth) - 1, indices_.size());
  indices_.resize(keep);
  indices_.push_back(index);
  return keep;
}
