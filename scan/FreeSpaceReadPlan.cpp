#include "scan/FreeSpaceReadPlan.h"

#include <algorithm>

FreeSpaceReadPlan::FreeSpaceReadPlan(const ClusterMap& clusters, const UsedClusters& used, uint32_t blockClusters,
                                     uint32_t maxUsedBetween, uint32_t end)
    : clusters_(clusters),
      used_(used),
      blockClusters_(std::max<uint32_t>(1, blockClusters)),
      maxUsedBetween_(maxUsedBetween),
      end_(std::min(end, clusters.Geometry().clusterLimit)) {}

bool FreeSpaceReadPlan::Next(Block& block) {
  while (c_ < end_) {
    if (length_ == 0) {
      const uint32_t whole = std::min(blockClusters_, end_ - c_);
      if (UsedIn(c_, c_ + whole) == 0) {
        block = Block{c_, whole};
        c_ += whole;
        return true;
      }
    }
    const uint32_t c = c_++;
    if (clusters_.Entry(c) != 0) {
      // Too many used clusters in a row: cheaper skipped than read along.
      if (length_ > 0 && ++usedSince_ > maxUsedBetween_) return Flush(block);
      continue;
    }
    if (length_ > 0 && length_ + usedSince_ + 1 > blockClusters_) {
      // The block is full: it goes, and this free cluster starts the next one.
      Flush(block);
      start_ = c;
      length_ = 1;
      return true;
    }
    if (length_ == 0) {
      start_ = c;
      length_ = 1;
    } else {
      length_ += usedSince_ + 1;
    }
    usedSince_ = 0;
  }
  return Flush(block);
}

bool FreeSpaceReadPlan::Flush(Block& block) {
  if (length_ == 0) return false;
  block = Block{start_, length_};
  length_ = 0;
  usedSince_ = 0;
  return true;
}

uint32_t FreeSpaceReadPlan::UsedIn(uint32_t from, uint32_t to) const { return used_.UsedBefore(to) - used_.UsedBefore(from); }
