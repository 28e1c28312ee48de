#include "format/ChainLengths.h"

#include <limits>

namespace {
// Marks a cluster on the walk in progress: meeting it again closes a loop.
constexpr uint32_t kOnPath = std::numeric_limits<uint32_t>::max();
}  // namespace

ChainLengths::ChainLengths(const ClusterMap& clusters) : clusters_(clusters) {}

uint32_t ChainLengths::Of(uint32_t c) {
  const FatOperations& operations = clusters_.Operations();
  c = operations.Cluster(c);
  const uint32_t last = clusters_.Geometry().clusterLimit - 1;
  if (c > last) return 0;
  const uint32_t start = c;

  // Walk until the chain ends, leaves the range, loops, or meets a cluster already known.
  // beyond: the length of what follows the last cluster on the path; bad: no length at all.
  path_.clear();
  uint32_t beyond = 0;
  bool bad = false;
  for (;;) {
    const auto known = known_.find(c);
    if (known != known_.end()) {
      bad = known->second == kOnPath || known->second == 0;
      beyond = bad ? 0 : known->second;
      break;
    }
    known_.emplace(c, kOnPath);
    path_.push_back(c);
    ++entriesVisited_;
    const uint32_t next = clusters_.Entry(c);
    if (operations.EndsChain(next) || next == 0) break;
    if (next > last) {
      bad = true;
      break;
    }
    c = next;
  }

  uint32_t length = beyond;
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    length = bad ? 0 : length + 1;
    known_[*it] = length;
  }
  return known_[start];
}
