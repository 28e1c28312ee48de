#pragma once

#include <cstdint>
#include <string>

// Drive queries over the installed drive table, shaped like the Win32 calls they stand for.

constexpr unsigned DRIVE_UNKNOWN = 0;
constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
constexpr unsigned DRIVE_REMOVABLE = 2;
constexpr unsigned DRIVE_FIXED = 3;
constexpr unsigned DRIVE_REMOTE = 4;

// Bit 0 = A: ... bit 25 = Z: for every letter in the drive table.
uint32_t GetLogicalDrives();
// Type of the drive named by a root path such as "A:\" (only the letter is looked at).
unsigned GetDriveTypeA(const char* rootPath);
// The file system name of the drive of rootPath ("FAT" for a FAT12/16 boot sector, "FAT32"
// for FAT32 on raw volumes; the host file system's type for host directories). False when
// the drive has none; nameBuffer then holds "". The name is cut to fit nameSize bytes.
bool GetVolumeInformationA(const char* rootPath, char* nameBuffer, uint32_t nameSize);
