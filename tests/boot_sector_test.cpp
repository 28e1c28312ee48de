// The one parse of a boot sector that the probes and both scanners read.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "format/BootSector.h"

namespace {

std::vector<uint8_t> SectorZero(const FatImageBuilder& b) {
  std::vector<uint8_t> image = b.Build();
  image.resize(b.layout().bytesPerSector);
  return image;
}

TEST(BootSectorParse, ReadsEveryFieldOfBothWidths) {
  FatImageLayout fat16 = FatImageLayout::Fat16(20480, 4);
  const BootSector boot16 = ParseBootSector(SectorZero(FatImageBuilder(fat16)));
  EXPECT_EQ(boot16.bytesPerSector, 512);
  EXPECT_EQ(boot16.sectorsPerCluster, 4);
  EXPECT_EQ(boot16.reservedSectors, fat16.reservedSectors);
  EXPECT_EQ(boot16.fatCount, 2);
  EXPECT_EQ(boot16.rootEntryCount, 512);
  EXPECT_EQ(boot16.TotalSectors(), 20480u);
  EXPECT_NE(boot16.sectorsPerFat16, 0);
  EXPECT_TRUE(boot16.TypeTextIs("FAT16"));
  EXPECT_FALSE(boot16.TypeTextIs("FAT12"));

  FatImageLayout fat32 = FatImageLayout::Fat32(70000, 1, 1024);
  fat32.extFlags = 0x0081;
  fat32.rootCluster = 5;
  const BootSector boot32 = ParseBootSector(SectorZero(FatImageBuilder(fat32)));
  EXPECT_EQ(boot32.bytesPerSector, 1024);
  EXPECT_EQ(boot32.sectorsPerFat16, 0);
  EXPECT_NE(boot32.sectorsPerFat32, 0u);
  EXPECT_EQ(boot32.totalSectors32, 70000u);
  EXPECT_EQ(boot32.extendedFlags, 0x0081);
  EXPECT_EQ(boot32.rootCluster, 5u);
}

// Fields past the end of what was read come out 0, as the probes and scanners expect.
TEST(BootSectorParse, AShortSectorReadsZeroPastItsEnd) {
  std::vector<uint8_t> sector = SectorZero(FatImageBuilder(FatImageLayout::Fat32(70000)));
  sector.resize(BOOT32_ROOT_CLUSTER + 2);  // the root cluster field cut in half
  const BootSector boot = ParseBootSector(sector);
  EXPECT_EQ(boot.bytesPerSector, 512);
  EXPECT_EQ(boot.rootCluster, 0u);
  EXPECT_EQ(ParseBootSector({}).bytesPerSector, 0);
  EXPECT_FALSE(LooksLikeFatBootSector(sector));  // fewer than 512 bytes: not looked at
}

TEST(BootSectorParse, SectorAndClusterSizesAVolumeMayHave) {
  for (const uint32_t bytes : {512u, 1024u, 2048u, 4096u}) EXPECT_TRUE(IsUsableSectorSize(bytes)) << bytes;
  for (const uint32_t bytes : {0u, 256u, 1000u, 8192u}) EXPECT_FALSE(IsUsableSectorSize(bytes)) << bytes;
  for (const uint32_t sectors : {1u, 2u, 64u, 128u}) EXPECT_TRUE(IsUsableClusterSize(sectors)) << sectors;
  for (const uint32_t sectors : {0u, 3u, 256u}) EXPECT_FALSE(IsUsableClusterSize(sectors)) << sectors;
}

}  // namespace
