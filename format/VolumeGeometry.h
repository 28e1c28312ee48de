#pragma once

#include <cstdint>

// The geometry that cluster arithmetic needs, as a volume open worked it out.
struct VolumeGeometry {
  uint16_t bytesPerSector = 0;
  uint16_t sectorsPerCluster = 0;
  uint32_t bytesPerCluster = 0;
  uint32_t firstDataSector = 0;
  uint32_t totalSectors = 0;
  uint32_t clusterLimit = 0;  // data clusters + 2: valid clusters are 2 .. clusterLimit - 1
};

constexpr uint16_t FAT12_EOC_THRESHOLD = 0x0FF8;
constexpr uint16_t FAT16_EOC_THRESHOLD = 0xFFF8;
constexpr uint32_t FAT32_EOC_THRESHOLD = 0x0FFFFFF8;
constexpr uint32_t FAT32_CLUSTER_MASK = 0x0FFFFFFF;

constexpr uint64_t MAX_CLUSTER_LIMIT = 0x0FFFFFF7;  // 28-bit cluster numbers below the bad mark
