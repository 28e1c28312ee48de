#pragma once

#include <cstdint>
#include <optional>

#include "fixtures/FatImageBuilder.h"

// The FAT32 volume the window benchmark scans: kDirectories root directories of
// kFilesPerDirectory deleted files each (100,000 files), and one more root directory
// holding kLargeDirectoryFiles deleted files for the list fill. Entries are written slot
// by slot, so the image stays small and builds in moments. The same build always gives
// the same image.
class WindowBenchVolume {
 public:
  static constexpr uint32_t kDirectories = 1000;
  static constexpr uint32_t kFilesPerDirectory = 100;
  static constexpr uint32_t kLargeDirectoryFiles = 5000;

  static std::optional<FatImageBuilder> Build();
};
