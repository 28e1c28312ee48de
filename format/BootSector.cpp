/*
 * Decodes the boot sector fields and judges whether they can belong to a FAT volume.
 * ParseBootSector copies without judging; the two tests parse the sector themselves, so they can
 * be called on raw bytes in any order.
 */
#include "format/BootSector.h"

#include <algorithm>
#include <cstring>

#include "format/LittleEndian.h"

// The argument must supply at least five characters, since exactly five bytes are compared.
bool BootSector::TypeTextIs(const char* fiveCharacters) const {
  return std::memcmp(fileSystemType, fiveCharacters, 5) == 0;
}

BootSector ParseBootSector(std::span<const uint8_t> sector) {
  BootSector boot;
  boot.jump = le8(sector, BOOT_JUMP);
  boot.bytesPerSector = le16(sector, BOOT_BYTES_PER_SECTOR);
  boot.sectorsPerCluster = le8(sector, BOOT_SECTORS_PER_CLUSTER);
  boot.reservedSectors = le16(sector, BOOT_RESERVED_SECTORS);
  boot.fatCount = le8(sector, BOOT_FAT_COUNT);
  boot.rootEntryCount = le16(sector, BOOT_ROOT_ENTRIES);
  boot.totalSectors16 = le16(sector, BOOT_TOTAL_SECTORS_16);
  boot.sectorsPerFat16 = le16(sector, BOOT_SECTORS_PER_FAT_16);
  boot.totalSectors32 = le32(sector, BOOT_TOTAL_SECTORS_32);
  for (size_t i = 0; i < BOOT_FILE_SYSTEM_TYPE_LENGTH; ++i) {
    boot.fileSystemType[i] = static_cast<char>(le8(sector, BOOT_FILE_SYSTEM_TYPE + i));
  }
  // Read whatever the FAT type is; on FAT12/16 these offsets hold other data, so settle the type
  // before using them.
  boot.sectorsPerFat32 = le32(sector, BOOT32_SECTORS_PER_FAT);
  boot.extendedFlags = le16(sector, BOOT32_EXTENDED_FLAGS);
  boot.rootCluster = le32(sector, BOOT32_ROOT_CLUSTER);
  return boot;
}

bool LooksLikeFatBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < BOOT_SECTOR_PROBE_SIZE) return false;
  const BootSector boot = ParseBootSector(sector);
  if (boot.jump != BOOT_SHORT_JUMP && boot.jump != BOOT_NEAR_JUMP) return false;
  if (!IsUsableSectorSize(boot.bytesPerSector)) return false;
  // In an 8-bit field this admits 1, 2, 4 and so on up to 128, and refuses 0.
  if (!IsPowerOfTwo(boot.sectorsPerCluster)) return false;
  return boot.reservedSectors != 0 && boot.fatCount != 0;
}

bool IsFat32BootSector(std::span<const uint8_t> sector) {
  // The plausibility test is needed as well: a sector of zeros also has 0 in the 16-bit field.
  return LooksLikeFatBootSector(sector) && ParseBootSector(sector).sectorsPerFat16 == 0;
}
