/*
 * Builds a reproducible FAT16 image for timing scans and gives the record counts a complete scan
 * of it should yield. Build makes all the directories first, so that the clusters behind the last
 * one form the range from which start clusters are drawn. It then writes each file only as a
 * deleted directory slot, with no file data behind it. Mix derives every field from the file's
 * running number, so no random state carries over between calls.
 */
#include "bench/ScanBenchVolume.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace {
// 64 MiB of 512-byte sectors in 4 KiB clusters: about 16,000 clusters, well inside FAT16,
// and one cluster holds the 102 slots of a directory ("." and ".." and its files).
constexpr uint32_t kTotalSectors = 131072;
constexpr uint8_t kSectorsPerCluster = 8;
// A FAT16 root has a fixed size, so this must stay above kMaxDirectories (1000), as every
// directory takes a root slot.
constexpr uint16_t kRootEntryCount = 1024;
constexpr uint32_t kFirstFileSlot = 2;  // behind "." and ".."
constexpr uint32_t kMaxFileSize = 256 * 1024;
constexpr uint16_t kFirstYear = 1995;
constexpr uint16_t kYearSpan = 30;
constexpr const char* kExtensions[] = {"TXT", "DOC", "JPG", "XLS", "PDF", "ZIP", "MP3", "BMP"};

// splitmix64: reproducible per-file values without a shared generator state.
uint64_t Mix(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// Packs year since 1980, month and day as 7, 4 and 5 bits. Years run from 1995 to 2024, and days
// stop at 28 so that the date exists in every month.
uint16_t DosDate(uint64_t bits) {
  const auto year = static_cast<uint16_t>(kFirstYear + bits % kYearSpan - 1980);
  const auto month = static_cast<uint16_t>(1 + (bits >> 8) % 12);
  const auto day = static_cast<uint16_t>(1 + (bits >> 16) % 28);
  return static_cast<uint16_t>((year << 9) | (month << 5) | day);
}

uint16_t DosTime(uint64_t bits) {
  const auto hours = static_cast<uint16_t>(bits % 24);
  const auto minutes = static_cast<uint16_t>((bits >> 8) % 60);
  // DOS stores seconds in steps of two, so 0 to 29 stands for 0 to 58 seconds.
  const auto halfSeconds = static_cast<uint16_t>((bits >> 16) % 30);
  return static_cast<uint16_t>((hours << 11) | (minutes << 5) | halfSeconds);
}
}  // namespace

std::optional<FatImageBuilder> ScanBenchVolume::Build(uint32_t directoryCount) {
  if (directoryCount == 0 || directoryCount > kMaxDirectories) return std::nullopt;
  FatImageLayout layout = FatImageLayout::Fat16(kTotalSectors, kSectorsPerCluster);
  layout.rootEntryCount = kRootEntryCount;
  layout.label = "SCANBENCH";
  FatImageBuilder image(layout);
  if (!image.valid()) return std::nullopt;

  std::vector<FatImageBuilder::Directory> directories;
  directories.reserve(directoryCount);
  char name[32];
  for (uint32_t d = 0; d < directoryCount; ++d) {
    std::snprintf(name, sizeof name, "DIR%05u", d);
    const auto directory = image.MakeDirectory(image.Root(), name);
    if (!directory) return std::nullopt;
    directories.push_back(*directory);
  }

  // The directories take the first clusters; every later one is free, so each file can
  // start anywhere behind them.
  const uint32_t firstFree = directories.back().cluster + 1;
  // Also keeps freeCount above 0, which the modulo below divides by.
  if (firstFree >= image.clusterLimit()) return std::nullopt;
  const uint32_t freeCount = image.clusterLimit() - firstFree;
  for (uint32_t d = 0; d < directoryCount; ++d) {
    for (uint32_t f = 0; f < kFilesPerDirectory; ++f) {
      const uint64_t bits = Mix(uint64_t{d} * kFilesPerDirectory + f);
      const char* extension = kExtensions[bits % std::size(kExtensions)];
      // Eight name characters and three extension characters without a dot, as a directory slot
      // stores them: file 7 may become FILE0007TXT, whose first byte is then overwritten.
      std::snprintf(name, sizeof name, "FILE%04u%s", f, extension);
      std::string name11(name);
      name11[0] = static_cast<char>(FatImageBuilder::kDeletedMark);
      const auto startCluster = static_cast<uint32_t>(firstFree + (bits >> 8) % freeCount);
      const auto size = static_cast<uint32_t>(1 + (bits >> 24) % kMaxFileSize);
      // A second mix keeps the date and time independent of the bits that chose the cluster and
      // size.
      const uint64_t stamp = Mix(bits);
      const auto slot = FatImageBuilder::ShortEntry(name11, FatImageBuilder::kAttrArchive, startCluster, size,
                                                    DosDate(stamp), DosTime(stamp >> 32));
      if (!image.WriteSlot(directories[d], kFirstFileSlot + f, slot)) return std::nullopt;
    }
  }
  return image;
}

int32_t ScanBenchVolume::ExpectedRecordCount(uint32_t directoryCount) {
  // With 100 directories this is 100 * 101 + 3 = 10,103.
  return static_cast<int32_t>(directoryCount * (kFilesPerDirectory + 1) + 3);
}

int32_t ScanBenchVolume::ExpectedFileCount(uint32_t directoryCount) {
  return static_cast<int32_t>(directoryCount * kFilesPerDirectory);
}
