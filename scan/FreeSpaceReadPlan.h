#pragma once

#include <cstdint>

#include "format/ClusterMap.h"
#include "format/UsedClusters.h"

// The reads that take in a volume's free clusters: blocks in cluster order, each of free
// clusters and the few used ones between them that cost less to read along than another
// read call would. A stretch wholly free is taken a whole block at once, from the
// used-cluster counts alone, without a look at each FAT entry.
class FreeSpaceReadPlan {
 public:
  struct Block {
    uint32_t first = 0;
    uint32_t count = 0;
  };

  // Blocks of at most blockClusters clusters, with at most maxUsedBetween used ones in a
  // row inside a block, over the clusters 2 .. end - 1 (end at most clusterLimit).
  FreeSpaceReadPlan(const ClusterMap& clusters, const UsedClusters& used, uint32_t blockClusters,
                    uint32_t maxUsedBetween, uint32_t end);

  // The next block; false when every block was given.
  bool Next(Block& block);

 private:
  // Hands out the block gathered so far; false when there is none.
  bool Flush(Block& block);
  uint32_t UsedIn(uint32_t from, uint32_t to) const;

  const ClusterMap& clusters_;
  const UsedClusters& used_;
  uint32_t blockClusters_;
  uint32_t maxUsedBetween_;
  uint32_t end_;
  uint32_t c_ = 2;           // the next cluster to look at
  uint32_t start_ = 0;       // the block being gathered
  uint32_t length_ = 0;
  uint32_t usedSince_ = 0;   // used clusters behind its last free one
};
