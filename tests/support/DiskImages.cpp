/*
 * Builds partition tables and boot sectors for tests, in memory and as a disk file. Store lays
 * down the multi-byte numbers in little-endian order, and BootRecord serves the master record, the
 * extended records and the protective record of a GPT disk alike. MakePartitionedDisk writes the
 * tables first, then formats the FAT partitions as separate volumes and copies each to its place.
 */
#include "tests/support/DiskImages.h"

#include <algorithm>

#include "fixtures/SeededContent.h"
#include "platform/Crc32.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"

namespace {

// Writes the low width bytes, lowest first: 0x0200 in two bytes becomes 00 02. Higher bytes are
// dropped. The caller makes sure the field fits, and width may be at most 8.
void Store(std::span<uint8_t> out, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The image grows when needed, with zeros in any gap, and never shrinks.
void PutBytes(std::vector<uint8_t>& image, uint64_t offset, std::span<const uint8_t> bytes) {
  const size_t end = static_cast<size_t>(offset) + bytes.size();
  if (image.size() < end) image.resize(end);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::array<uint8_t, kSectorBytes> BootRecord(const std::vector<MbrEntry>& entries) {
  std::array<uint8_t, kSectorBytes> record{};
  // A record has four slots, 16 bytes apart from byte 446; entries beyond the fourth are ignored.
  for (size_t i = 0; i < entries.size() && i < 4; ++i) {
    const size_t at = 446 + i * 16;
    record[at] = entries[i].status;
    record[at + 4] = entries[i].type;
    Store(record, at + 8, entries[i].firstSector, 4);
    Store(record, at + 12, entries[i].sectorCount, 4);
  }
  record[510] = 0x55;
  record[511] = 0xAA;
  return record;
}

std::array<uint8_t, kSectorBytes> CraftedFatBootSector(uint16_t bytesPerSector,
                                                       uint16_t sectorsPerFat,
                                                       uint32_t fat32SectorsPerFat) {
  std::array<uint8_t, kSectorBytes> boot{};
  const uint8_t jump[] = {0xEB, 0x3C, 0x90, 'M', 'S', 'W', 'I', 'N', '4', '.', '1'};
  std::copy(std::begin(jump), std::end(jump), boot.begin());
  Store(boot, 11, bytesPerSector, 2);
  boot[13] = 1;              // sectors per cluster
  Store(boot, 14, 1, 2);     // reserved sectors
  boot[16] = 2;              // FAT count
  // A root entry count of 0 together with a 16-bit FAT size of 0 is how FAT32 is recognised.
  Store(boot, 17, sectorsPerFat != 0 ? 224 : 0, 2);
  Store(boot, 19, 2880, 2);  // total sectors
  boot[21] = 0xF0;           // media
  Store(boot, 22, sectorsPerFat, 2);
  Store(boot, 36, fat32SectorsPerFat, 4);
  boot[510] = 0x55;
  boot[511] = 0xAA;
  return boot;
}

const Guid kBasicDataGuid = {0xA2, 0xA0, 0xD0, 0xEB, 0xE5, 0xB9, 0x33, 0x44,
                             0x87, 0xC0, 0x68, 0xB6, 0xB7, 0x26, 0x99, 0xC7};
const Guid kLinuxDataGuid = {0xAF, 0x3D, 0xC6, 0x0F, 0x83, 0x84, 0x72, 0x47,
                             0x8E, 0x79, 0x3D, 0x69, 0xD8, 0x47, 0x7D, 0xE4};

void PutGpt(std::vector<uint8_t>& image, uint32_t sectorSize, uint64_t diskSectors,
            const std::vector<GptEntry>& entries) {
  // The protective entry starts at sector 1 and covers the rest of the disk, capped at what 32
  // bits can hold.
  const uint32_t protectiveCount =
      diskSectors - 1 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(diskSectors - 1);
  PutBytes(image, 0, BootRecord({{0xEE, 1, protectiveCount}}));

  // The array is sized for kGptEntryCount, so entries may hold at most that many.
  std::vector<uint8_t> array(size_t{kGptEntryCount} * kGptEntryBytes);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = i * kGptEntryBytes;
    std::copy(entries[i].type.begin(), entries[i].type.end(), array.begin() + static_cast<std::ptrdiff_t>(at));
    array[at + 16] = static_cast<uint8_t>(i + 1);  // unique id, only needs to differ
    Store(array, at + 32, entries[i].firstLba, 8);
    Store(array, at + 40, entries[i].lastLba, 8);
  }
  const uint64_t arraySectors = (array.size() + sectorSize - 1) / sectorSize;

  std::vector<uint8_t> header(sectorSize);
  const char signature[] = "EFI PART";
  std::copy(signature, signature + 8, header.begin());
  Store(header, 8, 0x00010000, 4);  // revision 1.0
  Store(header, 12, 92, 4);
  Store(header, 24, 1, 8);
  Store(header, 32, diskSectors - 1, 8);
  // Usable sectors begin behind the header and array and end before the room for their backups.
  // With 32 array sectors that is 34 to diskSectors - 34. Only the primary copies are written.
  Store(header, 40, 2 + arraySectors, 8);
  Store(header, 48, diskSectors - 2 - arraySectors, 8);
  header[56] = 0x5A;  // disk GUID, only needs to be there
  Store(header, 72, 2, 8);
  Store(header, 80, kGptEntryCount, 4);
  Store(header, 84, kGptEntryBytes, 4);
  Store(header, 88, Crc32(array), 4);
  // The header's checksum must come last: it covers the first 92 bytes, including the array's
  // checksum, with its own field still zero.
  Store(header, 16, Crc32(std::span<const uint8_t>(header).first(92)), 4);

  PutBytes(image, sectorSize, header);
  PutBytes(image, uint64_t{2} * sectorSize, array);
}

// First sectors count from the start of the disk and must agree with the records written below:
// partition 5 is at 32768 + 2048 = 34816.
const std::vector<DiskPartition> kTestDiskFatPartitions = {
    {1, 0x06, 2048, 20480, FatType::kFat16},
    {2, 0x0E, 22528, 8192, FatType::kFat12},
    {5, 0x01, 34816, 2880, FatType::kFat12},
};

void MakePartitionedDisk(const std::filesystem::path& disk, const std::filesystem::path& scratch) {
  constexpr uint32_t kExtendedStart = 32768;
  constexpr uint32_t kSecondRecord = 36864;
  WriteFileBytes(disk, {});
  std::filesystem::resize_file(disk, 40960 * kSectorBytes);
  WriteFileAt(disk, 0,
              BootRecord({{0x06, 2048, 20480, 0x80}, {0x0E, 22528, 8192}, {0x83, 30720, 2048},
                          {0x0F, kExtendedStart, 8192}}));
  // In an extended record the partition's start counts from that record, but the link to the next
  // record counts from the start of the extended partition: 36864 - 32768 = 4096.
  WriteFileAt(disk, uint64_t{kExtendedStart} * kSectorBytes,
              BootRecord({{0x01, 2048, 2880}, {0x05, kSecondRecord - kExtendedStart, 4096}}));
  WriteFileAt(disk, uint64_t{kSecondRecord} * kSectorBytes, BootRecord({{0x83, 2048, 2048}}));
  WriteFileAt(disk, 30720 * kSectorBytes, SeededContent(2048 * kSectorBytes, 83));
  WriteFileAt(disk, 38912 * kSectorBytes, SeededContent(2048 * kSectorBytes, 84));

  for (const DiskPartition& partition : kTestDiskFatPartitions) {
    const RealImage volume((scratch / ("partition" + std::to_string(partition.number) + ".img")).string());
    // The -h option stores the partition's first sector as the hidden sector count, as a volume
    // inside a disk has it.
    Require(volume.Format(partition.fileSystem, partition.sectorCount * kSectorBytes,
                          {"-h", std::to_string(partition.firstSector)}));
    WriteFileAt(disk, partition.firstSector * kSectorBytes, ReadFileBytes(volume.path()));
  }
}
