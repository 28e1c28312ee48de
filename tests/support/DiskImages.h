#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"

// Disk images for the platform tests: partition tables crafted byte by byte around real
// FAT volumes (RealImage), put together with the host file helpers.

constexpr uint64_t kSectorBytes = 512;

// Puts bytes into an in-memory image at offset, growing it as needed.
void PutBytes(std::vector<uint8_t>& image, uint64_t offset, std::span<const uint8_t> bytes);

struct MbrEntry {
  uint8_t type = 0;
  uint32_t firstSector = 0;
  uint32_t sectorCount = 0;
  uint8_t status = 0;
};
// A master or extended boot record: up to four entries and the 55AAh signature.
std::array<uint8_t, kSectorBytes> BootRecord(const std::vector<MbrEntry>& entries);
// A small FAT boot sector that passes the plausibility test (jump, geometry, 55AAh).
std::array<uint8_t, kSectorBytes> CraftedFatBootSector(uint16_t bytesPerSector,
                                                       uint16_t sectorsPerFat,
                                                       uint32_t fat32SectorsPerFat);

using Guid = std::array<uint8_t, 16>;
extern const Guid kBasicDataGuid;   // EBD0A0A2-B9E5-4433-87C0-68B6B72699C7
extern const Guid kLinuxDataGuid;   // 0FC63DAF-8483-4772-8E79-3D69D8477DE4
struct GptEntry {
  Guid type{};
  uint64_t firstLba = 0;
  uint64_t lastLba = 0;
};
constexpr uint32_t kGptEntryCount = 128;
constexpr uint32_t kGptEntryBytes = 128;
// Protective MBR, the GPT header at LBA 1 and its entry array at LBA 2, with both CRCs,
// for a disk of diskSectors sectors of sectorSize bytes.
void PutGpt(std::vector<uint8_t>& image, uint32_t sectorSize, uint64_t diskSectors,
            const std::vector<GptEntry>& entries);

// The partitioned disk of the tests, 20 MiB of 512-byte sectors:
//   1  FAT16 (06h)        10 MiB, mkfs.fat
//   2  FAT16 LBA (0Eh)     4 MiB, mkfs.fat (formatted FAT12, as mkfs.fat picks for that size)
//   3  Linux (83h)         1 MiB of seeded bytes
//   4  extended (0Fh) holding
//   5    FAT12 (01h)       1.44 MB, mkfs.fat
//   6    Linux (83h)       1 MiB of seeded bytes
struct DiskPartition {
  int number;
  uint8_t type;
  uint64_t firstSector;
  uint64_t sectorCount;
  FatType fileSystem;
};
extern const std::vector<DiskPartition> kTestDiskFatPartitions;  // 1, 2 and 5
// Builds that disk; scratch is a directory for the volumes made on the side.
void MakePartitionedDisk(const std::filesystem::path& disk, const std::filesystem::path& scratch);
