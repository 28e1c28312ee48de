#include "format/UsedClusters.h"

#include <bit>

namespace {
constexpr uint32_t kWordBits = 64;
constexpr uint32_t kWordsPerBlock = 8;
constexpr uint32_t kBlockClusters = kWordBits * kWordsPerBlock;
}  // namespace

UsedClusters::UsedClusters(const ClusterMap& clusters) : clusterLimit_(clusters.Geometry().clusterLimit) {
  bits_.assign((size_t{clusterLimit_} + kWordBits - 1) / kWordBits, 0);
  for (uint32_t c = 0; c < clusterLimit_; ++c) {
    if (clusters.Entry(c) != 0) bits_[c / kWordBits] |= uint64_t{1} << (c % kWordBits);
  }
  blockCounts_.assign(size_t{clusterLimit_} / kBlockClusters + 1, 0);
  uint32_t used = 0;
  size_t word = 0;
  for (size_t block = 0; block < blockCounts_.size(); ++block) {
    for (; word < bits_.size() && word < block * kWordsPerBlock; ++word) {
      used += static_cast<uint32_t>(std::popcount(bits_[word]));
    }
    blockCounts_[block] = used;
  }
}

uint32_t UsedClusters::UsedBefore(uint32_t c) const {
  const uint32_t block = c / kBlockClusters;
  uint32_t used = blockCounts_[block];
  const size_t lastWord = c / kWordBits;
  for (size_t word = size_t{block} * kWordsPerBlock; word < lastWord; ++word) {
    used += static_cast<uint32_t>(std::popcount(bits_[word]));
  }
  const uint32_t rest = c % kWordBits;
  if (rest != 0) used += static_cast<uint32_t>(std::popcount(bits_[lastWord] & ((uint64_t{1} << rest) - 1)));
  return used;
}
