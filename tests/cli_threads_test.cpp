// salvexa-vantro-cli --threads N: one thread count for the scan, its listing and the
// recover command's scan. Every count gives the output and the files of the default, on a
// real FAT32 volume large enough that every kind of concurrency takes part (directories
// walked ahead, a FAT of several MiB read in parts side by side, a listing of many blocks)
// and on the sample floppy; a count outside 1 to 64 is a usage error.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// 300 MiB of 512-byte clusters (a FAT of 2.4 MB), 12 directories of 10 files each, of
// which every other file and one whole directory are deleted.
testing::AssertionResult MakeVolume(const TempDir& dir, std::string* path) {
  const RealImage image((dir / "threads.img").string());
  *path = image.path();
  if (auto made = image.Format(FatType::kFat32, uint64_t{300} << 20, {"-s", "1"}); !made) return made;
  for (uint32_t d = 0; d < 12; ++d) {
    const std::string folder = "::/Folder number " + std::to_string(d);
    if (auto made = image.MakeDir(folder); !made) return made;
    for (uint32_t f = 0; f < 10; ++f) {
      const fs::path host = dir / "file";
      WriteFileBytes(host, SeededContent(700 + 500 * f, d * 10 + f));
      const std::string target = folder + "/A file with a long name " + std::to_string(f) + ".bin";
      if (auto copied = image.CopyIn(host.string(), target); !copied) return copied;
      if (f % 2 == 1) {
        if (auto deleted = image.Delete(target); !deleted) return deleted;
      }
    }
  }
  return image.DeleteTree("::/Folder number 7");
}

// Every file below root, by its path relative to root, with its bytes.
std::map<std::string, std::vector<uint8_t>> FilesBelow(const fs::path& root) {
  std::map<std::string, std::vector<uint8_t>> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFileBytes(entry.path());
  }
  return files;
}

class CliThreads : public testing::TestWithParam<const char*> {};

TEST_P(CliThreads, GiveTheOutputAndFilesOfTheDefault) {
  TempDir dir;
  std::string volume;
  ASSERT_TRUE(MakeVolume(dir, &volume));
  // A copy of the sample of our own: a volume is locked while it is scanned, and other
  // tests scan the sample at the same time.
  const std::string sample = (dir / "sample.img").string();
  fs::copy_file(SV_SAMPLE_VOLUME, sample);
  const std::string threads = GetParam();
  for (const std::string& image : {volume, sample}) {
    for (const std::vector<std::string>& scan :
         {std::vector<std::string>{"scan"}, {"scan", "--json"}, {"scan", "--deep", "--json"}}) {
      std::vector<std::string> counted = scan;
      counted.insert(counted.end(), {"--threads", threads, image});
      std::vector<std::string> plain = scan;
      plain.push_back(image);
      const ToolResult withCount = Cli(counted);
      const ToolResult byDefault = Cli(plain);
      ASSERT_EQ(withCount.exitCode, 0) << withCount.err;
      EXPECT_EQ(withCount.exitCode, byDefault.exitCode);
      EXPECT_EQ(withCount.out, byDefault.out) << scan.back() << " " << image;
      EXPECT_EQ(withCount.err, byDefault.err);
    }
    // The report names the destination: both runs write to the same path in turn.
    const fs::path out = dir / "out";
    const ToolResult withCount = Cli({"recover", "--all", "--threads", threads, "--to", out.string(), image});
    ASSERT_EQ(withCount.exitCode, 0) << withCount.err;
    const auto countedFiles = FilesBelow(out);
    fs::remove_all(out);
    const ToolResult byDefault = Cli({"recover", "--all", "--to", out.string(), image});
    EXPECT_EQ(withCount.out, byDefault.out);
    EXPECT_FALSE(countedFiles.empty());
    EXPECT_EQ(countedFiles, FilesBelow(out)) << image;
    fs::remove_all(out);
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, CliThreads, testing::Values("1", "2", "3", "64"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string("Threads") + info.param;
                         });

TEST(CliThreadsOption, CountOutsideOneToSixtyFourIsAUsageError) {
  TempDir dir;
  const std::string sample = (dir / "sample.img").string();
  fs::copy_file(SV_SAMPLE_VOLUME, sample);
  for (const char* command : {"scan", "recover"}) {
    for (const char* count : {"0", "65", "-1", "two", "1.5", ""}) {
      std::vector<std::string> argv{command, "--threads", count};
      if (std::string(command) == "recover") argv.insert(argv.end(), {"--all", "--to", "/nonexistent/out"});
      argv.push_back(sample);
      const ToolResult run = Cli(argv);
      EXPECT_EQ(run.exitCode, 2) << command << " --threads '" << count << "': " << run.err;
      EXPECT_NE(run.err.find("--threads"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
    }
  }
}

}  // namespace
