#pragma once

#include <cstdint>

// Limits a boot sector's geometry must keep before anything is divided by it or sized
// from it.

constexpr uint32_t MAX_SECTORS_PER_CLUSTER = 128;
constexpr uint64_t MAX_CLUSTER_LIMIT = 0x0FFFFFF7;  // 28-bit cluster numbers below the bad mark

constexpr bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// 512, 1024, 2048 or 4096 bytes.
constexpr bool IsUsableSectorSize(uint32_t bytes) { return bytes >= 512 && bytes <= 4096 && IsPowerOfTwo(bytes); }

constexpr bool IsUsableClusterSize(uint32_t sectorsPerCluster) {
  return IsPowerOfTwo(sectorsPerCluster) && sectorsPerCluster <= MAX_SECTORS_PER_CLUSTER;
}
