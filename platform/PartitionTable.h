#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

// What byte 0 of an image or device holds.
enum class PartitionScheme {
  kNone,        // neither a FAT boot sector nor a partition table
  kBareVolume,  // a FAT boot sector: the whole image is one volume
  kMbr,         // an MBR partition table (with extended partitions)
  kGpt,         // a GUID partition table behind a protective MBR
};

// Where one FAT volume lies inside an image, in bytes.
struct PartitionExtent {
  uint64_t offset = 0;
  uint64_t length = 0;
  int number = 0;  // MBR: 1-4 primary, 5 on logical; GPT: entry index + 1; bare volume: 0
};

struct PartitionLayout {
  PartitionScheme scheme = PartitionScheme::kNone;
  // The FAT volumes found, in table order (primary partitions before logical ones).
  // A bare volume gives one extent over the whole image; kNone gives none.
  std::vector<PartitionExtent> fatVolumes;
};

// Fills out with the image's bytes at a byte offset; false when it cannot fill all of out.
using ImageReader = std::function<bool(uint64_t offset, std::span<uint8_t> out)>;

constexpr uint32_t MBR_SECTOR_SIZE = 512;
constexpr int MAX_LOGICAL_PARTITIONS = 128;

// Reads the partition table of an image of imageSize bytes through read. mbrSectorSize is
// the unit of MBR addresses (512 for image files, the logical sector size of a device);
// GPT is looked for with that sector size first, then with the other of 512 and 4096.
// Every extent is checked against imageSize: one that starts past the end is dropped, one
// that runs past it is cut at the end. The extended-partition chain is followed at most
// MAX_LOGICAL_PARTITIONS links and never visits a boot record twice.
PartitionLayout ReadPartitionTable(uint64_t imageSize, uint32_t mbrSectorSize,
                                   const ImageReader& read);
// The same over an image held in memory.
PartitionLayout ReadPartitionTable(std::span<const uint8_t> image,
                                   uint32_t mbrSectorSize = MBR_SECTOR_SIZE);

// True for the MBR partition types that hold FAT: 01h, 04h, 06h, 0Bh, 0Ch, 0Eh and their
// hidden forms 11h, 14h, 16h, 1Bh, 1Ch, 1Eh.
bool IsFatPartitionType(uint8_t type);
// True for the MBR types of an extended partition: 05h, 0Fh, 85h.
bool IsExtendedPartitionType(uint8_t type);
