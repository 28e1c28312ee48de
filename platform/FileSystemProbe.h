#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What libblkid finds in a byte range of an image or device: only ever read.
struct FileSystemIdentity {
  std::string type;     // libblkid's name: "vfat", "ext4", "ntfs", "exfat"...; "" when unknown
  std::string version;  // "FAT12", "FAT16", "FAT32" for vfat
  std::string label;
  std::string uuid;     // the volume id, "1234-ABCD" for FAT

  bool IsFat() const { return type == "vfat" || type == "msdos"; }
  bool IsExFat() const { return type == "exfat"; }
  // "FAT16", "exFAT", "ext4", "swap"..., or "unknown data" when nothing was identified.
  std::string Describe() const;
};

// One entry of a partition table.
struct PartitionEntry {
  int number = 0;          // 1-4 primary and 5 on logical (MBR); entry index + 1 (GPT)
  uint64_t offset = 0;     // bytes
  uint64_t length = 0;     // bytes
  std::string typeText;    // "0x0c" (MBR) or the type GUID (GPT)
  bool extended = false;   // an MBR extended partition: holds the logical ones
};

struct PartitionListing {
  std::string scheme;  // "dos" (MBR), "gpt", or "" when there is no partition table
  std::vector<PartitionEntry> partitions;
};

// Identifies the file system in [offset, offset + length) of path; nullopt when path
// cannot be opened for reading.
std::optional<FileSystemIdentity> IdentifyFileSystem(const std::string& path, uint64_t offset, uint64_t length);
// The partition table of path; an empty listing when it has none or cannot be read.
PartitionListing ListPartitions(const std::string& path);
