#pragma once

#include <cstdint>
#include <span>

// The allocation bitmap of an exFAT volume: bit i (bit i % 8 of byte i / 8) is set when
// cluster i + 2 is in use. A view over bytes the scanner holds. Clusters outside the heap,
// and those whose bit lies past the bytes held, read as in use: nothing is ever judged
// free that the bitmap does not say is free.
class ExFatBitmap {
 public:
  ExFatBitmap() = default;
  ExFatBitmap(std::span<const uint8_t> bits, uint32_t clusterCount) : bits_(bits), clusterCount_(clusterCount) {}

  bool InUse(uint32_t cluster) const;
  // True when every cluster of first .. first + count - 1 is free (count 0: true).
  bool RunFree(uint32_t first, uint64_t count) const;
  uint32_t ClusterCount() const { return clusterCount_; }

 private:
  std::span<const uint8_t> bits_;
  uint32_t clusterCount_ = 0;
};
