#include "format/ExFatBootSector.h"

#include <algorithm>
#include <cstring>

#include "format/LittleEndian.h"

namespace {
constexpr char kName[] = "EXFAT   ";
constexpr uint32_t kFatEntryBytes = 4;
}  // namespace

uint32_t ExFatBootSector::BytesPerSector() const {
  if (bytesPerSectorShift < EXFAT_MIN_SECTOR_SHIFT || bytesPerSectorShift > EXFAT_MAX_SECTOR_SHIFT) return 0;
  return uint32_t{1} << bytesPerSectorShift;
}

uint32_t ExFatBootSector::SectorsPerCluster() const {
  if (BytesPerSector() == 0 || bytesPerSectorShift + sectorsPerClusterShift > EXFAT_MAX_CLUSTER_SHIFT_SUM) return 0;
  return uint32_t{1} << sectorsPerClusterShift;
}

uint32_t ExFatBootSector::ActiveFat() const {
  return fatCount == 2 && (volumeFlags & EXFAT_VOLUME_FLAG_ACTIVE_FAT) != 0 ? 1 : 0;
}

ExFatBootSector ParseExFatBootSector(std::span<const uint8_t> sector) {
  ExFatBootSector boot;
  boot.nameMatches = sector.size() >= EXFAT_BOOT_NAME + EXFAT_BOOT_NAME_LENGTH &&
                     std::memcmp(sector.data() + EXFAT_BOOT_NAME, kName, EXFAT_BOOT_NAME_LENGTH) == 0;
  boot.zeroAreaClear = sector.size() >= EXFAT_BOOT_ZERO_FIRST + EXFAT_BOOT_ZERO_LENGTH &&
                       std::all_of(sector.begin() + EXFAT_BOOT_ZERO_FIRST,
                                   sector.begin() + EXFAT_BOOT_ZERO_FIRST + EXFAT_BOOT_ZERO_LENGTH,
                                   [](uint8_t b) { return b == 0; });
  boot.signature = le16(sector, EXFAT_BOOT_SIGNATURE);
  boot.partitionOffset = le64(sector, EXFAT_BOOT_PARTITION_OFFSET);
  boot.volumeLength = le64(sector, EXFAT_BOOT_VOLUME_LENGTH);
  boot.fatOffset = le32(sector, EXFAT_BOOT_FAT_OFFSET);
  boot.fatLength = le32(sector, EXFAT_BOOT_FAT_LENGTH);
  boot.clusterHeapOffset = le32(sector, EXFAT_BOOT_CLUSTER_HEAP_OFFSET);
  boot.clusterCount = le32(sector, EXFAT_BOOT_CLUSTER_COUNT);
  boot.rootCluster = le32(sector, EXFAT_BOOT_ROOT_CLUSTER);
  boot.serial = le32(sector, EXFAT_BOOT_SERIAL);
  boot.revision = le16(sector, EXFAT_BOOT_REVISION);
  boot.volumeFlags = le16(sector, EXFAT_BOOT_VOLUME_FLAGS);
  boot.bytesPerSectorShift = le8(sector, EXFAT_BOOT_BYTES_PER_SECTOR_SHIFT);
  boot.sectorsPerClusterShift = le8(sector, EXFAT_BOOT_SECTORS_PER_CLUSTER_SHIFT);
  boot.fatCount = le8(sector, EXFAT_BOOT_FAT_COUNT);
  return boot;
}

bool LooksLikeExFatBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < EXFAT_BOOT_SIGNATURE + 2) return false;
  const ExFatBootSector boot = ParseExFatBootSector(sector);
  // The name, the signature and the zero area say exFAT; the geometry is the scanner's
  // to judge, so that a damaged exFAT volume is refused as one.
  return boot.nameMatches && boot.zeroAreaClear && boot.signature == EXFAT_BOOT_SIGNATURE_VALUE;
}

bool HoldsExFatBootRegion(std::span<const uint8_t> start) {
  if (LooksLikeExFatBootSector(start)) return true;
  // The main boot sector damaged: its backup, wherever a sector size would put it.
  for (uint8_t shift = EXFAT_MIN_SECTOR_SHIFT; shift <= EXFAT_MAX_SECTOR_SHIFT; ++shift) {
    const size_t at = size_t{EXFAT_BACKUP_BOOT_SECTOR} << shift;
    if (start.size() < at + EXFAT_BOOT_SIGNATURE + 2) break;
    const auto backup = start.subspan(at);
    if (LooksLikeExFatBootSector(backup) && ParseExFatBootSector(backup).bytesPerSectorShift == shift) return true;
  }
  return false;
}

