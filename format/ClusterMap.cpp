#include "format/ClusterMap.h"

#include <cmath>

#include "format/UsedClusters.h"

namespace {
// Entries past the loaded table look allocated: nothing there is taken as free space.
constexpr uint32_t kEntryOutsideTable = 0x0FFFFFF7;
}  // namespace

ClusterMap::ClusterMap(const VolumeGeometry& geometry, std::span<const uint16_t> fat,
                       const FatOperations& operations)
    : geometry_(geometry), table_(fat.data()), tableSize_(fat.size()), operations_(&operations) {}

ClusterMap::ClusterMap(const VolumeGeometry& geometry, std::span<const uint16_t> fat, uint32_t eocThreshold)
    : ClusterMap(geometry, fat, eocThreshold == FAT12_EOC_THRESHOLD ? FAT12_OPERATIONS : FAT16_OPERATIONS) {}

ClusterMap::ClusterMap(const VolumeGeometry& geometry, std::span<const uint32_t> fat)
    : geometry_(geometry), table_(fat.data()), tableSize_(fat.size()), operations_(&FAT32_OPERATIONS) {}

ClusterMap::ClusterMap(const VolumeGeometry& geometry, const FatOperations& operations, const void* table,
                       size_t entryCount)
    : geometry_(geometry), table_(table), tableSize_(entryCount), operations_(&operations) {}

uint32_t ClusterMap::Entry(uint32_t c) const {
  if (c >= tableSize_) return kEntryOutsideTable;
  return operations_->Cluster(operations_->readEntry(table_, c));
}

uint64_t ClusterMap::InUseBits(uint32_t first, uint32_t count) const {
  if (count > 64) count = 64;
  if (first > tableSize_ || count > tableSize_ - first) {
    // Reaches past the table, whose missing entries read as in use.
    uint64_t bits = 0;
    for (uint32_t i = 0; i < count; ++i) bits |= uint64_t{Entry(first + i) != 0} << i;
    return bits;
  }
  return operations_->inUseBits(table_, first, count);
}

uint32_t ClusterMap::NextCluster(uint32_t c) const {
  c = operations_->Cluster(c);
  if (c > geometry_.clusterLimit - 1) return 0;
  return Entry(c);
}

uint32_t ClusterMap::ChainLength(uint32_t c) const {
  c = operations_->Cluster(c);
  if (c > geometry_.clusterLimit - 1) return 0;
  // A chain visits each cluster at most once; more steps than clusters means a loop.
  for (uint32_t n = 1; n <= geometry_.clusterLimit; ++n) {
    const uint32_t v = Entry(c);
    if (operations_->EndsChain(v) || v == 0) return n;
    if (v > geometry_.clusterLimit - 1) return 0;
    c = v;
  }
  return 0;
}

int ClusterMap::StartClusterFree(uint32_t c, uint32_t size) const {
  c = operations_->Cluster(c);
  if (c > geometry_.clusterLimit - 1) return 0;
  if (c == 0) return size == 0 ? 1 : 0;
  if (c == 1) return 0;
  if (size == 0) return 0;
  return Entry(c) == 0 ? 1 : 0;
}

int ClusterMap::RunInUse(uint32_t c, uint32_t size, const UsedClusters* used) const {
  double x = static_cast<double>(size) / static_cast<double>(geometry_.bytesPerCluster);
  // FAT32 lets the run end on the last cluster; FAT12/16 stop one short of it.
  const uint32_t limit = geometry_.clusterLimit - (operations_->runMayEndOnLastCluster ? 0 : 1);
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
