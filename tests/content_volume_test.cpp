// The content check on a real card: files of every format the check knows, put on a FAT32
// volume by mkfs.fat and mtools, deleted, and partly overwritten by later files that the
// volume's next-free hint sends into the middle of some of them, as a camera or a computer
// that allocates from the hint does. Every file whose recovered bytes differ from the
// original must be found damaged from the first changed byte on, every other one intact,
// in place (scan --check) and after recovery alike.
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "content/ContentCheck.h"
#include "tests/support/CliRun.h"
#include "tests/support/ContentSamples.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {
constexpr uint64_t kVolumeBytes = uint64_t{64} << 20;
constexpr uint32_t kClusterBytes = 512;  // -s 1: enough clusters for FAT32 on 64 MiB
constexpr size_t kLaterFileBytes = 3 * kClusterBytes;

const char* const kKinds[] = {"jpeg", "png", "gif", "zip", "docx", "odt", "jar", "pdf",
                              "wav",  "avi", "ogg", "mp3", "mp4", "gz",  "xz",  "txt"};
// Formats whose structure does not cover all of their data: a changed byte in the middle
// of a WAV's samples breaks nothing the check can see.
const std::set<std::string> kNotCoveringData = {"wav"};
// Formats that report the start of the unit (chunk, page, member) whose checksum failed,
// which may lie in front of the first changed byte.
const std::set<std::string> kReportingUnits = {"png", "ogg", "zip", "docx", "odt", "jar", "gz", "xz", "pdf"};

struct Placed {
  std::string kind;
  std::string name;  // on the volume, in DCIM/
  std::vector<uint8_t> bytes;
  uint32_t startCluster = 0;
  uint32_t clusters = 0;
  bool overwritten = false;
};

// The first cluster mshowfat gives for a file ("<3-69>").
testing::AssertionResult StartCluster(const RealImage& image, const std::string& target, uint32_t& cluster) {
  std::string out;
  if (auto ok = ToolSucceeds({"mshowfat", "-i", image.path(), target}, &out); !ok) return ok;
  std::smatch match;
  if (!std::regex_search(out, match, std::regex("<([0-9]+)"))) {
    return testing::AssertionFailure() << "no cluster in mshowfat's " << out;
  }
  cluster = static_cast<uint32_t>(std::stoul(match[1]));
  return testing::AssertionSuccess();
}


// The "Content" column of a file's line in scan --check's text output.
std::string ContentColumn(const std::string& listing, const std::string& name) {
  std::smatch match;
  const std::regex line("\\n\\s*" + std::regex_replace(name, std::regex("[.]"), "\\.") +
                        "\\s.*?\\d\\d:\\d\\d:\\d\\d  ([^\\n(]*)");
  if (!std::regex_search(listing, match, line)) return "(no line)";
  std::string column = match[1];
  while (!column.empty() && column.back() == ' ') column.pop_back();
  return column;
}

size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size() == b.size() ? SIZE_MAX : n;
}

class ContentOnACard : public testing::Test {
 protected:
  void SetUp() override {
    image_ = RealImage((dir_ / "card.img").string());
    ASSERT_TRUE(image_.Format(FatType::kFat32, kVolumeBytes, {"-s", "1"}));
    ASSERT_TRUE(image_.MakeDir("::/DCIM"));
    // Two of each kind: the first is overwritten in its middle, the second stays whole.
    size_t bytes = 40 << 10;
    for (const char* kind : kKinds) {
      for (const char* which : {"overwritten", "kept-whole"}) {
        ContentSample sample;
        ASSERT_TRUE(MakeContentSample(kind, dir_ / "samples" / (std::string(kind) + which), bytes, sample));
        Placed placed{kind, std::string(which) + "-" + sample.name, sample.bytes};
        const fs::path host = dir_ / "samples" / (std::string(kind) + which) / sample.name;
        ASSERT_TRUE(image_.CopyIn(host.string(), "::/DCIM/" + placed.name));
        ASSERT_TRUE(StartCluster(image_, "::/DCIM/" + placed.name, placed.startCluster));
        placed.clusters = static_cast<uint32_t>((placed.bytes.size() + kClusterBytes - 1) / kClusterBytes);
        placed.overwritten = std::string(which) == "overwritten";
        files_.push_back(std::move(placed));
        bytes += 7 << 10;
      }
    }
    for (const Placed& placed : files_) ASSERT_TRUE(image_.Delete("::/DCIM/" + placed.name));
    std::vector<uint8_t> later(kLaterFileBytes);
    for (size_t i = 0; i < later.size(); ++i) later[i] = static_cast<uint8_t>((i * 7919) >> 3);
    WriteWholeFile(dir_ / "later.bin", later);
    int n = 0;
    for (const Placed& placed : files_) {
      if (!placed.overwritten) continue;
      image_.SetNextFreeHint(placed.startCluster + placed.clusters / 2);
      ASSERT_TRUE(image_.CopyIn((dir_ / "later.bin").string(), "::/LATER" + std::to_string(++n) + ".BIN"));
    }
  }

  TempDir dir_;
  RealImage image_{""};
  std::vector<Placed> files_;
};

TEST_F(ContentOnACard, EveryDamagedFileIsFoundFromItsFirstChangedByteAndNoWholeOne) {
  const ToolResult scan = Cli({"scan", "--check", "--quiet", image_.path()});
  ASSERT_EQ(scan.exitCode, 0) << scan.err;
  const fs::path out = dir_ / "out";
  const ToolResult recover = Cli({"recover", "--all", "--check", "--quiet", "--to", out.string(), image_.path()});
  ASSERT_TRUE(fs::is_directory(out / "DCIM")) << recover.out << recover.err;

  ContentCheck check;
  size_t damaged = 0;
  size_t found = 0;
  size_t intact = 0;
  for (const Placed& placed : files_) {
    SCOPED_TRACE(placed.name);
    const std::vector<uint8_t> recovered = ReadWholeFile(out / "DCIM" / placed.name);
    ASSERT_EQ(recovered.size(), placed.bytes.size()) << scan.out;
    const size_t changed = FirstDifference(recovered, placed.bytes);
    const ContentVerdict after = check.CheckBytes(recovered, placed.name);
    // In place and after recovery the same bytes, so the same verdict.
    EXPECT_EQ(ContentColumn(scan.out, placed.name), after.Text());
    if (changed == SIZE_MAX) {
      ++intact;
      EXPECT_EQ(after.state, ContentState::kIntact) << after.Text() << ": " << after.what;
      continue;
    }
    ++damaged;
    EXPECT_TRUE(placed.overwritten) << "a file that no later file touched came back changed at " << changed;
    if (after.state == ContentState::kDamaged) ++found;
    if (kNotCoveringData.count(placed.kind) != 0) continue;
    ASSERT_EQ(after.state, ContentState::kDamaged) << "changed from byte " << changed;
    EXPECT_LE(after.offset, recovered.size()) << after.what;
    if (kReportingUnits.count(placed.kind) == 0) {
      EXPECT_GE(after.offset, changed) << after.what;
    }
  }
  EXPECT_EQ(damaged, std::size(kKinds)) << "every overwritten file comes back changed";
  EXPECT_EQ(intact, std::size(kKinds));
  std::cout << "damaged files found: " << found << " of " << damaged << "\n";
  // The recover run's summary counts what it checked.
  EXPECT_NE(recover.out.find(std::to_string(files_.size()) + " recovered: " + std::to_string(intact + damaged - found) +
                             " intact, " + std::to_string(found) + " damaged, 0 not checked"),
            std::string::npos)
      << recover.out;
}
}  // namespace
