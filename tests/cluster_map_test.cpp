// Cluster lookups and the plausibility test, on small FATs written out by hand.

#include <gtest/gtest.h>

#include <array>

#include "fixtures/FatImageBuilder.h"
#include "scan/EntryChecks.h"
#include "format/ClusterMap.h"
#include "format/UsedClusters.h"

namespace {

// 20 data clusters of 512 bytes (clusters 2..21), the data area at sector 33.
VolumeGeometry SmallGeometry() { return VolumeGeometry{512, 1, 512, 33, 33 + 20, 22}; }

TEST(ClusterMap, ConvertsSectorsAndClusters) {
  const std::vector<uint16_t> fat(22, 0);
  const ClusterMap clusters(SmallGeometry(), fat, FAT16_EOC_THRESHOLD);
  EXPECT_EQ(clusters.ClusterOfSector(33), 2u);
  EXPECT_EQ(clusters.ClusterOfSector(53), 22u);  // the total sector count gives clusterLimit
  EXPECT_EQ(clusters.FirstSectorOfCluster(2), 33u);
  EXPECT_EQ(clusters.FirstSectorOfCluster(0), static_cast<uint32_t>(33 - 2));
  const VolumeGeometry floppy{512, 1, 512, 33, 2880, 2849};
  EXPECT_EQ(ClusterMap(floppy, fat, FAT12_EOC_THRESHOLD).ClusterOfSector(2880), 2849u);
}

TEST(ClusterMap, StartClusterFreeFollowsSizeAndRange) {
  std::vector<uint16_t> fat(22, 0);
  fat[5] = 0xFFFF;
  const ClusterMap clusters(SmallGeometry(), fat, FAT16_EOC_THRESHOLD);
  struct Case {
    uint32_t cluster;
    uint32_t size;
    int expected;
  };
  for (const Case& c : {Case{0, 0, 1}, Case{0, 10, 0}, Case{1, 10, 0}, Case{4, 0, 0}, Case{4, 10, 1},
                        Case{5, 10, 0}, Case{21, 10, 1}, Case{22, 10, 0}, Case{0xFFFF, 10, 0}}) {
    EXPECT_EQ(clusters.StartClusterFree(c.cluster, c.size), c.expected) << c.cluster << "/" << c.size;
  }
}

TEST(ClusterMap, RunInUseChecksEveryClusterOfAContiguousCopy) {
  std::vector<uint16_t> fat(22, 0);
  fat[4] = 0xFFFF;
  const ClusterMap clusters(SmallGeometry(), fat, FAT16_EOC_THRESHOLD);
  const UsedClusters counts(clusters);
  struct Case {
    uint32_t cluster;
    uint32_t size;
    int expected;
  };
  // Clusters 2 and 3; one byte more reaches cluster 4; nothing; a run ending on the
  // next-to-last cluster (fair on FAT12/16); one starting just behind the used cluster.
  for (const Case& c : {Case{2, 1024, 0}, Case{2, 1025, 1}, Case{7, 0, 0}, Case{10, 512 * 11, 1}, Case{5, 512 * 8, 0},
                        Case{3, 1, 0}, Case{4, 1, 1}}) {
    EXPECT_EQ(clusters.RunInUse(c.cluster, c.size), c.expected) << c.cluster << "/" << c.size;
    EXPECT_EQ(clusters.RunInUse(c.cluster, c.size, &counts), c.expected) << "counted " << c.cluster << "/" << c.size;
  }
  std::vector<uint32_t> fat32(22, 0);
  EXPECT_EQ(ClusterMap(SmallGeometry(), fat32).RunInUse(10, 512 * 11), 0);
  EXPECT_EQ(ClusterMap(SmallGeometry(), fat32).RunInUse(10, 512 * 12), 1);
}

TEST(ClusterMap, ChainLengthEndsOnLoopsAndLeavesOfTheRange) {
  std::vector<uint16_t> fat(22, 0);
  fat[2] = 3;
  fat[3] = 4;
  fat[4] = 0xFFF8;
  fat[6] = 7;
  fat[7] = 6;  // a loop
  fat[8] = 40;  // out of the volume
  fat[9] = 0;
  const ClusterMap clusters(SmallGeometry(), fat, FAT16_EOC_THRESHOLD);
  EXPECT_EQ(clusters.ChainLength(2), 3u);
  EXPECT_EQ(clusters.ChainLength(6), 0u);
  EXPECT_EQ(clusters.ChainLength(8), 0u);
  EXPECT_EQ(clusters.ChainLength(9), 1u);  // a free first cluster: a deleted directory
  EXPECT_EQ(clusters.ChainLength(22), 0u);
  EXPECT_EQ(clusters.NextCluster(2), 3u);
  EXPECT_EQ(clusters.NextCluster(22), 0u);
}

TEST(ClusterMap, Fat32EntriesCountTheirLow28Bits) {
  std::vector<uint32_t> fat(22, 0);
  fat[2] = 0x10000005;
  fat[5] = 0x0FFFFFF8;
  fat[6] = 0xF0000000;
  fat[7] = 0x0FFFFFFF;
  const ClusterMap clusters(SmallGeometry(), fat);
  EXPECT_EQ(clusters.NextCluster(2), 5u);
  EXPECT_EQ(clusters.ChainLength(2), 2u);
  EXPECT_EQ(clusters.StartClusterFree(6, 100), 1);
  EXPECT_EQ(clusters.StartClusterFree(0x10000006, 100), 1);  // the cluster number is masked too
  EXPECT_EQ(clusters.ChainLength(7), 1u);
}

TEST(ClusterMap, EntriesPastTheLoadedTableAreNeverFree) {
  std::vector<uint16_t> fat(10, 0);  // shorter than the clusters it should cover
  const ClusterMap clusters(SmallGeometry(), fat, FAT16_EOC_THRESHOLD);
  EXPECT_EQ(clusters.StartClusterFree(15, 100), 0);
  EXPECT_EQ(clusters.RunInUse(8, 2048), 1);
}

TEST(EntryChecks, DatesAndTimes) {
  EXPECT_EQ(CheckDosDate(0), 1);
  EXPECT_EQ(CheckDosDate((44 << 9) | (5 << 5) | 17), 0);
  EXPECT_EQ(CheckDosDate((44 << 9) | (13 << 5) | 17), 1);  // month 13
  EXPECT_EQ(CheckDosDate((44 << 9) | (5 << 5) | 0), 1);    // day 0
  EXPECT_EQ(CheckDosDate((120 << 9) | (5 << 5) | 1), 1);   // 2100
  EXPECT_EQ(CheckDosTime(0), 0);
  EXPECT_EQ(CheckDosTime((23 << 11) | (59 << 5) | 29), 0);
  EXPECT_EQ(CheckDosTime((24 << 11)), 1);
  EXPECT_EQ(CheckDosTime((60 << 5)), 1);
  EXPECT_EQ(CheckDosTime(31), 1);  // 62 seconds
}

TEST(EntryChecks, FaultsAddUp) {
  std::vector<uint16_t> fat(22, 0);
  fat[3] = 0xFFFF;
  const ClusterMap clusters(SmallGeometry(), fat, FAT16_EOC_THRESHOLD);
  using B = FatImageBuilder;
  struct Case {
    const char* name;
    B::Slot entry;
    bool inDeletedDir;
    int expected;
  };
  B::Slot deleted = B::ShortEntry("GONE    TXT", 0x20, 4, 100);
  deleted[0] = 0xE5;
  const std::vector<Case> cases = {
      {"live file on a used cluster", B::ShortEntry("A       TXT", 0x20, 3, 100), false, 0},
      {"live file on a free cluster", B::ShortEntry("A       TXT", 0x20, 4, 100), false, FAULT_LIVE_POINTS_AT_FREE},
      {"the same in a deleted directory", B::ShortEntry("A       TXT", 0x20, 4, 100), true, 0},
      {"deleted file on a free cluster", deleted, false, 0},
      {"bad date and time", B::ShortEntry("A       TXT", 0x20, 3, 100, 0, 0xFFFF), false, FAULT_DATE + FAULT_TIME},
      {"directory and label", B::ShortEntry("A          ", 0x18, 3, 0), false, FAULT_ATTRIBUTES},
      {"attribute 40h", B::ShortEntry("A       TXT", 0x40, 3, 100), false, FAULT_ATTRIBUTES},
      {"file with data at cluster 0", B::ShortEntry("A       TXT", 0x20, 0, 100), false, FAULT_START_CLUSTER},
      {"start cluster at the limit", B::ShortEntry("A       TXT", 0x20, 22, 100), false, 0},
      {"start cluster past the limit", B::ShortEntry("A       TXT", 0x20, 23, 100), false, FAULT_START_CLUSTER},
      {"directory with a size", B::ShortEntry("D          ", 0x10, 3, 10), false, FAULT_SIZE},
      {"file larger than the volume", B::ShortEntry("A       TXT", 0x20, 3, 512 * 53 + 1), false, FAULT_SIZE},
      {"live directory at cluster 0", B::ShortEntry("D          ", 0x10, 0, 0), false, FAULT_LIVE_POINTS_AT_FREE},
      {"dot-dot entry at cluster 0", B::ShortEntry("..         ", 0x10, 0, 0), false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EntryFaults(c.entry, c.inDeletedDir, clusters), c.expected) << c.name;
  }
}

// The bit map's counts agree with a count of ClusterMap::Entry cluster by cluster, at every
// cluster, for cluster limits on, just past and just short of the 64- and 512-cluster steps
// of its layout, and for one large enough to be gone through in parts; on FAT32 with entries whose high 4 bits alone are set (free), on FAT16
// with a table that stops short of the limit (the clusters past it in use).
TEST(UsedClustersCount, AgreesWithACountOfEveryCluster) {
  for (const uint32_t limit : {3u, 63u, 64u, 65u, 511u, 512u, 513u, 1024u, 1500u, 1000003u}) {
    const VolumeGeometry geometry{512, 1, 512, 33, 33 + limit - 2, limit};
    std::vector<uint32_t> fat32(limit, 0);
    for (uint32_t c = 0; c < limit; ++c) fat32[c] = (c * 7 + c / 3) % 5 == 0 ? (c % 2 == 0 ? 0 : 0xF0000000) : 0x0FFFFFFF;
    std::vector<uint16_t> fat16(limit - limit / 3, 0);
    for (uint32_t c = 0; c < fat16.size(); ++c) fat16[c] = (c * 5 + c / 7) % 3 == 0 ? 0 : 0xFFFF;
    for (const ClusterMap& clusters :
         {ClusterMap(geometry, fat32), ClusterMap(geometry, fat16, FAT16_EOC_THRESHOLD)}) {
      const UsedClusters used(clusters);
      uint32_t count = 0;
      for (uint32_t c = 0; c <= limit; ++c) {
        ASSERT_EQ(used.UsedBefore(c), count) << (clusters.IsFat32() ? "FAT32" : "FAT16") << ", limit " << limit
                                             << ", cluster " << c;
        if (c < limit && clusters.Entry(c) != 0) ++count;
      }
    }
  }
}

}  // namespace
