// The width's operations: one value for each of FAT12, FAT16 and FAT32, and what each
// answers for the same entry, table and boot sector.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "format/BootSector.h"
#include "format/ClusterMap.h"
#include "format/FatOperations.h"

namespace {

struct WidthCase {
  const char* name;
  const FatOperations* operations;
  uint32_t startClusterOfEntry;  // of an entry with high word F123h and low word 4567h
  uint32_t lastLink;             // the highest entry that still links to a cluster
  uint32_t totalSectors;         // of a boot sector with 1000 at offset 19 and 70000 at offset 32
  uint64_t bytesFor1001Clusters;
  uint64_t entriesIn4608Bytes;
  FatRootPlace root;
  int lockForm;
};
void PrintTo(const WidthCase& c, std::ostream* out) { *out << c.name; }

class FatWidths : public testing::TestWithParam<WidthCase> {};

TEST_P(FatWidths, AnswerForTheirWidth) {
  const WidthCase& c = GetParam();
  const FatOperations& ops = *c.operations;
  EXPECT_EQ(std::string(ops.fileSystemName), c.name);

  std::array<uint8_t, 32> entry{};
  entry[20] = 0x23;
  entry[21] = 0xF1;
  entry[26] = 0x67;
  entry[27] = 0x45;
  EXPECT_EQ(ops.StartCluster(entry), c.startClusterOfEntry);
  EXPECT_EQ(ops.StartCluster(std::span<const uint8_t>(entry).first(20)), 0u);  // a short span reads 0

  EXPECT_FALSE(ops.EndsChain(c.lastLink));
  EXPECT_TRUE(ops.EndsChain(c.lastLink + 1));
  EXPECT_TRUE(ops.EndsChain(ops.Cluster(0xFFFFFFFF)));

  BootSector boot;
  boot.totalSectors16 = 1000;
  boot.totalSectors32 = 70000;
  EXPECT_EQ(ops.TotalSectors(boot), c.totalSectors);
  EXPECT_EQ(ops.EntryBytes(1001), c.bytesFor1001Clusters);
  EXPECT_EQ(ops.EntriesIn(4608), c.entriesIn4608Bytes);
  EXPECT_EQ(ops.root, c.root);
  EXPECT_EQ(ops.lockForm, c.lockForm);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, FatWidths,
    testing::Values(WidthCase{"FAT12", &FAT12_OPERATIONS, 0x4567, 0x0FF7, 1000, 1502, 3072, FatRootPlace::kFixedArea,
                              FAT_LOCK_FORM_PLAIN},
                    WidthCase{"FAT16", &FAT16_OPERATIONS, 0x4567, 0xFFF7, 1000, 2002, 2304, FatRootPlace::kFixedArea,
                              FAT_LOCK_FORM_PLAIN},
                    WidthCase{"FAT32", &FAT32_OPERATIONS, 0x01234567, 0x0FFFFFF7, 70000, 4004, 1152,
                              FatRootPlace::kClusterChain, FAT_LOCK_FORM_FAT32}),
    [](const testing::TestParamInfo<WidthCase>& info) { return std::string(info.param.name); });

// The same cluster map questions over a table the operations read: 16-bit words for
// FAT12/16, 32-bit ones for FAT32 with the top 4 bits not counting.
TEST(FatWidthTables, EntriesAndFreeBitsAsTheWidthReadsThem) {
  const VolumeGeometry geometry{512, 1, 512, 33, 33 + 8, 10};
  const std::vector<uint16_t> words = {0xFFF8, 0xFFFF, 3, 0, 0xFFFF, 0, 0, 0, 0, 0};
  const std::vector<uint32_t> longs = {0x0FFFFFF8, 0x0FFFFFFF, 0x10000003, 0xF0000000, 0x0FFFFFFF, 0, 0, 0, 0, 0};
  const ClusterMap fat16(geometry, FAT16_OPERATIONS, words.data(), words.size());
  const ClusterMap fat32(geometry, FAT32_OPERATIONS, longs.data(), longs.size());
  for (const ClusterMap* map : {&fat16, &fat32}) {
    const std::string width = map->Operations().fileSystemName;
    EXPECT_EQ(map->Entry(2), 3u) << width;
    EXPECT_EQ(map->Entry(3), 0u) << width;  // F0000000h is free on FAT32
    EXPECT_EQ(map->InUseBits(0, 10), 0b10111u) << width;
    EXPECT_EQ(map->ChainLength(2), 2u) << width;  // 2, then 3, which is free
    EXPECT_EQ(map->Entry(10), 0x0FFFFFF7u) << width;  // past the table: in use
  }
  // No table at all: every entry reads as in use, nothing is touched.
  const ClusterMap none(geometry, FAT32_OPERATIONS, nullptr, 0);
  EXPECT_EQ(none.InUseBits(2, 4), 0b1111u);
  EXPECT_EQ(none.StartClusterFree(5, 100), 0);
}

}  // namespace
