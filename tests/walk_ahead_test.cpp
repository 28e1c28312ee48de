// Directories walked ahead on worker threads give the scan a walk on its own would give:
// the same records byte for byte, the same counts of what was not listed and the same
// progress calls, on real volumes and on crafted ones whose directories claim the same
// cluster or spend the cluster budget, where a walk made ahead no longer holds when the
// scan comes to it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"

namespace {

using Slot = FatImageBuilder::Slot;

class WalkThreadsHost : public TestScanHost {
 public:
  unsigned Threads() const override { return walkThreads + 1; }
  unsigned walkThreads = 0;
};

struct Scanned {
  std::vector<DeletedEntry> records;
  int32_t recordCount = 0;
  NotListedCounts notListed;
  std::vector<std::string> progressLog;
};

Scanned Scan(ScanFixture& fixture, bool fat32, unsigned walkThreads) {
  WalkThreadsHost host;
  host.walkThreads = walkThreads;
  Scanned scanned;
  auto keep = [&](const FatScannerCore& scanner) {
    for (const DeletedEntry& record : scanner.entries->Records()) scanned.records.push_back(record);
    scanned.recordCount = scanner.recordCount;
    scanned.notListed = scanner.notListed;
  };
  if (fat32) {
    keep(*fixture.ScanFat32(&host));
  } else {
    keep(*fixture.ScanFat(&host));
  }
  scanned.progressLog = host.progressLog;
  return scanned;
}

bool Named(const Scanned& scanned, const std::string& name) {
  for (const DeletedEntry& record : scanned.records) {
    if (name == record.name) return true;
  }
  return false;
}

// The scan on its own and with 1, 3 and 7 walk threads, compared field for field.
void ExpectSameWithAnyWalkThreads(ScanFixture& fixture, bool fat32, const Scanned& alone) {
  ASSERT_GT(alone.records.size(), 2u);
  for (const unsigned threads : {1u, 3u, 7u}) {
    SCOPED_TRACE("walk threads: " + std::to_string(threads));
    const Scanned ahead = Scan(fixture, fat32, threads);
    EXPECT_EQ(ahead.recordCount, alone.recordCount);
    EXPECT_EQ(ahead.notListed.startClusterInUse, alone.notListed.startClusterInUse);
    EXPECT_EQ(ahead.notListed.judgedGarbage, alone.notListed.judgedGarbage);
    EXPECT_EQ(ahead.notListed.unreadableDirectories, alone.notListed.unreadableDirectories);
    EXPECT_EQ(ahead.progressLog, alone.progressLog);
    ASSERT_EQ(ahead.records.size(), alone.records.size());
    for (size_t i = 0; i < alone.records.size(); ++i) {
      EXPECT_EQ(std::memcmp(&ahead.records[i], &alone.records[i], sizeof(DeletedEntry)), 0)
          << "record " << i << ": " << ahead.records[i].name << " / " << alone.records[i].name;
    }
  }
}

// Two directories of the root, each with a subdirectory holding a deleted directory whose
// first cluster is the same free cluster: the first in pre-order takes it.
TEST(WalkAhead, ADeletedDirectoryClaimedInTwoSubtreesIsListedOnceAsAloneWouldList) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto left = b.MakeDirectory(b.Root(), "LEFT");
  const auto right = b.MakeDirectory(b.Root(), "RIGHT");
  ASSERT_TRUE(left && right);
  const auto leftInner = b.MakeDirectory(*left, "INNER");
  const auto rightInner = b.MakeDirectory(*right, "INNER");
  ASSERT_TRUE(leftInner && rightInner);
  const auto gone = b.MakeDirectory(*leftInner, "FIRST");
  ASSERT_TRUE(gone);
  ASSERT_TRUE(b.AddFile(*gone, "A.TXT", "kept in the shared cluster"));
  ASSERT_TRUE(b.DeleteTree(*leftInner, gone->slotIndex));
  ASSERT_TRUE(b.WriteSlot(*rightInner, 2, FatImageBuilder::DeletedShortEntry("SECOND     ", FatImageBuilder::kAttrDirectory, gone->cluster, 0)));
  ASSERT_TRUE(b.WriteSlot(*rightInner, 3, FatImageBuilder::DeletedShortEntry("NOTE    TXT", 0x20, 0, 0)));
  ScanFixture fixture(b, 'A');
  const Scanned alone = Scan(fixture, false, 0);
  EXPECT_TRUE(Named(alone, "#IRST"));
  EXPECT_FALSE(Named(alone, "#ECOND"));
  ExpectSameWithAnyWalkThreads(fixture, false, alone);
}

// Directories whose chains share one long tail: the budget of clusters runs out for the
// third, which a walk made ahead read in full.
TEST(WalkAhead, DirectoriesBeyondTheClusterBudgetAreUnreadableAsAloneWouldFindThem) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ASSERT_TRUE(AddDirectoriesSharingATail(b, 1));
  ScanFixture fixture(b, 'A');
  const Scanned alone = Scan(fixture, false, 0);
  EXPECT_EQ(alone.notListed.unreadableDirectories, 2u);
  ExpectSameWithAnyWalkThreads(fixture, false, alone);
}

struct RealCase {
  const char* name;
  FatType type;
  uint64_t sizeBytes;
  std::vector<std::string> mkfsArgs;
};

class WalkAheadOnRealVolumes : public testing::TestWithParam<RealCase> {};

// mkfs.fat and mtools: nested directories with long names, files deleted here and there,
// a deleted tree, more root directories than walk threads.
TEST_P(WalkAheadOnRealVolumes, GiveTheRecordsOfAScanAlone) {
  const RealCase& c = GetParam();
  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(c.type, c.sizeBytes, c.mkfsArgs));
  const std::string small = (dir / "small").string();
  WriteFileBytes(small, SeededContent(900, 5));
  auto folder = [](int top) { return "::/Folder number " + std::to_string(top); };
  auto inner = [&](int top, int k) { return folder(top) + "/Inner folder " + std::to_string(k); };
  auto file = [&](int top, int k, int n) { return inner(top, k) + "/A file with a long name " + std::to_string(n) + ".txt"; };
  for (int top = 0; top < 9; ++top) {
    ASSERT_TRUE(image.MakeDir(folder(top)));
    for (int k = 0; k < 3; ++k) {
      ASSERT_TRUE(image.MakeDir(inner(top, k)));
      for (int n = 0; n < 6; ++n) ASSERT_TRUE(image.CopyIn(small, file(top, k, n)));
    }
  }
  // Deleted once everything is written, so that no later copy takes their clusters.
  for (int top = 0; top < 9; ++top) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(image.Delete(file(top, k, k)));
    if (top % 3 == 0) {
      ASSERT_TRUE(image.DeleteTree(inner(top, 1)));
    }
  }
  ScanFixture fixture(image.path());
  const bool fat32 = c.type == FatType::kFat32;
  const Scanned alone = Scan(fixture, fat32, 0);
  EXPECT_GT(alone.recordCount, 30);
  ExpectSameWithAnyWalkThreads(fixture, fat32, alone);
}

INSTANTIATE_TEST_SUITE_P(Widths, WalkAheadOnRealVolumes,
                         testing::Values(RealCase{"Fat16", FatType::kFat16, 16u << 20, {}},
                                         RealCase{"Fat32", FatType::kFat32, 40u << 20, {"-s", "1"}}),
                         [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

}  // namespace
