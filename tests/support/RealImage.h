#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"

// What a tool run gave back.
struct ToolResult {
  int exitCode = -1;  // -1 when it could not be started or did not exit normally
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH, then /usr/sbin and /sbin) with the arguments, no shell, stdout and stderr captured.
// The child gets LC_ALL=C.UTF-8 (names in UTF-8), MTOOLS_SKIP_CHECK=1, MTOOLS_NO_VFAT=0 and
// a fixed SOURCE_DATE_EPOCH (2024-05-17 12:34:56 UTC), so mtools writes reproducible entries.
ToolResult RunTool(const std::vector<std::string>& argv);
// RunTool that must exit with 0; the failure names the command and its stderr.
testing::AssertionResult ToolSucceeds(const std::vector<std::string>& argv, std::string* out = nullptr);

// For images made outside a test body (a fixture shared by a program's tests), where an
// assertion cannot stop the construction: throws std::runtime_error with the failure's text.
void Require(const testing::AssertionResult& result);

// A real volume image made and changed by Debian's mkfs.fat and mtools. Targets are mtools
// paths such as "::/DIR/NAME.TXT".
class RealImage {
 public:
  explicit RealImage(std::string path) : path_(std::move(path)) {}
  const std::string& path() const { return path_; }

  // Creates the image file of sizeBytes and formats it: volume id 5A1E0001, label
  // "SALVEXA", no time-based values.
  testing::AssertionResult Format(FatType type, uint64_t sizeBytes,
                                  const std::vector<std::string>& extraMkfsArgs = {}) const;
  testing::AssertionResult CopyIn(const std::string& hostFile, const std::string& target) const;
  testing::AssertionResult MakeDir(const std::string& target) const;
  testing::AssertionResult Delete(const std::string& target) const;      // mdel
  testing::AssertionResult DeleteTree(const std::string& target) const;  // mdeltree
  // The contents of a file in the image (mtype).
  testing::AssertionResult ReadFile(const std::string& target, std::vector<uint8_t>* contents) const;
  // The mdir listing of a directory.
  testing::AssertionResult List(const std::string& target, std::string* listing) const;
  // fsck.fat -n finds nothing to repair: exit 0 and no report beyond the summary line.
  // The warning about a FAT32 volume with fewer than 65525 clusters is not a fault.
  testing::AssertionResult CheckedClean() const;
  // Sets a FAT32 image's FSInfo next-free hint, where mtools allocates from: so that a later
  // file lands inside the clusters of a deleted one.
  void SetNextFreeHint(uint32_t cluster) const;

 private:
  std::string path_;
};
