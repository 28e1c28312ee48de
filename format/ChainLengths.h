#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "format/ClusterMap.h"

// ClusterMap::ChainLength for many chains of one FAT, each FAT entry looked at once: a
// chain that runs into one walked before takes that one's answer. So a crafted volume whose
// directories loop, or share one long chain, costs a walk of the FAT once in all rather
// than once per directory. Memory grows with the clusters walked, which on a sound volume
// are the directories' own.
class ChainLengths {
 public:
  explicit ChainLengths(const ClusterMap& clusters);

  // What clusters.ChainLength(c) answers: the clusters of the chain from c up to an end
  // mark or a free entry; 0 when it leaves the valid range or loops.
  uint32_t Of(uint32_t c);
  // FAT entries looked at so far, over every call.
  uint64_t EntriesVisited() const { return entriesVisited_; }

 private:
  const ClusterMap& clusters_;
  std::unordered_map<uint32_t, uint32_t> known_;  // cluster -> its chain's length from there
  std::vector<uint32_t> path_;
  uint64_t entriesVisited_ = 0;
};
