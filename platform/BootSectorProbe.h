#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Offsets of the boot sector fields that the platform layer looks at.
constexpr size_t BOOT_JUMP_OFFSET = 0;
constexpr size_t BOOT_BYTES_PER_SECTOR_OFFSET = 11;
constexpr size_t BOOT_SECTORS_PER_CLUSTER_OFFSET = 13;
constexpr size_t BOOT_RESERVED_SECTORS_OFFSET = 14;
constexpr size_t BOOT_FAT_COUNT_OFFSET = 16;
constexpr size_t BOOT_SECTORS_PER_FAT_OFFSET = 22;
constexpr size_t BOOT_FAT32_SECTORS_PER_FAT_OFFSET = 36;
constexpr size_t BOOT_SECTOR_PROBE_SIZE = 512;

// True when sector holds a plausible FAT boot sector: a jump instruction (EBh or E9h),
// bytes per sector a power of two from 512 to 4096, sectors per cluster a power of two,
// reserved sectors and FAT count above 0. Needs the first 512 bytes of the sector.
bool LooksLikeFatBootSector(std::span<const uint8_t> sector);

// True when a plausible FAT boot sector has a 16-bit sectors-per-FAT field of 0.
bool IsFat32BootSector(std::span<const uint8_t> sector);
