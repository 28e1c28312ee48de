// salvexa-vantro-cli scan, run as a program: its output formats, its messages and its
// exit codes.

#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

// Checks a JSON document the way a strict consumer reads it: UTF-8, then JSON.
constexpr const char* kJsonCheck =
    "import json, sys\n"
    "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))\n"
    "print(d['drive'], d['fileSystem'], d['recordCount'], len(d['records']))\n"
    "print('\\n'.join(r['path'] + '|' + str(r['kind']) for r in d['records'] if r['depth'] > 0))\n";

// The checked JSON's summary line and "path|kind" lines; empty when it does not parse.
std::string CheckedJson(const TempDir& dir, const std::string& json) {
  // Each call writes to the same name in dir, so a second call replaces the first call's document;
  // the tests' images use other names.
  const std::string path = (dir / "out.json").string();
  WriteFileBytes(path, std::vector<uint8_t>(json.begin(), json.end()));
  // Bad UTF-8, bad JSON or a missing key raises in Python and gives a nonzero exit code. The empty
  // string returned then makes the caller's find checks fail.
  const ToolResult checked = RunTool({"python3", "-c", kJsonCheck, path});
  return checked.exitCode == 0 ? checked.out : std::string();
}

// The same sample image goes through three scans, so the JSON, the text table and the short-name
// listing are compared against one known volume.
TEST(CliScan, SampleVolumeAsJsonAndAsText) {
  TempDir dir;
  const std::string sample = SampleCopy(dir);
  const ToolResult json = Cli({"scan", "--json", sample});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::string checked = CheckedJson(dir, json.out);
  // The summary line begins with the drive letter and the file system, separated by spaces; the
  // closing space keeps a longer file system name from matching.
  EXPECT_NE(checked.find("A FAT12 "), std::string::npos) << checked;
  EXPECT_NE(checked.find("Documents/Projects 2024/report draft.txt|deletedFile"), std::string::npos) << checked;
  EXPECT_NE(checked.find("Old Stuff|deletedDirectory"), std::string::npos) << checked;

  const ToolResult text = Cli({"scan", sample});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("Name"), std::string::npos);
  EXPECT_NE(text.out.find("Recovery Chances"), std::string::npos);
  EXPECT_NE(text.out.find("Old Stuff/ (deleted)"), std::string::npos) << text.out;
  // The two leading spaces check the indentation: this directory lies inside Documents, so its row
  // must be set in.
  EXPECT_NE(text.out.find("  Projects 2024/"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("fair"), std::string::npos);

  const ToolResult shortNames = Cli({"scan", "--no-long-names", sample});
  EXPECT_NE(shortNames.out.find("HOLIDA~1.JPG"), std::string::npos) << shortNames.out;
}

TEST(CliScan, NamesFromTheVolumeCannotActOnTheTerminal) {
  TempDir dir;
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  uint32_t slot = 0;
  ASSERT_TRUE(b.WriteDeletedEntry(root, slot, "x\x1b[31m\x07\\..\xe2\x80\xae.txt", "X_31M~1 TXT", 0, 0));
  ASSERT_GT(slot, 1u);  // long-name slots in front of the entry
  const std::string image = (dir / "names.img").string();
  ASSERT_TRUE(b.WriteTo(image));

  const ToolResult text = Cli({"scan", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.out.find('\x07'), std::string::npos);
  EXPECT_EQ(text.out.find("\xe2\x80\xae"), std::string::npos);
  EXPECT_NE(text.out.find("x\\x1b[31m\\x07\\\\..\\u202e.txt"), std::string::npos) << text.out;

  const ToolResult json = Cli({"scan", "--json", image});
  ASSERT_EQ(json.exitCode, 0);
  EXPECT_EQ(json.out.find('\x1b'), std::string::npos);
  const std::string checked = CheckedJson(dir, json.out);
  // The path escapes the name's own backslash; the name stays as it is.
  EXPECT_NE(checked.find("x\x1b[31m\x07\\\\..\xe2\x80\xae.txt|deletedFile"), std::string::npos) << checked;
}

TEST(CliScan, Fat32VolumeIsScannedByTheFat32Scanner) {
  TempDir dir;
  RealImage image((dir / "fat32.img").string());
  // 40 << 20 is 41,943,040 bytes, or 81,920 sectors of 512 bytes. At one sector per cluster that
  // stays above the 65,525 clusters from which a volume counts as FAT32.
  ASSERT_TRUE(image.Format(FatType::kFat32, 40 << 20, {"-s", "1"}));
  const std::string host = (dir / "file").string();
  WriteFileBytes(host, SeededContent(900, 9));
  ASSERT_TRUE(image.CopyIn(host, "::/Deleted on FAT32.bin"));
  ASSERT_TRUE(image.Delete("::/Deleted on FAT32.bin"));
  const ToolResult json = Cli({"scan", "--json", image.path()});
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const std::string checked = CheckedJson(dir, json.out);
  EXPECT_NE(checked.find("C FAT32 "), std::string::npos) << checked;
  EXPECT_NE(checked.find("Deleted on FAT32.bin|deletedFile"), std::string::npos) << checked;
}

TEST(CliScan, UsageErrorsExitWithTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    const char* expectedInError;
  };
  const std::vector<Case> cases = {
      {{"scan"}, "or a drive of the machine with --drive LETTER"},
      {{"scan", "--frobnicate", "A=" + (dir / "missing.img").string()}, "--frobnicate"},
      {{"scan", "--drive"}, "--drive"},
      {{"scan", (dir / "missing.img").string()}, "missing.img"},
      {{"launch"}, "unknown command"},
  };
  for (const Case& c : cases) {
    const ToolResult result = Cli(c.arguments);
    EXPECT_EQ(result.exitCode, 2) << c.arguments[0];
    EXPECT_NE(result.err.find(c.expectedInError), std::string::npos) << result.err;
  }
}

TEST(CliScan, DriveOptionPicksTheVolume) {
  TempDir dir;
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto file = b.AddFile(b.Root(), "Only on B.txt", "b");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  const std::string image = (dir / "b.img").string();
  ASSERT_TRUE(b.WriteTo(image));
  // The sample comes first and takes A, which leaves B for the second image. The option is given
  // in lower case, while the heading must show the capital letter.
  const ToolResult result = Cli({"scan", "--drive", "b", SampleCopy(dir), image});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_NE(result.out.find("Drive B:"), std::string::npos);
  EXPECT_NE(result.out.find("Only on B.txt"), std::string::npos) << result.out;
}

}  // namespace
