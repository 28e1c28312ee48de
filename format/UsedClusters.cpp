#include "format/UsedClusters.h"

#include <algorithm>
#include <bit>

namespace {
constexpr uint32_t kWordBits = 64;
}  // namespace

UsedClusters::UsedClusters(const ClusterMap& clusters) : clusterLimit_(clusters.Geometry().clusterLimit) {
  // One pass over the FAT a word of clusters at a time: a few milliseconds even for a FAT
  // of ten million clusters, so not worth threads of its own.
  bits_.assign(size_t{clusterLimit_} / kWordBits + 1, 0);
  wordCounts_.assign(bits_.size(), 0);
  uint32_t used = 0;
  for (size_t word = 0; word < bits_.size(); ++word) {
    const auto first = static_cast<uint32_t>(word * kWordBits);
    if (first < clusterLimit_) bits_[word] = clusters.InUseBits(first, std::min(kWordBits, clusterLimit_ - first));
    wordCounts_[word] = used;
    used += static_cast<uint32_t>(std::popcount(bits_[word]));
  }
}

uint32_t UsedClusters::UsedBefore(uint32_t c) const {
  const size_t word = c / kWordBits;
  const uint32_t rest = c % kWordBits;
  const uint64_t below = rest == 0 ? 0 : bits_[word] & ((uint64_t{1} << rest) - 1);
  return wordCounts_[word] + static_cast<uint32_t>(std::popcount(below));
}
