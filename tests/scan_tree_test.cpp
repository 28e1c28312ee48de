// The records of a scan handed out one at a time from its tree (what the command line's
// scan writes) are the records the same scan lays out in the array, index for index and
// byte for byte, on real volumes of every FAT width, with and without the search for lost
// directory clusters.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/SeededContent.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "volume/DezUzerDoc.h"
#include "volume/FatScannerCore.h"

namespace {

struct TreeCase {
  const char* name;
  FatType type;
  uint64_t sizeBytes;
  std::vector<std::string> mkfsArgs;
  bool deep;
};

struct Scanned {
  std::vector<DeletedEntry> records;  // the array, or what the tree handed out
  std::vector<int32_t> indices;       // the index each record was handed out with
  int32_t recordCount = 0;
  int32_t arraySize = 0;
  bool treeKept = false;
};

Scanned ScanDrive(char letter, bool forOutputOnly, bool deep) {
  DocumentSetup setup;
  RecordingUser user;
  setup.user = &user;
  CDezUzerDoc document(setup);
  document.recordsForOutputOnly = forOutputOnly ? 1 : 0;
  document.searchLostClusters = deep ? 1 : 0;
  document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
  Scanned scanned;
  const FatScannerCore* scanner = document.CurrentScanner();
  if (scanner == nullptr || !scanner->entries) return scanned;
  scanned.recordCount = scanner->recordCount;
  scanned.arraySize = scanner->entries->GetSize();
  scanned.treeKept = scanner->scanTree != nullptr;
  if (scanner->scanTree) {
    scanner->scanTree->ForEachRecord([&scanned](int32_t index, const DeletedEntry& record) {
      scanned.indices.push_back(index);
      scanned.records.push_back(record);
    });
  } else {
    for (const DeletedEntry& record : scanner->entries->Records()) {
      scanned.indices.push_back(static_cast<int32_t>(scanned.records.size()));
      scanned.records.push_back(record);
    }
  }
  return scanned;
}

class ScanTreeRecords : public testing::TestWithParam<TreeCase> {};

TEST_P(ScanTreeRecords, AreTheLaidOutRecordsOneByOne) {
  const TreeCase& c = GetParam();
  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(c.type, c.sizeBytes, c.mkfsArgs));
  const std::string small = (dir / "small").string();
  WriteFileBytes(small, SeededContent(700, 3));
  ASSERT_TRUE(image.MakeDir("::/Photos of the summer"));
  ASSERT_TRUE(image.MakeDir("::/Photos of the summer/Beach"));
  ASSERT_TRUE(image.MakeDir("::/Gone"));
  ASSERT_TRUE(image.MakeDir("::/Gone/Inner"));
  // Enough long names that the deleted directory outgrows its first cluster.
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(image.CopyIn(small, "::/Photos of the summer/Beach/picture number " + std::to_string(i) + ".jpg"));
    ASSERT_TRUE(image.CopyIn(small, "::/Gone/a file with a long name " + std::to_string(i) + ".txt"));
  }
  ASSERT_TRUE(image.CopyIn(small, "::/Gone/Inner/deep.txt"));
  ASSERT_TRUE(image.CopyIn(small, "::/kept.txt"));
  for (int i = 0; i < 60; i += 3) {
    ASSERT_TRUE(image.Delete("::/Photos of the summer/Beach/picture number " + std::to_string(i) + ".jpg"));
  }
  ASSERT_TRUE(image.DeleteTree("::/Gone"));

  const ScanFixture fixture(image.path());
  const Scanned laidOut = ScanDrive(fixture.letter(), false, c.deep);
  const Scanned handedOut = ScanDrive(fixture.letter(), true, c.deep);

  ASSERT_FALSE(laidOut.treeKept);
  ASSERT_TRUE(handedOut.treeKept);
  EXPECT_GT(laidOut.recordCount, 20);
  EXPECT_EQ(handedOut.recordCount, laidOut.recordCount);
  // The array of an output-only scan: the drive record and "scan2 d".
  EXPECT_EQ(handedOut.arraySize, 2);
  // The laid-out array ends in "scan2 d", which the scanner appends after the layout.
  ASSERT_EQ(handedOut.records.size() + 1, laidOut.records.size());
  for (size_t i = 0; i < handedOut.records.size(); ++i) {
    EXPECT_EQ(handedOut.indices[i], static_cast<int32_t>(i));
    EXPECT_EQ(std::memcmp(&handedOut.records[i], &laidOut.records[i], sizeof(DeletedEntry)), 0)
        << "record " << i << " (" << laidOut.records[i].name << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mkfs, ScanTreeRecords,
    testing::Values(TreeCase{"Fat12", FatType::kFat12, 1474560, {}, false},
                    TreeCase{"Fat16", FatType::kFat16, 16 << 20, {}, false},
                    TreeCase{"Fat32", FatType::kFat32, 64 << 20, {"-s", "1"}, false},
                    TreeCase{"Fat16Deep", FatType::kFat16, 16 << 20, {"-s", "1"}, true},
                    TreeCase{"Fat32Deep", FatType::kFat32, 64 << 20, {"-s", "1"}, true}),
    [](const testing::TestParamInfo<TreeCase>& info) { return std::string(info.param.name); });

}  // namespace
