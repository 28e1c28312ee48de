// --deep through the CLI: a deleted folder of three clusters, made by mtools, comes back
// whole under its own path with `recover --deep`, where the plain scan sees only the
// files of its first cluster; an image cut short of its declared size is searched to its
// end, and the summary counts what lay past it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "format/LittleEndian.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Builds a FAT16 image holding one deleted folder, scans it with and without --deep, then recovers
// the folder and compares each file byte by byte with what was copied in. The image's hash is
// taken before the scans and again at the end, so a write to the source by any of the runs fails
// the test.
TEST(CliDeep, ScanListsAndRecoverBringsBackTheWholeFolder) {
  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat16, 16 << 20, {"-s", "1"}));
  ASSERT_TRUE(image.MakeDir("::/Holiday Album"));
  std::vector<std::string> names;
  // The count and name length make the folder outgrow a cluster. A 27-character name takes three
  // long-name entries plus the short one, 128 bytes; ten files and the two dot entries make 1344
  // bytes, three clusters of 512.
  for (uint32_t i = 0; i < 10; ++i) {
    const std::string name = "Picture number " + std::to_string(10 + i) + " of us.jpg";
    WriteFileBytes(dir / "host", SeededContent(700 + 37 * i, 100 + i));
    ASSERT_TRUE(image.CopyIn((dir / "host").string(), "::/Holiday Album/" + name));
    names.push_back(name);
  }
  ASSERT_TRUE(image.DeleteTree("::/Holiday Album"));
  const uint64_t before = FileHash(image.path());

  const ToolResult plain = RunTool({SV_CLI_PATH, "scan", image.path()});
  const ToolResult deep = RunTool({SV_CLI_PATH, "scan", "--deep", image.path()});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_EQ(deep.exitCode, 0) << deep.err;
  size_t plainSeen = 0;
  for (const std::string& name : names) {
    plainSeen += plain.out.find(name) != std::string::npos ? 1 : 0;
    EXPECT_NE(deep.out.find(name), std::string::npos) << name;
  }
  // If the plain scan saw all the names, the deep scan's success would prove nothing.
  EXPECT_LT(plainSeen, names.size());

  const fs::path out = dir / "out";
  const ToolResult recover = RunTool({SV_CLI_PATH, "recover", "--deep", "--quiet", "--under", "Holiday Album", "--to",
                                      out.string(), image.path()});
  EXPECT_EQ(recover.exitCode, 0) << recover.err;
  for (uint32_t i = 0; i < names.size(); ++i) {
    // Repeats the size and seed formulas of the loop that wrote the files; change both together.
    EXPECT_EQ(ReadFileBytes(out / "Holiday Album" / names[i]), SeededContent(700 + 37 * i, 100 + i)) << names[i];
  }
  EXPECT_EQ(FileHash(image.path()), before);
}

// The data clusters a FAT32 boot sector declares, and where its data area starts.
struct Fat32Extent {
  uint64_t firstDataSector;
  uint64_t sectorsPerCluster;
  uint64_t dataClusters;
};
Fat32Extent Fat32ExtentOf(const std::string& image) {
  const std::vector<uint8_t> boot = ReadFileRange(image, 0, 512);
  const uint64_t first = le16(boot, 14) + uint64_t{boot[16]} * le32(boot, 36);
  return {first, boot[13], (le32(boot, 32) - first) / boot[13]};
}

// A 64 GiB FAT32 volume of 32 KiB clusters (made sparse) whose image an imaging run cut
// at 24 MiB, a few clusters into its data area: the search reads what is there and stops
// at the end instead of failing a read for every block of the 2 million clusters declared.
TEST(CliDeep, AnImageCutShortIsSearchedToItsEndAndTheSummaryCountsWhatLayPast) {
  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat32, uint64_t{64} << 30, {"-s", "64"}));
  ASSERT_TRUE(image.MakeDir("::/Holiday Album"));
  WriteFileBytes(dir / "host", SeededContent(5000, 7));
  ASSERT_TRUE(image.CopyIn((dir / "host").string(), "::/Holiday Album/Picture of us.jpg"));
  ASSERT_TRUE(image.DeleteTree("::/Holiday Album"));
  constexpr uint64_t kCutBytes = uint64_t{24} << 20;
  fs::resize_file(image.path(), kCutBytes);
  const Fat32Extent extent = Fat32ExtentOf(image.path());
  ASSERT_GT(kCutBytes / 512, extent.firstDataSector + extent.sectorsPerCluster) << "the cut lies in the data area";
  // Only the root directory's cluster is in use; the clusters from the first one that
  // does not lie whole before the cut are past the end.
  const uint64_t readableClusters = (kCutBytes / 512 - extent.firstDataSector) / extent.sectorsPerCluster;
  const uint64_t pastEnd = extent.dataClusters - readableClusters;
  const uint64_t read = readableClusters - 1;

  const ToolResult text = RunTool({SV_CLI_PATH, "scan", "--deep", image.path()});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Picture of us.jpg"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find(" The search for lost directory clusters stopped at the end of the image or device: " +
                          std::to_string(pastEnd) + " free clusters lie past it.\n"),
            std::string::npos)
      << text.out;
  const ToolResult json = RunTool({SV_CLI_PATH, "scan", "--deep", "--json", image.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  EXPECT_NE(json.out.find("\"lostClusterSearch\": {\"freeClustersRead\": " + std::to_string(read) +
                          ", \"freeClustersPastEnd\": " + std::to_string(pastEnd) + "}"),
            std::string::npos)
      << json.out;
  // Without the search nothing is said about the clusters past the end.
  const ToolResult plain = RunTool({SV_CLI_PATH, "scan", "--json", image.path()});
  EXPECT_EQ(plain.out.find("lostClusterSearch"), std::string::npos) << plain.out;
}

}  // namespace
