#include "platform/PartitionTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "format/BootSector.h"
#include "platform/Crc32.h"
#include "tests/support/DiskImages.h"

namespace {

using Image = std::vector<uint8_t>;

// Sectors of 512 bytes in the crafted images.
uint64_t At(uint64_t sector) { return sector * kSectorBytes; }

Image Blank(uint64_t sectors) { return Image(static_cast<size_t>(At(sectors)), 0); }

Image BareFat() {
  Image image = Blank(128);
  PutBytes(image, 0, CraftedFatBootSector(512, 9, 0));
  return image;
}

// mkfs.fat --mbr=y puts a partition entry into the boot sector itself.
Image FatWithOwnPartitionEntry() {
  Image image = BareFat();
  const auto record = BootRecord({{0x06, 0, 128, 0x80}});
  PutBytes(image, 446, std::span(record).subspan(446));
  return image;
}

// Primaries FAT16 (1), Linux (2), FAT32 LBA (3), extended (4) holding logical FAT16 LBA
// (5), Linux (6) and hidden FAT32 (7).
Image MbrWithLogicals() {
  Image image = Blank(1024);
  PutBytes(image, 0,
           BootRecord({{0x06, 64, 64, 0x80}, {0x83, 128, 64}, {0x0C, 192, 64}, {0x05, 256, 512}}));
  PutBytes(image, At(256), BootRecord({{0x0E, 16, 32}, {0x05, 64, 64}}));
  PutBytes(image, At(320), BootRecord({{0x83, 16, 32}, {0x0F, 128, 64}}));
  PutBytes(image, At(384), BootRecord({{0x1B, 8, 100}}));
  return image;
}

// The third extended boot record links back to the second.
Image LogicalChainLoop() {
  Image image = Blank(256);
  PutBytes(image, 0, BootRecord({{0x0F, 64, 128}}));
  PutBytes(image, At(64), BootRecord({{0x01, 8, 8}, {0x05, 32, 32}}));
  PutBytes(image, At(96), BootRecord({{0x04, 8, 8}, {0x05, 64, 32}}));
  PutBytes(image, At(128), BootRecord({{0x06, 8, 8}, {0x05, 32, 32}}));
  return image;
}

Image LogicalLinkPastEnd() {
  Image image = Blank(256);
  PutBytes(image, 0, BootRecord({{0x85, 64, 128}}));
  PutBytes(image, At(64), BootRecord({{0x01, 8, 8}, {0x05, 0x7FFFFFF0, 32}}));
  return image;
}

// 200 chained logical FAT partitions, more than the reader follows.
Image LongLogicalChain() {
  Image image = Blank(2 + 200 * 4);
  PutBytes(image, 0, BootRecord({{0x05, 2, 200 * 4}}));
  for (uint32_t i = 0; i < 200; ++i) {
    PutBytes(image, At(2 + i * 4), BootRecord({{0x01, 1, 3}, {0x05, (i + 1) * 4, 4}}));
  }
  return image;
}

Image PrimariesAtTheEdge() {
  Image image = Blank(256);
  PutBytes(image, 0, BootRecord({{0x06, 300, 64}, {0x06, 200, 100}, {0x06, 10, 0}}));
  return image;
}

Image MbrInFourKibUnits() {
  Image image(16 * 4096, 0);
  PutBytes(image, 0, BootRecord({{0x0C, 4, 8}}));
  return image;
}

// Linux data (1), basic data with a FAT boot sector (2), basic data without one (3).
Image Gpt(uint32_t sectorSize) {
  const uint64_t sectors = 2048 * 512 / sectorSize;
  Image image(static_cast<size_t>(sectors * sectorSize), 0);
  const uint64_t unit = 64 * 512 / sectorSize;
  PutGpt(image, sectorSize, sectors,
         {{kLinuxDataGuid, 4 * unit, 8 * unit - 1},
          {kBasicDataGuid, 8 * unit, 24 * unit - 1},
          {kBasicDataGuid, 24 * unit, 28 * unit - 1}});
  PutBytes(image, 4 * unit * sectorSize, CraftedFatBootSector(512, 9, 0));
  PutBytes(image, 8 * unit * sectorSize, CraftedFatBootSector(static_cast<uint16_t>(sectorSize), 0, 17));
  return image;
}

Image GptWithBadHeaderCrc() {
  Image image = Gpt(512);
  image[512 + 56] ^= 0xFF;  // a byte of the disk GUID
  return image;
}

Image GptWithBadEntriesCrc() {
  Image image = Gpt(512);
  image[2 * 512 + 128 + 40] ^= 0x01;  // last LBA of entry 2
  return image;
}

Image Noise() { return SeededContent(64 * 1024, 7); }

Image BadStatusByte() {
  Image image = Blank(128);
  PutBytes(image, 0, BootRecord({{0x06, 8, 8, 0x12}}));
  return image;
}

Image EmptyTable() {
  Image image = Blank(128);
  PutBytes(image, 0, BootRecord({}));
  return image;
}

struct LayoutCase {
  std::string name;
  std::function<Image()> build;
  uint32_t mbrSectorSize;
  PartitionScheme scheme;
  std::vector<PartitionExtent> expected;
};

void PrintTo(const LayoutCase& row, std::ostream* out) { *out << row.name; }

std::vector<PartitionExtent> ChainOf128() {
  std::vector<PartitionExtent> extents;
  for (uint64_t i = 0; i < MAX_LOGICAL_PARTITIONS; ++i) {
    extents.push_back({At(2 + i * 4 + 1), At(3), static_cast<int>(5 + i)});
  }
  return extents;
}

class PartitionLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(PartitionLayoutTest, FindsTheFatVolumes) {
  const LayoutCase& row = GetParam();
  const Image image = row.build();
  const PartitionLayout layout = ReadPartitionTable(image, row.mbrSectorSize);
  EXPECT_EQ(layout.scheme, row.scheme);
  ASSERT_EQ(layout.fatVolumes.size(), row.expected.size());
  for (size_t i = 0; i < row.expected.size(); ++i) {
    SCOPED_TRACE("volume " + std::to_string(i));
    EXPECT_EQ(layout.fatVolumes[i].offset, row.expected[i].offset);
    EXPECT_EQ(layout.fatVolumes[i].length, row.expected[i].length);
    EXPECT_EQ(layout.fatVolumes[i].number, row.expected[i].number);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Images, PartitionLayoutTest,
    testing::Values(
        LayoutCase{"BareFat", BareFat, 512, PartitionScheme::kBareVolume, {{0, At(128), 0}}},
        LayoutCase{"FatBootSectorWithPartitionEntry", FatWithOwnPartitionEntry, 512,
                   PartitionScheme::kBareVolume, {{0, At(128), 0}}},
        LayoutCase{"MbrPrimariesThenLogicals", MbrWithLogicals, 512, PartitionScheme::kMbr,
                   {{At(64), At(64), 1}, {At(192), At(64), 3}, {At(272), At(32), 5},
                    {At(392), At(100), 7}}},
        LayoutCase{"LogicalChainLoopIsFollowedOnce", LogicalChainLoop, 512, PartitionScheme::kMbr,
                   {{At(72), At(8), 5}, {At(104), At(8), 6}, {At(136), At(8), 7}}},
        LayoutCase{"LogicalLinkPastTheEndStops", LogicalLinkPastEnd, 512, PartitionScheme::kMbr,
                   {{At(72), At(8), 5}}},
        LayoutCase{"LongLogicalChainIsCut", LongLogicalChain, 512, PartitionScheme::kMbr,
                   ChainOf128()},
        LayoutCase{"PrimaryPastTheEndDroppedOrCut", PrimariesAtTheEdge, 512, PartitionScheme::kMbr,
                   {{At(200), At(56), 2}}},
        LayoutCase{"MbrInDeviceSectors", MbrInFourKibUnits, 4096, PartitionScheme::kMbr,
                   {{4 * 4096, 8 * 4096, 1}}},
        LayoutCase{"GptBasicDataWithFat", [] { return Gpt(512); }, 512, PartitionScheme::kGpt,
                   {{At(512), At(1024), 2}}},
        LayoutCase{"GptOnFourKibSectors", [] { return Gpt(4096); }, 512, PartitionScheme::kGpt,
                   {{At(512), At(1024), 2}}},
        LayoutCase{"GptHeaderCrcMismatch", GptWithBadHeaderCrc, 512, PartitionScheme::kMbr, {}},
        LayoutCase{"GptEntriesCrcMismatch", GptWithBadEntriesCrc, 512, PartitionScheme::kMbr, {}},
        LayoutCase{"NoSignature", Noise, 512, PartitionScheme::kNone, {}},
        LayoutCase{"StatusByteNotBootFlag", BadStatusByte, 512, PartitionScheme::kNone, {}},
        LayoutCase{"SignatureWithoutEntries", EmptyTable, 512, PartitionScheme::kNone, {}},
        LayoutCase{"ShorterThanASector", [] { return Image(100, 0); }, 512,
                   PartitionScheme::kNone, {}}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(PartitionTypeTest, OnlyFatTypesBecomeVolumes) {
  const std::set<int> fatTypes = {0x01, 0x04, 0x06, 0x0B, 0x0C, 0x0E,
                                  0x11, 0x14, 0x16, 0x1B, 0x1C, 0x1E};
  for (int type = 0; type < 256; ++type) {
    Image image = Blank(64);
    PutBytes(image, 0, BootRecord({{static_cast<uint8_t>(type), 8, 8}}));
    const PartitionLayout layout = ReadPartitionTable(image);
    EXPECT_EQ(layout.fatVolumes.size(), fatTypes.count(type)) << "type " << type;
  }
}

// The reader must never ask for bytes outside the image it was told about.
TEST(PartitionReaderTest, ReadsStayInsideTheImage) {
  for (const auto& build : {MbrWithLogicals, LogicalLinkPastEnd, LongLogicalChain, PrimariesAtTheEdge}) {
    const Image image = build();
    bool outside = false;
    const ImageReader read = [&](uint64_t offset, std::span<uint8_t> out) {
      if (offset > image.size() || image.size() - offset < out.size()) {
        outside = true;
        return false;
      }
      std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
      return true;
    };
    ReadPartitionTable(image.size(), 512, read);
    EXPECT_FALSE(outside);
  }
}

// The test that tells a bare FAT volume from a partition table: one field changed per row.
TEST(BootSectorProbe, PlausibleFatBootSectors) {
  const struct {
    const char* name;
    size_t offset;
    std::vector<uint8_t> bytes;
    bool fat;
  } rows[] = {
      {"crafted as is", 0, {0xEB}, true},
      {"near jump", 0, {0xE9}, true},
      {"no jump", 0, {0xFA}, false},
      {"4096 bytes per sector", 11, {0x00, 0x10}, true},
      {"256 bytes per sector", 11, {0x00, 0x01}, false},
      {"1536 bytes per sector", 11, {0x00, 0x06}, false},
      {"8192 bytes per sector", 11, {0x00, 0x20}, false},
      {"64 sectors per cluster", 13, {64}, true},
      {"3 sectors per cluster", 13, {3}, false},
      {"0 sectors per cluster", 13, {0}, false},
      {"no reserved sectors", 14, {0, 0}, false},
      {"no FAT", 16, {0}, false},
  };
  for (const auto& row : rows) {
    auto boot = CraftedFatBootSector(512, 9, 0);
    std::copy(row.bytes.begin(), row.bytes.end(), boot.begin() + static_cast<std::ptrdiff_t>(row.offset));
    EXPECT_EQ(LooksLikeFatBootSector(boot), row.fat) << row.name;
  }
  const auto boot = CraftedFatBootSector(512, 9, 0);
  EXPECT_FALSE(LooksLikeFatBootSector(std::span(boot).first(511)));
  EXPECT_FALSE(IsFat32BootSector(boot));
  EXPECT_TRUE(IsFat32BootSector(CraftedFatBootSector(512, 0, 100)));
}

TEST(Crc32Test, MatchesTheIeeeCheckValue) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(std::span(reinterpret_cast<const uint8_t*>(check.data()), check.size())), 0xCBF43926u);
  EXPECT_EQ(Crc32({}), 0u);
}

}  // namespace
