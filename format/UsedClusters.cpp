#include "format/UsedClusters.h"

#include <bit>

namespace {
constexpr uint32_t kWordBits = 64;
}  // namespace

UsedClusters::UsedClusters(const ClusterMap& clusters) : clusterLimit_(clusters.Geometry().clusterLimit) {
  bits_.assign(size_t{clusterLimit_} / kWordBits + 1, 0);
  for (uint32_t c = 0; c < clusterLimit_; ++c) {
    if (clusters.Entry(c) != 0) bits_[c / kWordBits] |= uint64_t{1} << (c % kWordBits);
  }
  wordCounts_.assign(bits_.size(), 0);
  uint32_t used = 0;
  for (size_t word = 0; word < bits_.size(); ++word) {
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
