#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "format/ClusterMap.h"

// Which clusters the FAT marks in use, as a bit map with a running count every 64
// clusters: how many clusters of a run are in use is answered from two counts and two
// words, for an eighth of a byte a cluster and 4 bytes every 64 (a count per cluster would
// cost four times the FAT32 itself).
class UsedClusters {
 public:
  explicit UsedClusters(const ClusterMap& clusters);

  // How many of the clusters below c are in use; c is at most clusterLimit.
  uint32_t UsedBefore(uint32_t c) const;
  // The clusters it covers: 0 .. clusterLimit - 1.
  uint32_t ClusterLimit() const { return clusterLimit_; }
  size_t BytesHeld() const { return bits_.capacity() * sizeof(uint64_t) + wordCounts_.capacity() * sizeof(uint32_t); }

 private:
  uint32_t clusterLimit_;
  std::vector<uint64_t> bits_;         // bit c % 64 of word c / 64: cluster c is in use
  std::vector<uint32_t> wordCounts_;  // element k: clusters in use below k * 64
};
