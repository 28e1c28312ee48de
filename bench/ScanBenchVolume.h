#pragma once

#include <cstdint>
#include <optional>

#include "fixtures/FatImageBuilder.h"

// The FAT16 volume the scan benchmarks time: a fixed root of directoryCount directories,
// each holding kFilesPerDirectory deleted files that the scanner must list (E5h first
// byte, a free start cluster, a size above 0, a valid date and time). The same count
// always gives the same image.
class ScanBenchVolume {
 public:
  static constexpr uint32_t kFilesPerDirectory = 100;
  static constexpr uint32_t kMaxDirectories = 1000;

  // The image, or nullopt when directoryCount is 0, above kMaxDirectories, or does not fit.
  static std::optional<FatImageBuilder> Build(uint32_t directoryCount);
  // Records of a complete scan: the drive, every directory and file, "last D", "scan2 d".
  static int32_t ExpectedRecordCount(uint32_t directoryCount);
  // Deleted-file records of a complete scan.
  static int32_t ExpectedFileCount(uint32_t directoryCount);
};
