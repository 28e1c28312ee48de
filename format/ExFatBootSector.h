#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The boot region of an exFAT volume: the main boot sector's field offsets, its checksum
// and the checks a usable one passes. The region is 12 sectors (boot sector, 8 extended
// boot sectors, OEM parameters, a reserved sector, the checksum sector); a backup of it
// follows at sector 12.

constexpr size_t EXFAT_BOOT_JUMP = 0;
constexpr size_t EXFAT_BOOT_NAME = 3;  // "EXFAT   "
constexpr size_t EXFAT_BOOT_NAME_LENGTH = 8;
constexpr size_t EXFAT_BOOT_ZERO_FIRST = 11;  // 53 bytes that must be zero: no FAT BPB here
constexpr size_t EXFAT_BOOT_ZERO_LENGTH = 53;
constexpr size_t EXFAT_BOOT_PARTITION_OFFSET = 64;
constexpr size_t EXFAT_BOOT_VOLUME_LENGTH = 72;
constexpr size_t EXFAT_BOOT_FAT_OFFSET = 80;
constexpr size_t EXFAT_BOOT_FAT_LENGTH = 84;
constexpr size_t EXFAT_BOOT_CLUSTER_HEAP_OFFSET = 88;
constexpr size_t EXFAT_BOOT_CLUSTER_COUNT = 92;
constexpr size_t EXFAT_BOOT_ROOT_CLUSTER = 96;
constexpr size_t EXFAT_BOOT_SERIAL = 100;
constexpr size_t EXFAT_BOOT_REVISION = 104;
constexpr size_t EXFAT_BOOT_VOLUME_FLAGS = 106;  // 2 bytes, left out of the checksum
constexpr size_t EXFAT_BOOT_BYTES_PER_SECTOR_SHIFT = 108;
constexpr size_t EXFAT_BOOT_SECTORS_PER_CLUSTER_SHIFT = 109;
constexpr size_t EXFAT_BOOT_FAT_COUNT = 110;
constexpr size_t EXFAT_BOOT_PERCENT_IN_USE = 112;  // left out of the checksum
constexpr size_t EXFAT_BOOT_SIGNATURE = 510;
constexpr uint16_t EXFAT_BOOT_SIGNATURE_VALUE = 0xAA55;

constexpr uint32_t EXFAT_BOOT_REGION_SECTORS = 12;
constexpr uint32_t EXFAT_CHECKSUMMED_SECTORS = 11;  // sectors 0-10; sector 11 holds the sum
constexpr uint32_t EXFAT_MAIN_BOOT_SECTOR = 0;
constexpr uint32_t EXFAT_BACKUP_BOOT_SECTOR = 12;

constexpr uint8_t EXFAT_MIN_SECTOR_SHIFT = 9;   // 512 bytes
constexpr uint8_t EXFAT_MAX_SECTOR_SHIFT = 12;  // 4096 bytes
constexpr uint8_t EXFAT_MAX_CLUSTER_SHIFT_SUM = 25;  // clusters of at most 32 MiB
constexpr uint32_t EXFAT_MIN_FAT_OFFSET = 24;  // past both boot regions
constexpr uint32_t EXFAT_MAX_CLUSTER_COUNT = 0xFFFFFFF5;
constexpr uint32_t EXFAT_FIRST_CLUSTER = 2;

constexpr uint16_t EXFAT_VOLUME_FLAG_ACTIVE_FAT = 0x0001;  // the second FAT and bitmap are in use

// The main boot sector's fields as stored; a field past the end of the bytes reads 0.
struct ExFatBootSector {
  bool nameMatches = false;  // "EXFAT   " at offset 3
  bool zeroAreaClear = false;  // bytes 11-63 all zero
  uint16_t signature = 0;
  uint64_t partitionOffset = 0;
  uint64_t volumeLength = 0;  // sectors
  uint32_t fatOffset = 0;     // sectors
  uint32_t fatLength = 0;     // sectors of one FAT
  uint32_t clusterHeapOffset = 0;
  uint32_t clusterCount = 0;
  uint32_t rootCluster = 0;
  uint32_t serial = 0;
  uint16_t revision = 0;
  uint16_t volumeFlags = 0;
  uint8_t bytesPerSectorShift = 0;
  uint8_t sectorsPerClusterShift = 0;
  uint8_t fatCount = 0;

  uint32_t BytesPerSector() const;     // 0 when the shift is out of range
  uint32_t SectorsPerCluster() const;  // 0 when the shift is out of range
  // The FAT and bitmap in use: 1 when there are two FATs and the active-FAT flag is set.
  uint32_t ActiveFat() const;
};

ExFatBootSector ParseExFatBootSector(std::span<const uint8_t> sector);

// True when sector (its first 512 bytes at least) holds an exFAT boot sector: the name,
// the signature and the zero area clear.
bool LooksLikeExFatBootSector(std::span<const uint8_t> sector);

// The bytes from a volume's start that hold both boot sectors whatever the sector size.
constexpr size_t EXFAT_PROBE_SIZE = (size_t{EXFAT_BACKUP_BOOT_SECTOR} << EXFAT_MAX_SECTOR_SHIFT) + 512;

// True when start (the volume's first bytes, EXFAT_PROBE_SIZE of them to find any backup)
// holds an exFAT main boot sector or, where that is damaged, its backup at sector 12.
bool HoldsExFatBootRegion(std::span<const uint8_t> start);
// The sector size the main boot sector, else its backup, gives; 0 when neither is there.
uint32_t ExFatSectorSizeOf(std::span<const uint8_t> start);

// The boot checksum of a boot region's first 11 sectors (region holds at least 11 sectors
// of bytesPerSector), leaving out the volume flags and the percent in use, which change
// without the region being written again.
uint32_t ExFatBootChecksum(std::span<const uint8_t> region, uint32_t bytesPerSector);

// True when region (12 sectors of bytesPerSector) has its checksum sector filled with the
// checksum of sectors 0-10.
bool ExFatBootRegionChecksumMatches(std::span<const uint8_t> region, uint32_t bytesPerSector);

// The reasons a boot sector cannot be used; EXFAT_GEOMETRY_OK when none applies.
constexpr int EXFAT_GEOMETRY_OK = 0;
constexpr int EXFAT_GEOMETRY_NOT_EXFAT = 1;
constexpr int EXFAT_GEOMETRY_SECTOR_SIZE = 2;
constexpr int EXFAT_GEOMETRY_CLUSTER_SIZE = 3;
constexpr int EXFAT_GEOMETRY_FAT_COUNT = 4;
constexpr int EXFAT_GEOMETRY_FAT_PLACE = 5;
constexpr int EXFAT_GEOMETRY_HEAP_PLACE = 6;
constexpr int EXFAT_GEOMETRY_CLUSTER_COUNT = 7;
constexpr int EXFAT_GEOMETRY_ROOT_CLUSTER = 8;
constexpr int EXFAT_GEOMETRY_VOLUME_LENGTH = 9;

// Checks every field the scanner divides by or sizes from against each other and against
// the sectors the volume really has (availableSectors, as the device reports them): the
// FATs must hold an entry for every cluster, the heap must follow the FATs and lie inside
// the volume, the root must be a cluster of the heap.
int CheckExFatGeometry(const ExFatBootSector& boot, uint64_t availableSectors);
