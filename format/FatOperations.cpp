#include "format/FatOperations.h"

#include "format/DirectoryEntry.h"
#include "format/LittleEndian.h"
#include "format/VolumeGeometry.h"

namespace {
uint32_t ReadWord(const void* table, uint32_t c) { return static_cast<const uint16_t*>(table)[c]; }
uint32_t ReadLong(const void* table, uint32_t c) { return static_cast<const uint32_t*>(table)[c]; }

// Bit i of the result: entry first + i, masked, is not 0.
template <typename Entry, uint32_t kMask>
uint64_t NonZeroBits(const void* table, uint32_t first, uint32_t count) {
  const Entry* entries = static_cast<const Entry*>(table) + first;
  uint64_t bits = 0;
  for (uint32_t i = 0; i < count; ++i) bits |= uint64_t{(entries[i] & kMask) != 0} << i;
  return bits;
}

constexpr uint32_t kWholeNumber = 0xFFFFFFFF;  // FAT12/16 reserve no bits of a cluster number
constexpr uint32_t kFat32HighWordMask = FAT32_CLUSTER_MASK >> 16;
}  // namespace

constinit const FatOperations FAT12_OPERATIONS{
    "FAT12", ReadWord, NonZeroBits<uint16_t, 0xFFFF>, 12, kWholeNumber, 0, FAT12_EOC_THRESHOLD,
    FatRootPlace::kFixedArea, FAT_LOCK_FORM_PLAIN, false, false, false};
constinit const FatOperations FAT16_OPERATIONS{
    "FAT16", ReadWord, NonZeroBits<uint16_t, 0xFFFF>, 16, kWholeNumber, 0, FAT16_EOC_THRESHOLD,
    FatRootPlace::kFixedArea, FAT_LOCK_FORM_PLAIN, false, false, false};
constinit const FatOperations FAT32_OPERATIONS{
    "FAT32", ReadLong, NonZeroBits<uint32_t, FAT32_CLUSTER_MASK>, 32, FAT32_CLUSTER_MASK, kFat32HighWordMask,
    FAT32_EOC_THRESHOLD, FatRootPlace::kClusterChain, FAT_LOCK_FORM_FAT32, true, true, true};

uint32_t FatOperations::StartCluster(std::span<const uint8_t> entry) const {
  const uint32_t low = le16(entry, DIR_CLUSTER_LOW);
  const uint32_t high = le16(entry, DIR_CLUSTER_HIGH) & startClusterHighMask;
  return (high << 16) | low;
}

uint32_t FatOperations::TotalSectors(const BootSector& boot) const {
  return totalSectorsIn32BitFieldOnly ? boot.totalSectors32 : boot.TotalSectors();
}
