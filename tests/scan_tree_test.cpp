// The records of a scan handed out one at a time from its tree (what the command line's
// scan writes) are the records the same scan lays out in the array, index for index and
// byte for byte, on real volumes of every FAT width, with and without the search for lost
// directory clusters. Any range of them, handed out on its own by index, is the same
// records, down to every split of a small tree built by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "fixtures/SeededContent.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/PhotosAndGoneTree.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/SmallScanTree.h"
#include "document/DezUzerDoc.h"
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
  std::vector<DeletedEntry> inRanges;  // the tree's records handed out range by range
  std::vector<int32_t> rangeIndices;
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
    // Ranges of an odd length, so that they start at every level of the tree.
    constexpr int32_t kRange = 7;
    const ScanTree& tree = *scanner->scanTree;
    for (int32_t first = 0; first < tree.IndexEnd(); first += kRange) {
      tree.ForEachRecordIn(first, first + kRange, [&scanned](int32_t index, const DeletedEntry& record) {
        scanned.rangeIndices.push_back(index);
        scanned.inRanges.push_back(record);
      });
    }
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
  // Enough long names that the deleted directory outgrows its first cluster.
  ASSERT_TRUE(WritePhotosAndGoneTree(image, small, 60));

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
  ASSERT_EQ(handedOut.inRanges.size(), handedOut.records.size());
  for (size_t i = 0; i < handedOut.inRanges.size(); ++i) {
    EXPECT_EQ(handedOut.rangeIndices[i], static_cast<int32_t>(i));
    EXPECT_EQ(std::memcmp(&handedOut.inRanges[i], &laidOut.records[i], sizeof(DeletedEntry)), 0)
        << "record " << i << " in ranges (" << laidOut.records[i].name << ")";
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

struct Handed {
  int32_t index;
  DeletedEntry record;
};

std::vector<Handed> AllRecords(const ScanTree& tree) {
  std::vector<Handed> all;
  tree.ForEachRecord([&all](int32_t index, const DeletedEntry& record) { all.push_back({index, record}); });
  return all;
}

std::vector<Handed> RecordsIn(const ScanTree& tree, int32_t first, int32_t last) {
  std::vector<Handed> handed;
  tree.ForEachRecordIn(first, last, [&handed](int32_t index, const DeletedEntry& record) { handed.push_back({index, record}); });
  return handed;
}

TEST(ScanTreeRanges, EveryRangeIsTheRecordsForEachRecordHandsOut) {
  const ScanTree tree = MakeSmallScanTree();
  const std::vector<Handed> all = AllRecords(tree);
  ASSERT_EQ(tree.RecordCount(), 13);
  // The drive record, 13 records and "last D".
  ASSERT_EQ(all.size(), 15u);
  ASSERT_EQ(tree.IndexEnd(), 15);
  const auto end = static_cast<int32_t>(all.size());
  // From before the first index to past the last: what lies outside is left out.
  for (int32_t first = -2; first <= end + 1; ++first) {
    for (int32_t last = first; last <= end + 2; ++last) {
      const std::vector<Handed> range = RecordsIn(tree, first, last);
      const int32_t from = std::clamp(first, 0, end);
      const int32_t to = std::clamp(last, 0, end);
      ASSERT_EQ(range.size(), static_cast<size_t>(std::max(to - from, 0))) << "[" << first << ", " << last << ")";
      for (size_t k = 0; k < range.size(); ++k) {
        const Handed& expected = all[static_cast<size_t>(from) + k];
        EXPECT_EQ(range[k].index, expected.index) << "[" << first << ", " << last << ") #" << k;
        EXPECT_EQ(std::memcmp(&range[k].record, &expected.record, sizeof(DeletedEntry)), 0)
            << "[" << first << ", " << last << ") #" << k << " (" << expected.record.name << ")";
      }
    }
  }
}

TEST(ScanTreeRanges, DepthsAreTheRecordsDepthsWithoutBuildingThem) {
  const ScanTree tree = MakeSmallScanTree();
  const std::vector<Handed> all = AllRecords(tree);
  std::vector<int32_t> depths;
  for (const Handed& handed : all) {
    EXPECT_EQ(tree.DepthAt(handed.index), handed.record.depth) << handed.record.name;
    depths.push_back(handed.record.depth);
  }
  // "Empty" is left out, its entry "orphan.txt" stays; the lost folder follows the root's
  // entries; "last D" ends the list.
  EXPECT_EQ(depths, (std::vector<int32_t>{0, 1, 2, 2, 3, 2, 1, 3, 3, 2, 1, 1, 2, 2, DEPTH_LAST_DIRECTORY}));
  EXPECT_STREQ(all[5].record.name, "orphan.txt");
  EXPECT_STREQ(all[11].record.name, "LOST.003");
}

}  // namespace
