#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "format/ClusterMap.h"

// The free clusters of a FAT as runs, in cluster order: where the next free cluster lies
// is found without stepping over the used ones in between. Made once per FAT load; it
// holds one pair of numbers per run.
class FreeRuns {
 public:
  explicit FreeRuns(const ClusterMap& clusters);

  // The first free cluster from c on (c included), among the data clusters 2 ..
  // clusterLimit - 1; nothing when there is none.
  std::optional<uint32_t> NextFreeFrom(uint32_t c) const;
  size_t RunCount() const { return runs_.size(); }

 private:
  struct Run {
    uint32_t first;
    uint32_t end;  // one past the last free cluster of the run
  };
  std::vector<Run> runs_;
};
