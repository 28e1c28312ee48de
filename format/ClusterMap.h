#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/FatOperations.h"
#include "format/VolumeGeometry.h"

// Questions about clusters, answered from the FAT in memory: the lookups the directory
// scans and the recovery writer share. A view: it owns nothing and is cheap to make. The
// width's operations (FatOperations) answer everything that differs between FAT12, FAT16
// and FAT32. Entries past the loaded table read as in use, so no lookup reaches past it.
class UsedClusters;

class ClusterMap {
 public:
  // A table of 16-bit entries (FAT12 unpacked, FAT16 as read) under FAT12_OPERATIONS or
  // FAT16_OPERATIONS.
  ClusterMap(const VolumeGeometry& geometry, std::span<const uint16_t> fat, const FatOperations& operations);
  // FAT12/16 told by the end-of-chain threshold: FAT12_EOC_THRESHOLD gives FAT12, any
  // other FAT16.
  ClusterMap(const VolumeGeometry& geometry, std::span<const uint16_t> fat, uint32_t eocThreshold);
  // FAT32: 32-bit entries of which the low 28 bits count.
  ClusterMap(const VolumeGeometry& geometry, std::span<const uint32_t> fat);
  // entryCount entries at table, as operations.readEntry reads them (16-bit words for
  // FAT12/16, 32-bit ones for FAT32); table may be null when entryCount is 0.
  ClusterMap(const VolumeGeometry& geometry, const FatOperations& operations, const void* table, size_t entryCount);

  const FatOperations& Operations() const { return *operations_; }
  bool IsFat32() const { return operations_ == &FAT32_OPERATIONS; }
  const VolumeGeometry& Geometry() const { return geometry_; }
  uint32_t EocThreshold() const { return operations_->endOfChain; }

  // The FAT entry of cluster c (masked to 28 bits on FAT32).
  uint32_t Entry(uint32_t c) const;
  // Bit i set when cluster first + i is in use (its entry is not 0), for i below count
  // (at most 64): what Entry answers, a word at a time.
  uint64_t InUseBits(uint32_t first, uint32_t count) const;
  // 0 if c lies above clusterLimit - 1, else the FAT entry of c.
  uint32_t NextCluster(uint32_t c) const;
  // Clusters in the chain from c up to an end mark or a free entry; 0 when it leaves
  // the valid range or does not end within clusterLimit steps (a loop).
  uint32_t ChainLength(uint32_t c) const;
  // 1 when c can be the free first cluster of a deleted file of size bytes (cluster 0
  // only for an empty file), else 0.
  int StartClusterFree(uint32_t c, uint32_t size) const;
  // The condition of a deleted file: 0 when every cluster a contiguous copy would occupy
  // from c on is free, 1 when one is in use or the run reaches the end of the volume.
  // used, when given, is the FAT's UsedClusters: the answer then costs no walk.
  int RunInUse(uint32_t c, uint32_t size, const UsedClusters* used = nullptr) const;
  // (s - firstDataSector) / sectorsPerCluster + 2, unsigned 32-bit.
  uint32_t ClusterOfSector(uint32_t s) const;
  // First sector of cluster c: (c - 2) * sectorsPerCluster + firstDataSector, 32-bit.
  uint32_t FirstSectorOfCluster(uint32_t c) const;

 private:
  VolumeGeometry geometry_;
  const void* table_;   // entries as the operations read them
  size_t tableSize_;    // entries in the table
  const FatOperations* operations_;
};
