#include "format/UsedClusters.h"

#include <algorithm>
#include <bit>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr uint32_t kWordBits = 64;
// Parts of at least this many words (a quarter of a million clusters) are gone through on
// threads of their own, at most this many side by side.
constexpr size_t kWordsAPart = 4096;
constexpr size_t kMaxParts = 4;
}  // namespace

UsedClusters::UsedClusters(const ClusterMap& clusters) : clusterLimit_(clusters.Geometry().clusterLimit) {
  bits_.assign(size_t{clusterLimit_} / kWordBits + 1, 0);
  // A large FAT is gone through in parts side by side, each part's words its own.
  const size_t parts = std::clamp<size_t>(bits_.size() / kWordsAPart, 1, kMaxParts);
  const size_t partWords = (bits_.size() + parts - 1) / parts;
  auto fill = [this, &clusters](size_t firstWord, size_t endWord) {
    for (size_t word = firstWord; word < endWord; ++word) {
      const auto first = static_cast<uint32_t>(word * kWordBits);
      if (first >= clusterLimit_) break;
      bits_[word] = clusters.InUseBits(first, std::min(kWordBits, clusterLimit_ - first));
    }
  };
  std::vector<std::thread> beside;
  for (size_t part = 1; part < parts; ++part) {
    const size_t firstWord = part * partWords;
    const size_t endWord = std::min(bits_.size(), firstWord + partWords);
    try {
      beside.emplace_back(fill, firstWord, endWord);
    } catch (const std::system_error&) {
      fill(firstWord, endWord);  // no thread to be had: this one does the part
    }
  }
  fill(0, std::min(bits_.size(), partWords));
  for (std::thread& thread : beside) thread.join();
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
