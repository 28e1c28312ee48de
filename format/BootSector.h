#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The boot sector of a FAT volume: field offsets, the sizes a usable one may give, and one
// parsed value that the platform's probes and both volume scanners read.

// BIOS parameter block fields shared by FAT12, FAT16 and FAT32.
constexpr size_t BOOT_JUMP = 0;
constexpr size_t BOOT_BYTES_PER_SECTOR = 11;
constexpr size_t BOOT_SECTORS_PER_CLUSTER = 13;
constexpr size_t BOOT_RESERVED_SECTORS = 14;
constexpr size_t BOOT_FAT_COUNT = 16;
constexpr size_t BOOT_ROOT_ENTRIES = 17;
constexpr size_t BOOT_TOTAL_SECTORS_16 = 19;
constexpr size_t BOOT_SECTORS_PER_FAT_16 = 22;  // 0 on FAT32
constexpr size_t BOOT_TOTAL_SECTORS_32 = 32;
// FAT12/16 extended fields.
constexpr size_t BOOT_FILE_SYSTEM_TYPE = 54;  // 8 bytes, "FAT12   " or "FAT16   " by convention
constexpr size_t BOOT_FILE_SYSTEM_TYPE_LENGTH = 8;
// FAT32 extended fields.
constexpr size_t BOOT32_SECTORS_PER_FAT = 36;
constexpr size_t BOOT32_EXTENDED_FLAGS = 40;
constexpr size_t BOOT32_ROOT_CLUSTER = 44;

constexpr uint16_t FAT32_NOT_MIRRORED = 0x0080;  // extended flags: only the active copy is current
constexpr uint16_t FAT32_ACTIVE_FAT_MASK = 0x000F;

constexpr uint8_t BOOT_SHORT_JUMP = 0xEB;
constexpr uint8_t BOOT_NEAR_JUMP = 0xE9;

// The probes look at the first 512 bytes; scanners read at least this much of sector 0.
constexpr size_t BOOT_SECTOR_PROBE_SIZE = 512;
constexpr size_t BOOT_BUFFER_SIZE = 2048;

constexpr uint32_t MAX_SECTORS_PER_CLUSTER = 128;

constexpr bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// The sector sizes a volume may have: 512, 1024, 2048 or 4096 bytes.
constexpr bool IsUsableSectorSize(uint32_t bytes) { return bytes >= 512 && bytes <= 4096 && IsPowerOfTwo(bytes); }

// A power of two up to 128 sectors.
constexpr bool IsUsableClusterSize(uint32_t sectorsPerCluster) {
  return IsPowerOfTwo(sectorsPerCluster) && sectorsPerCluster <= MAX_SECTORS_PER_CLUSTER;
}

// The boot sector's fields as stored; a field past the end of the bytes parsed reads 0.
struct BootSector {
  uint8_t jump = 0;
  uint16_t bytesPerSector = 0;
  uint8_t sectorsPerCluster = 0;
  uint16_t reservedSectors = 0;
  uint8_t fatCount = 0;
  uint16_t rootEntryCount = 0;
  uint16_t totalSectors16 = 0;
  uint16_t sectorsPerFat16 = 0;
  uint32_t totalSectors32 = 0;
  char fileSystemType[BOOT_FILE_SYSTEM_TYPE_LENGTH] = {};  // FAT12/16 only; not terminated
  uint32_t sectorsPerFat32 = 0;
  uint16_t extendedFlags = 0;
  uint32_t rootCluster = 0;

  // The 16-bit total, or the 32-bit one when the 16-bit field is 0 (FAT12/16).
  uint32_t TotalSectors() const { return totalSectors16 != 0 ? totalSectors16 : totalSectors32; }
  // True when the type text starts with the five characters given ("FAT12", "FAT16").
  bool TypeTextIs(const char* fiveCharacters) const;
};

BootSector ParseBootSector(std::span<const uint8_t> sector);

// True when sector holds a plausible FAT boot sector: a jump instruction (EBh or E9h), a
// usable sector size, sectors per cluster a power of two, reserved sectors and FAT count
// above 0. Needs the first 512 bytes of the sector.
bool LooksLikeFatBootSector(std::span<const uint8_t> sector);

// True when a plausible FAT boot sector has a 16-bit sectors-per-FAT field of 0.
bool IsFat32BootSector(std::span<const uint8_t> sector);