uint32_t ExFatSectorSizeOf(std::span<const uint8_t> start) {
  if (LooksLikeExFatBootSector(start)) return ParseExFatBootSector(start).BytesPerSector();
  for (uint8_t shift = EXFAT_MIN_SECTOR_SHIFT; shift <= EXFAT_MAX_SECTOR_SHIFT; ++shift) {
    const size_t at = size_t{EXFAT_BACKUP_BOOT_SECTOR} << shift;
    if (start.size() < at + EXFAT_BOOT_SIGNATURE + 2) break;
    const auto backup = start.subspan(at);
    if (LooksLikeExFatBootSector(backup) && ParseExFatBootSector(backup).bytesPerSectorShift == shift) {
      return uint32_t{1} << shift;
    }
  }
  return 0;
}

uint32_t ExFatBootChecksum(std::span<const uint8_t> region, uint32_t bytesPerSector) {
  const size_t length = std::min<size_t>(region.size(), size_t{bytesPerSector} * EXFAT_CHECKSUMMED_SECTORS);
  uint32_t sum = 0;
  for (size_t i = 0; i < length; ++i) {
    if (i == EXFAT_BOOT_VOLUME_FLAGS || i == EXFAT_BOOT_VOLUME_FLAGS + 1 || i == EXFAT_BOOT_PERCENT_IN_USE) continue;
    sum = ((sum & 1) != 0 ? 0x80000000u : 0u) + (sum >> 1) + region[i];
  }
  return sum;
}

bool ExFatBootRegionChecksumMatches(std::span<const uint8_t> region, uint32_t bytesPerSector) {
  if (bytesPerSector == 0 || region.size() < size_t{bytesPerSector} * EXFAT_BOOT_REGION_SECTORS) return false;
  const uint32_t sum = ExFatBootChecksum(region, bytesPerSector);
  const auto checksumSector = region.subspan(size_t{bytesPerSector} * EXFAT_CHECKSUMMED_SECTORS, bytesPerSector);
  for (size_t at = 0; at + kFatEntryBytes <= checksumSector.size(); at += kFatEntryBytes) {
    if (le32(checksumSector, at) != sum) return false;
  }
  return true;
}

int CheckExFatGeometry(const ExFatBootSector& boot, uint64_t availableSectors) {
  if (!boot.nameMatches || boot.signature != EXFAT_BOOT_SIGNATURE_VALUE) return EXFAT_GEOMETRY_NOT_EXFAT;
  const uint32_t bytesPerSector = boot.BytesPerSector();
  if (bytesPerSector == 0) return EXFAT_GEOMETRY_SECTOR_SIZE;
  const uint32_t sectorsPerCluster = boot.SectorsPerCluster();
  if (sectorsPerCluster == 0) return EXFAT_GEOMETRY_CLUSTER_SIZE;
  if (boot.fatCount != 1 && boot.fatCount != 2) return EXFAT_GEOMETRY_FAT_COUNT;
  if (boot.volumeLength < EXFAT_MIN_FAT_OFFSET) return EXFAT_GEOMETRY_VOLUME_LENGTH;
  if (boot.clusterCount == 0 || boot.clusterCount > EXFAT_MAX_CLUSTER_COUNT) return EXFAT_GEOMETRY_CLUSTER_COUNT;
  // Every cluster, and the two entries in front of the first, has its FAT entry.
  const uint64_t fatBytes = uint64_t{boot.fatLength} * bytesPerSector;
  if (boot.fatOffset < EXFAT_MIN_FAT_OFFSET || fatBytes < (uint64_t{boot.clusterCount} + 2) * kFatEntryBytes) {
    return EXFAT_GEOMETRY_FAT_PLACE;
  }
  const uint64_t fatsEnd = boot.fatOffset + uint64_t{boot.fatLength} * boot.fatCount;
  if (boot.clusterHeapOffset < fatsEnd) return EXFAT_GEOMETRY_HEAP_PLACE;
  const uint64_t heapEnd = boot.clusterHeapOffset + uint64_t{boot.clusterCount} * sectorsPerCluster;
  // The volume the boot sector declares, and the sectors the device really has: an image
  // cut short keeps its cluster heap only as far as it goes, and the volume is refused
  // when its FATs are not all there (checked by the scanner, which reads them).
  if (heapEnd > boot.volumeLength) return EXFAT_GEOMETRY_CLUSTER_COUNT;
  if (fatsEnd > availableSectors) return EXFAT_GEOMETRY_VOLUME_LENGTH;
  if (boot.rootCluster < EXFAT_FIRST_CLUSTER || boot.rootCluster - EXFAT_FIRST_CLUSTER >= boot.clusterCount) {
    return EXFAT_GEOMETRY_ROOT_CLUSTER;
  }
  return EXFAT_GEOMETRY_OK;
}
