// Volumes whose boot sector declares a FAT far longer than their clusters need: only the
// entries of the clusters the volume has are read and held, however long the declared FAT.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fixtures/FatImageBuilder.h"
#include "recovery/RecoverResult.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ScanFixture.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

constexpr uint32_t kDataClusters = 100;

struct DeclaredFat {
  const char* name;
  FatType type;
  uint32_t sectorsPerFat;
};
void PrintTo(const DeclaredFat& c, std::ostream* out) { *out << c.name; }

FatImageLayout LayoutOf(const DeclaredFat& c) {
  FatImageLayout layout = c.type == FatType::kFat32 ? FatImageLayout::Fat32(70000) : FatImageLayout::Fat16(20480, 1);
  layout.type = c.type;
  layout.fsTypeText = c.type == FatType::kFat12 ? "FAT12   " : "";
  layout.sectorsPerFat = c.sectorsPerFat;
  const uint32_t rootSectors = c.type == FatType::kFat32 ? 0 : layout.rootEntryCount * 32u / layout.bytesPerSector;
  layout.totalSectors = layout.reservedSectors + layout.fatCount * c.sectorsPerFat + rootSectors + kDataClusters;
  return layout;
}

class DeclaredFatLength : public testing::TestWithParam<DeclaredFat> {};

TEST_P(DeclaredFatLength, OnlyTheEntriesOfTheVolumesClustersAreHeld) {
  const DeclaredFat& c = GetParam();
  FatImageBuilder b(LayoutOf(c));
  ASSERT_TRUE(b.valid());
  ASSERT_EQ(b.sectorsPerFat(), c.sectorsPerFat);
  const auto file = b.AddFile(b.Root(), "Kept letter.txt", "dear Ana, the FAT is long");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  TempDir out;
  ScanFixture fixture(b, 'C', {"D=" + out.path().string()});
  TestScanHost host;
  host.destination = "D:\\";

  // The bytes of the entries of clusters 0 .. clusterLimit - 1, in whole sectors.
  const uint64_t entryBytes = c.type == FatType::kFat32 ? b.clusterLimit() * 4ull
                              : c.type == FatType::kFat16 ? b.clusterLimit() * 2ull
                                                          : (b.clusterLimit() * 3ull + 1) / 2;
  const uint64_t heldLimit = (entryBytes + 511) / 512 * 512;
  std::unique_ptr<CFat32Volume> fat32;
  std::unique_ptr<CFatVolume> fat16;
  FatScannerCore* scanner = nullptr;
  uint64_t held = 0;
  if (c.type == FatType::kFat32) {
    fat32 = fixture.ScanFat32(&host);
    held = fat32->fatBuffer.size() * sizeof(uint32_t);
    scanner = fat32.get();
  } else {
    fat16 = fixture.ScanFat(&host);
    held = fat16->fatBuffer.size() * sizeof(uint16_t) + fat16->fat12Table.size() * sizeof(uint16_t);
    EXPECT_EQ(fat16->isFat12, c.type == FatType::kFat12 ? 1 : 0);
    scanner = fat16.get();
  }
  ASSERT_TRUE(scanner->Opened());
  EXPECT_EQ(scanner->clusterLimit, kDataClusters + 2);
  // FAT12's unpacked table holds two bytes an entry for every byte of the FAT read.
  EXPECT_LE(held, c.type == FatType::kFat12 ? 3 * heldLimit : heldLimit);

  int32_t index = -1;
  for (int32_t i = 0; i < scanner->entries->GetSize(); ++i) {
    if (std::string((*scanner->entries)[i].name) == "Kept letter.txt") index = i;
  }
  ASSERT_GT(index, 0);
  ASSERT_EQ(scanner->RecoverFile(index), RECOVER_OK);
  const std::string text = "dear Ana, the FAT is long";
  EXPECT_EQ(ReadFileBytes(out / "Kept letter.txt"), std::vector<uint8_t>(text.begin(), text.end()));
}

// The same volume at two declared lengths: what is held does not grow with the declaration.
INSTANTIATE_TEST_SUITE_P(
    Lengths, DeclaredFatLength,
    testing::Values(DeclaredFat{"Fat12Declares1000Sectors", FatType::kFat12, 1000},
                    DeclaredFat{"Fat12Declares16000Sectors", FatType::kFat12, 16000},
                    DeclaredFat{"Fat16Declares1000Sectors", FatType::kFat16, 1000},
                    DeclaredFat{"Fat16Declares65535Sectors", FatType::kFat16, 65535},
                    DeclaredFat{"Fat32Declares4096Sectors", FatType::kFat32, 4096},
                    DeclaredFat{"Fat32Declares65536Sectors", FatType::kFat32, 65536}),
    [](const testing::TestParamInfo<DeclaredFat>& info) { return std::string(info.param.name); });

}  // namespace
