// What one recover command keeps from file to file: the free runs of the FAT, the default
// names already passed, the destination held open. Counted in work done, at two sizes, so
// that growth shows rather than time.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "recovery/RecoverResult.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ScanFixture.h"
#include "volume/FatVolume.h"

namespace {

namespace fs = std::filesystem;
using Slot = FatImageBuilder::Slot;

// A FAT16 volume of 512-byte clusters with a directory "MANY" of deleted entries that all
// start at one cluster, sharedStart. Every other cluster is in use except lastFree, so the
// second cluster of each file lies behind the volume's end and round again, past nearly
// the whole volume.
struct CrowdedVolume {
  explicit CrowdedVolume(uint32_t files) : b(FatImageLayout::Fat16(40960, 1)) {
    // Up to four slots a file (long-name slots and the entry), 16 slots a cluster.
    const uint32_t directoryClusters = files / 4 + 2;
    many = b.MakeDirectory(b.Root(), "MANY", directoryClusters).value();
    sharedStart = many.cluster + directoryClusters + 10;
    lastFree = b.clusterLimit() - 1;
    for (uint32_t c = 2; c < b.clusterLimit(); ++c) {
      if (c != sharedStart && c != lastFree && b.Fat(c) == 0u) b.SetFat(c, 0xFFFF);
    }
    b.WriteClusterData(sharedStart, std::vector<uint8_t>(512, 'x'));
    b.WriteClusterData(lastFree, std::vector<uint8_t>(512, 'y'));
  }
  // A deleted entry with long-name slots in front, starting at sharedStart.
  void AddDeleted(uint32_t& slot, const std::string& longName, const std::string& name11, uint32_t size) {
    b.WriteDeletedEntry(many, slot, longName, name11, sharedStart, size);
  }

  FatImageBuilder b;
  FatImageBuilder::Directory many;
  uint32_t sharedStart = 0;
  uint32_t lastFree = 0;
};

// The volume scanned with D: as the destination; every deleted file recovered in one
// recover command's run of RecoverFile calls.
struct RecoverRun {
  RecoverRun(const CrowdedVolume& volume, const fs::path& out) : fixture(volume.b, 'C', {"D=" + out.string()}) {
    host.destination = "D:\\";
    scanner = fixture.ScanFat(&host);
  }
  std::vector<int> RecoverAll() {
    std::vector<int> codes;
    for (int32_t i = 0; i < scanner->entries->GetSize(); ++i) {
      if ((*scanner->entries)[i].kind == ENTRY_DELETED_FILE) codes.push_back(scanner->RecoverFile(i));
    }
    return codes;
  }

