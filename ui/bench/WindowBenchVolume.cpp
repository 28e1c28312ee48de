/*
 * Builds a FAT32 image full of deleted files for the benchmark. Build makes the small directories
 * and then LARGE, sizing each with ClustersFor and filling it with FillWithDeletedFiles. One
 * running file number passes through all of them, so no file name repeats on the volume. The first
 * step that fails ends the build without an image.
 */
#include "ui/bench/WindowBenchVolume.h"

#include <cstdio>
#include <string>

namespace {
constexpr uint32_t kTotalSectors = 70000;  // above the 65,525 clusters that make FAT32
constexpr uint32_t kDotEntries = 2;
constexpr uint32_t kFileSize = 100;
constexpr uint32_t kFirstFileCluster = 20000;  // far from the directories, never allocated
constexpr uint32_t kFileClusterSpread = 40000;

// The 11 name bytes of a deleted 8.3 name "?NNNNNNN.DAT".
std::string DeletedName(uint32_t number) {
  // One letter, seven digits and "DAT" make 11 characters, plus the terminator: number 42 gives
  // "F0000042DAT" before the mark replaces the F.
  char name[12];
  std::snprintf(name, sizeof name, "F%07uDAT", number);
  std::string name11(name, 11);
  name11[0] = static_cast<char>(FatImageBuilder::kDeletedMark);
  return name11;
}

bool FillWithDeletedFiles(FatImageBuilder& image, FatImageBuilder::Directory dir, uint32_t count,
                          uint32_t& number) {
  for (uint32_t k = 0; k < count; ++k, ++number) {
    // Start clusters run from 20,000 to 59,999 and then repeat: number 45,000 gets 20,000 + 5,000
    // = 25,000.
    const uint32_t cluster = kFirstFileCluster + number % kFileClusterSpread;
    const FatImageBuilder::Slot entry =
        FatImageBuilder::ShortEntry(DeletedName(number), FatImageBuilder::kAttrArchive, cluster, kFileSize);
    if (!image.WriteSlot(dir, kDotEntries + k, entry)) return false;
  }
  return true;
}

uint32_t ClustersFor(const FatImageBuilder& image, uint32_t entries) {
  // The extra slot leaves room for an end mark: 100 files need 103 slots, or 3,296 bytes at 32
  // bytes each.
  const uint32_t bytes = (entries + kDotEntries + 1) * static_cast<uint32_t>(FatImageBuilder::kSlotSize);
  return (bytes + image.bytesPerCluster() - 1) / image.bytesPerCluster();
}
}  // namespace

std::optional<FatImageBuilder> WindowBenchVolume::Build() {
  FatImageBuilder image(FatImageLayout::Fat32(kTotalSectors));
  if (!image.valid()) return std::nullopt;
  uint32_t number = 0;
  for (uint32_t d = 0; d < kDirectories; ++d) {
    char name[9];
    std::snprintf(name, sizeof name, "D%07u", d);
    const auto dir = image.MakeDirectory(image.Root(), name, ClustersFor(image, kFilesPerDirectory));
    if (!dir || !FillWithDeletedFiles(image, *dir, kFilesPerDirectory, number)) return std::nullopt;
  }
  const auto large = image.MakeDirectory(image.Root(), "LARGE", ClustersFor(image, kLargeDirectoryFiles));
  if (!large || !FillWithDeletedFiles(image, *large, kLargeDirectoryFiles, number)) return std::nullopt;
  return image;
}
