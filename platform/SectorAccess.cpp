#include "platform/SectorAccess.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "format/BootSector.h"
#include "platform/DriveLetter.h"

namespace {

constexpr int kFailure = -1;
constexpr int kFat32Volume = 0;
constexpr int kFat16Volume = 1;

// 'A' for 1 (or for 0 when zeroBased), nothing for numbers outside the 26 letters.
std::optional<char> LetterOf(int drive, bool zeroBased) {
  const int index = zeroBased ? drive : drive - 1;
  if (index < 0) return std::nullopt;
  return DriveLetterAt(static_cast<size_t>(index));
}

int Read(std::optional<char> letter, uint32_t firstSector, uint16_t sectorCount,
         std::span<uint8_t> buffer, HANDLE device) {
  if (device == nullptr || !letter) return kFailure;
  return device->ReadSectors(*letter, firstSector, sectorCount, buffer) ? 0 : kFailure;
}

// Little-endian stores that drop whatever does not fit in out.
void Store16(std::span<uint8_t> out, size_t offset, uint16_t value) {
  for (size_t i = 0; i < sizeof(value) && offset + i < out.size(); ++i) {
    out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

void Store32(std::span<uint8_t> out, size_t offset, uint32_t value) {
  for (size_t i = 0; i < sizeof(value) && offset + i < out.size(); ++i) {
    out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

int LockVolume(int drive, int /*lockLevel*/, int /*permissions*/, int /*fat32Form*/,
               HANDLE device) {
  if (device == nullptr) return LOCK_INVALID_HANDLE;
  const auto letter = LetterOf(drive, false);
  if (!letter) return DRIVE_ERROR_INVALID;
  return device->Lock(*letter);
}

int UnlockVolume(int drive, int /*fat32Form*/, HANDLE device) {
  const auto letter = LetterOf(drive, false);
  if (device == nullptr || !letter) return kFailure;
  return device->Unlock(*letter) == 0 ? 0 : kFailure;
}

int AbsRead(int drive, uint32_t firstSector, uint16_t sectorCount, std::span<uint8_t> buffer,
            HANDLE device) {
  return Read(LetterOf(drive, true), firstSector, sectorCount, buffer, device);
}

int ExtAbsRead(int drive, uint32_t firstSector, uint16_t sectorCount, std::span<uint8_t> buffer,
               HANDLE device) {
  return Read(LetterOf(drive, false), firstSector, sectorCount, buffer, device);
}

int GetExtDpb(int drive, HANDLE device, std::span<uint8_t> dpb) {
  const auto letter = LetterOf(drive, false);
  if (device == nullptr || !letter) return kFailure;
  const uint32_t sectorSize = device->SectorSize(*letter);
  if (sectorSize == 0) return kFailure;
  std::vector<uint8_t> boot(sectorSize);
  if (!device->ReadSectors(*letter, 0, 1, boot)) return kFailure;

  const auto out = dpb.first(std::min(dpb.size(), static_cast<size_t>(DPB_SIZE)));
  std::fill(out.begin(), out.end(), uint8_t{0});
  const BootSector fields = ParseBootSector(boot);
  Store16(out, DPB_BYTES_PER_SECTOR_OFFSET, fields.bytesPerSector);
  Store16(out, DPB_SECTORS_PER_FAT_OFFSET, fields.sectorsPerFat16);
  Store32(out, DPB_FAT32_SECTORS_PER_FAT_OFFSET, fields.sectorsPerFat32);
  return fields.sectorsPerFat16 == 0 ? kFat32Volume : kFat16Volume;
}