  TestScanHost host;
  ScanFixture fixture;
  std::unique_ptr<CFatVolume> scanner;
};

class CrowdedRecovery : public testing::TestWithParam<uint32_t> {};

// Each file's free-cluster search jumps over the used runs instead of stepping over every
// used cluster of the volume: the work is a few steps a file, at both sizes.
TEST_P(CrowdedRecovery, FreeSearchCostsTheSectorsTakenAndTheRunsPassed) {
  const uint32_t files = GetParam();
  CrowdedVolume volume(files);
  uint32_t slot = 2;
  for (uint32_t i = 0; i < files; ++i) {
    const std::string number = std::to_string(10000 + i).substr(1);
    volume.AddDeleted(slot, "Part " + number + ".bin", "PART" + number + "BIN", 1024);
  }
  TempDir out;
  RecoverRun run(volume, out.path());
  const std::vector<int> codes = run.RecoverAll();
  ASSERT_EQ(codes, std::vector<int>(files, RECOVER_OK));
  std::vector<uint8_t> expected(512, 'x');
  expected.insert(expected.end(), 512, 'y');
  EXPECT_EQ(ReadFileBytes(out / "Part 0000.bin"), expected);
  EXPECT_EQ(ReadFileBytes(out / ("Part " + std::to_string(10000 + files - 1).substr(1) + ".bin")), expected);

  const RecoverySession* session = run.scanner->CurrentRecoverySession();
  ASSERT_NE(session, nullptr);
  // Two sectors taken and at most two jumps (to the volume's end, then to lastFree) a file,
  // where a walk a cluster at a time costs some 40,000 steps a file.
  EXPECT_LE(session->freeSearchSteps, uint64_t{4} * files);
  ASSERT_TRUE(session->freeRuns.has_value());
  EXPECT_EQ(session->freeRuns->RunCount(), 2u);
}

// Files whose names cannot be file names all take default names with one extension: the
// search for each goes on where the one before ended, not from QDX_0001.
TEST_P(CrowdedRecovery, DefaultNameSearchGoesOnWhereItEnded) {
  const uint32_t files = GetParam();
  CrowdedVolume volume(files);
  uint32_t slot = 2;
  for (uint32_t i = 0; i < files; ++i) {
    const std::string number = std::to_string(10000 + i).substr(1);
    volume.AddDeleted(slot, "in/out " + number + ".txt", "INOUT" + number.substr(1) + "TXT", 700);
  }
  TempDir out;
  RecoverRun run(volume, out.path());
  const std::vector<int> codes = run.RecoverAll();
  ASSERT_EQ(codes.size(), files);
  for (size_t i = 0; i < codes.size(); ++i) ASSERT_EQ(codes[i], RECOVER_OK + RECOVER_DEFAULT_NAME) << "file " << i;
  EXPECT_TRUE(fs::exists(out / "QDX_0001.txt"));
  EXPECT_TRUE(fs::exists(out / ("QDX_" + std::to_string(10000 + files).substr(1) + ".txt")));
  EXPECT_FALSE(fs::exists(out / ("QDX_" + std::to_string(10000 + files + 1).substr(1) + ".txt")));

  const RecoverySession* session = run.scanner->CurrentRecoverySession();
  ASSERT_NE(session, nullptr);
  // The own name and its default-extension form, then one or two names a file; a search
  // from QDX_0001 each time costs files * files / 2.
  EXPECT_LE(session->namesProbed, uint64_t{8} * files);
}

INSTANTIATE_TEST_SUITE_P(Files, CrowdedRecovery, testing::Values(400u, 800u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                           return "Files" + std::to_string(info.param);
                         });

// The destination is opened once for the command: exchanged for a symbolic link to
// elsewhere in the middle of the run, it still takes every file, and nothing lands in the
// link's target.
TEST(RecoverSession, DestinationExchangedForALinkMidRunKeepsTakingTheFiles) {
  CrowdedVolume volume(20);
  uint32_t slot = 2;
  for (uint32_t i = 0; i < 20; ++i) {
    const std::string number = std::to_string(100 + i).substr(1);
    volume.AddDeleted(slot, "Note " + number + ".txt", "NOTE" + number + "  TXT", 600);
  }
  TempDir dir;
  const fs::path out = dir / "out";
  const fs::path elsewhere = dir / "elsewhere";
  fs::create_directory(out);
  fs::create_directory(elsewhere);
  RecoverRun run(volume, out);

  std::vector<int> codes;
  for (int32_t i = 0; i < run.scanner->entries->GetSize(); ++i) {
    if ((*run.scanner->entries)[i].kind != ENTRY_DELETED_FILE) continue;
    codes.push_back(run.scanner->RecoverFile(i));
    if (codes.size() == 5) {
      fs::rename(out, dir / "moved");
      fs::create_directory_symlink(elsewhere, out);
    }
  }
  EXPECT_EQ(codes, std::vector<int>(20, RECOVER_OK));
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "moved"), fs::directory_iterator()), 20);

  // The command's end lets the destination go; the next command opens it anew.
  run.scanner->EndRecoverCommand();
  EXPECT_EQ(run.scanner->CurrentRecoverySession(), nullptr);
}

}  // namespace
