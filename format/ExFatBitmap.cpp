#include "format/ExFatBitmap.h"

#include "format/ExFatBootSector.h"

bool ExFatBitmap::InUse(uint32_t cluster) const {
  if (cluster < EXFAT_FIRST_CLUSTER || cluster - EXFAT_FIRST_CLUSTER >= clusterCount_) return true;
  const uint32_t bit = cluster - EXFAT_FIRST_CLUSTER;
  if (bit / 8 >= bits_.size()) return true;
  return (bits_[bit / 8] & (1u << (bit % 8))) != 0;
}

bool ExFatBitmap::RunFree(uint32_t first, uint64_t count) const {
  if (count == 0) return true;
  if (first < EXFAT_FIRST_CLUSTER || count > uint64_t{clusterCount_} - (first - EXFAT_FIRST_CLUSTER) ||
      first - EXFAT_FIRST_CLUSTER >= clusterCount_) {
    return false;
  }
  for (uint64_t i = 0; i < count; ++i) {
    if (InUse(static_cast<uint32_t>(first + i))) return false;
  }
  return true;
}
