#pragma once

#include <cstdint>
#include <span>

#include "platform/Vwin32Device.h"

// The five sector operations of the VWIN32 interface. Drive numbers are 1-based (A: = 1)
// except for AbsRead, which takes 0-based numbers (A: = 0).

constexpr int LOCK_INVALID_HANDLE = 0x440D;  // LockVolume's answer when the handle is unusable
constexpr int LOCK_LEVEL_1 = 1;
constexpr int LOCK_PERMISSIONS = 3;
constexpr int DPB_SIZE = 61;
constexpr int DRIVE_ERROR_INVALID = 0x0F;  // LockVolume's answer for a drive number outside 1..26

// Fields of the drive parameter block that GetExtDpb fills in.
constexpr size_t DPB_BYTES_PER_SECTOR_OFFSET = 0x02;        // 16-bit
constexpr size_t DPB_SECTORS_PER_FAT_OFFSET = 0x0F;         // 16-bit, 0 on FAT32
constexpr size_t DPB_FAT32_SECTORS_PER_FAT_OFFSET = 0x2D;   // 32-bit

// 0 when the volume was locked, else the error code (440Dh for an invalid handle).
[[nodiscard]] int LockVolume(int drive, int lockLevel, int permissions, int fat32Form, HANDLE device);
// 0, or -1 on failure.
int UnlockVolume(int drive, int fat32Form, HANDLE device);
// Reads sectorCount sectors at firstSector into buffer: 0, or -1 on failure (also when the
// buffer cannot hold them).
[[nodiscard]] int AbsRead(int drive, uint32_t firstSector, uint16_t sectorCount, std::span<uint8_t> buffer,
            HANDLE device);
// The same read with a 1-based drive number.
[[nodiscard]] int ExtAbsRead(int drive, uint32_t firstSector, uint16_t sectorCount, std::span<uint8_t> buffer,
               HANDLE device);
// -1 when the drive holds no raw volume or sector 0 cannot be read; 0 when the boot
// sector's 16-bit sectors-per-FAT field is 0 (FAT32); 1 otherwise. Fills dpb (at most
// DPB_SIZE bytes are written) with the drive parameter block.
[[nodiscard]] int GetExtDpb(int drive, HANDLE device, std::span<uint8_t> dpb);
