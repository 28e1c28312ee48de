#include "format/ClusterMap.h"

#include <cmath>

#include "format/LittleEndian.h"
#include "format/UsedClusters.h"

namespace {
// Entries past the loaded table look allocated: nothing there is taken as free space.
constexpr uint32_t kEntryOutsideTable = 0x0FFFFFF7;
}  // namespace

ClusterMap::ClusterMap(const VolumeGeometry& geometry, std::span<const uint16_t> fat,
                       uint32_t eocThreshold)
    : geometry_(geometry), fat16_(fat), eocThreshold_(eocThreshold) {}

ClusterMap::ClusterMap(const VolumeGeometry& geometry, std::span<const uint32_t> fat)
    : geometry_(geometry), fat32_(fat), eocThreshold_(FAT32_EOC_THRESHOLD) {}

uint32_t ClusterMap::Entry(uint32_t c) const {
  if (IsFat32()) {
    return c < fat32_.size() ? (fat32_[c] & FAT32_CLUSTER_MASK) : kEntryOutsideTable;
  }
  return c < fat16_.size() ? fat16_[c] : kEntryOutsideTable;
}

namespace {
// Bit i of the result: entries[i] & mask is not 0; entries holds at most 64.
template <typename EntryType>
uint64_t NonZeroBits(std::span<const EntryType> entries, uint32_t mask) {
  uint64_t bits = 0;
  for (size_t i = 0; i < entries.size(); ++i) bits |= uint64_t{(entries[i] & mask) != 0} << i;
  return bits;
}
}  // namespace

uint64_t ClusterMap::InUseBits(uint32_t first, uint32_t count) const {
  const size_t tableSize = IsFat32() ? fat32_.size() : fat16_.size();
  if (count > 64) count = 64;
  if (first > tableSize || count > tableSize - first) {
    // Reaches past the table, whose missing entries read as in use.
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) bits |= uint64_t{Entry(first + i) != 0} << i;
    return bits;
  }
  if (IsFat32()) return NonZeroBits(fat32_.subspan(first, count), FAT32_CLUSTER_MASK);
  return NonZeroBits(fat16_.subspan(first, count), 0xFFFFu);
}

uint32_t ClusterMap::NextCluster(uint32_t c) const {
  if (IsFat32()) c &= FAT32_CLUSTER_MASK;
  if (c > geometry_.clusterLimit - 1) return 0;
  return Entry(c);
}

uint32_t ClusterMap::ChainLength(uint32_t c) const {
  if (IsFat32()) c &= FAT32_CLUSTER_MASK;
  if (c > geometry_.clusterLimit - 1) return 0;
  // A chain visits each cluster at most once; more steps than clusters means a loop.
  for (uint32_t n = 1; n <= geometry_.clusterLimit; ++n) {
    const uint32_t v = Entry(c);
    if (v >= eocThreshold_ || v == 0) return n;
    if (v > geometry_.clusterLimit - 1) return 0;
    c = v;
  }
  return 0;
}

int ClusterMap::StartClusterFree(uint32_t c, uint32_t size) const {
  if (IsFat32()) c &= FAT32_CLUSTER_MASK;
  if (c > geometry_.clusterLimit - 1) return 0;
  if (c == 0) return size == 0 ? 1 : 0;
  if (c == 1) return 0;
  if (size == 0) return 0;
  return Entry(c) == 0 ? 1 : 0;
}

int ClusterMap::RunInUse(uint32_t c, uint32_t size, const UsedClusters* used) const {
  double x = static_cast<double>(size) / static_cast<double>(geometry_.bytesPerCluster);
  // FAT32 lets the run end on the last cluster; FAT12/16 stop one short of it.
  const uint32_t limit = IsFat32() ? geometry_.clusterLimit : geometry_.clusterLimit - 1;
  if (static_cast<double>(c) + x >= static_cast<double>(limit)) return 1;
  // The clusters c .. c + ceil(x) - 1, all below limit.
  const auto clusters = static_cast<uint32_t>(std::ceil(x));
  if (used != nullptr && uint64_t{c} + clusters <= used->ClusterLimit()) {
    return used->UsedBefore(c + clusters) != used->UsedBefore(c) ? 1 : 0;
  }
  while (x > 0) {
    if (Entry(c) != 0) return 1;
    x -= 1;
    ++c;
  }
  return 0;
}

uint32_t ClusterMap::ClusterOfSector(uint32_t s) const {
  return (s - geometry_.firstDataSector) / geometry_.sectorsPerCluster + 2;
}

uint32_t ClusterMap::FirstSectorOfCluster(uint32_t c) const {
  return (c - 2) * geometry_.sectorsPerCluster + geometry_.firstDataSector;
}
