/*
 * Judges from field values alone whether a sector can start a FAT volume. The FAT32 test runs the
 * general one first, so a span under 512 bytes is refused before its own field is read.
 */
#include "platform/BootSectorProbe.h"

#include <bit>

#include "platform/LittleEndian.h"

namespace {

constexpr uint8_t kShortJump = 0xEB;
constexpr uint8_t kNearJump = 0xE9;
constexpr uint16_t kMinBytesPerSector = 512;
constexpr uint16_t kMaxBytesPerSector = 4096;

}  // namespace

bool LooksLikeFatBootSector(std::span<const uint8_t> sector) {
  if (sector.size() < BOOT_SECTOR_PROBE_SIZE) return false;
  const uint8_t jump = le8(sector, BOOT_JUMP_OFFSET);
  if (jump != kShortJump && jump != kNearJump) return false;
  const uint16_t bytesPerSector = le16(sector, BOOT_BYTES_PER_SECTOR_OFFSET);
  if (bytesPerSector < kMinBytesPerSector || bytesPerSector > kMaxBytesPerSector ||
      !std::has_single_bit(bytesPerSector)) {
    return false;
  }
  // A value of 0 has no bit set, so it is refused here too; 1, 2, 4 and so on up to 128 pass.
  if (!std::has_single_bit(le8(sector, BOOT_SECTORS_PER_CLUSTER_OFFSET))) return false;
  if (le16(sector, BOOT_RESERVED_SECTORS_OFFSET) == 0) return false;
  return le8(sector, BOOT_FAT_COUNT_OFFSET) != 0;
}

bool IsFat32BootSector(std::span<const uint8_t> sector) {
  return LooksLikeFatBootSector(sector) && le16(sector, BOOT_SECTORS_PER_FAT_OFFSET) == 0;
}
