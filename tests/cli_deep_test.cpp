// --deep through the CLI: a deleted folder of three clusters, made by mtools, comes back
// whole under its own path with `recover --deep`, where the plain scan sees only the
// files of its first cluster.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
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

}  // namespace
