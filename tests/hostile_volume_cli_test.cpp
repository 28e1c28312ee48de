// Crafted volumes of every kind that once made the program do unbounded work or hold
// unbounded memory, run through the CLI: it scans and recovers them and ends with an exit
// status of its own (0, 1 or 2), never by a signal, also with its address space capped.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Slot = FatImageBuilder::Slot;

// Sanitizer builds reserve far more address space than any cap a test could set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanCapAddressSpace = false;
#else
constexpr bool kCanCapAddressSpace = true;
#endif
constexpr const char* kAddressSpaceCap = "--as=1073741824";

void AddDeleted(FatImageBuilder& b, FatImageBuilder::Directory dir, uint32_t& slot, const std::string& longName,
                const std::string& name11, uint32_t startCluster, uint32_t size) {
  for (Slot s : FatImageBuilder::LongNameSlots(longName, FatImageBuilder::ShortNameChecksum(name11))) {
    s[0] = FatImageBuilder::kDeletedMark;
    b.WriteSlot(dir, slot++, s);
  }
  Slot entry = FatImageBuilder::ShortEntry(name11, FatImageBuilder::kAttrArchive, startCluster, size);
  entry[0] = FatImageBuilder::kDeletedMark;
  b.WriteSlot(dir, slot++, entry);
}

std::string Number(uint32_t n, size_t digits) {
  std::string text = std::to_string(n);
  return std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

// 200 nested directories with 60-character names, 300 deleted files at the bottom.
std::vector<uint8_t> DeepTree() {
  FatImageBuilder b(FatImageLayout::Fat16(40960, 1));
  FatImageBuilder::Directory dir = b.Root();
  for (uint32_t level = 0; level < 200; ++level) {
    dir = b.MakeDirectory(dir, "Level " + Number(level, 3) + " " + std::string(50, 'd'), level == 199 ? 80 : 1).value();
  }
  const uint32_t data = b.AllocateChain(1).front();
  b.SetFat(data, 0);
  uint32_t slot = 2;
  for (uint32_t i = 0; i < 300; ++i) AddDeleted(b, dir, slot, "File " + Number(i, 4) + ".txt", "FILE" + Number(i, 4) + "TXT", data, 100);
  return b.Build();
}

// 2,000 directories whose chains loop back to their own first cluster.
std::vector<uint8_t> LoopingDirectories() {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  const auto loops = b.MakeDirectory(b.Root(), "LOOPS", 130).value();
  for (uint32_t i = 0; i < 2000; ++i) {
    const uint32_t cluster = b.AllocateChain(1).front();
    b.SetFat(cluster, cluster);
    b.WriteSlot(loops, 2 + i, FatImageBuilder::ShortEntry("LOOP" + Number(i, 4), FatImageBuilder::kAttrDirectory, cluster, 0));
  }
  return b.Build();
}

// 600 deleted files that share one start cluster on a volume whose only other free
// cluster is the last: every file's second cluster lies past the volume's end and round.
std::vector<uint8_t> NearlyFull() {
  FatImageBuilder b(FatImageLayout::Fat16(40960, 1));
  const auto many = b.MakeDirectory(b.Root(), "MANY", 160).value();
  const uint32_t shared = many.cluster + 170;
  for (uint32_t c = 2; c + 1 < b.clusterLimit(); ++c) {
    if (c != shared && b.Fat(c) == 0u) b.SetFat(c, 0xFFFF);
  }
  uint32_t slot = 2;
  for (uint32_t i = 0; i < 600; ++i) AddDeleted(b, many, slot, "Part " + Number(i, 4) + ".bin", "PART" + Number(i, 4) + "BIN", shared, 1024);
  return b.Build();
}

// 600 deleted files whose names cannot be file names, all with one extension.
std::vector<uint8_t> UnusableNames() {
  FatImageBuilder b(FatImageLayout::Fat16(40960, 1));
  const auto many = b.MakeDirectory(b.Root(), "MANY", 160).value();
  const uint32_t data = b.AllocateChain(1).front();
  b.SetFat(data, 0);
  uint32_t slot = 2;
  for (uint32_t i = 0; i < 600; ++i) {
    AddDeleted(b, many, slot, "a/b \xe2\x80\xae " + Number(i, 4) + ".txt", "AB" + Number(i, 6) + "TXT", data, 100);
  }
  return b.Build();
}

// A boot sector that declares a FAT of 65,535 sectors for 100 clusters.
std::vector<uint8_t> HugeDeclaredFat() {
  FatImageLayout layout = FatImageLayout::Fat16(20480, 1);
  layout.sectorsPerFat = 65535;
  layout.totalSectors = layout.reservedSectors + 2u * 65535 + 32 + 100;
  FatImageBuilder b(layout);
  const auto file = b.AddFile(b.Root(), "Letter.txt", "dear Ana");
  b.Delete(b.Root(), file.value().slotIndex);
  return b.Build();
}

// A deleted root file whose long name reads as the path of a file in a directory.
std::vector<uint8_t> SpoofedPath() {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto docs = b.MakeDirectory(b.Root(), "DOCS").value();
  const auto real = b.AddFile(docs, "secret.txt", "the real one").value();
  b.Delete(docs, real.slotIndex);
  const uint32_t data = b.AllocateChain(1).front();
  b.WriteClusterData(data, std::vector<uint8_t>(12, 'x'));
  b.SetFat(data, 0);
  uint32_t slot = 3;
  AddDeleted(b, b.Root(), slot, "DOCS/secret.txt", "DOCSSE~1TXT", data, 12);
  return b.Build();
}

struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
};
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class HostileVolumeCli : public testing::TestWithParam<HostileCase> {};

testing::AssertionResult EndsByItsOwnExitStatus(const std::vector<std::string>& argv) {
  const ToolResult result = RunTool(argv);
  if (result.exitCode >= 0 && result.exitCode <= 2) return testing::AssertionSuccess();
  return testing::AssertionFailure() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " ended with "
                                     << result.exitCode << " (-1: a signal); stderr: " << result.err.substr(0, 400);
}

TEST_P(HostileVolumeCli, ScanAndRecoverEndWithAnExitStatus) {
  TempDir dir;
  const fs::path image = dir / "hostile.img";
  WriteFileBytes(image, GetParam().image());
  const uint64_t before = FileHash(image);

  const std::vector<std::vector<std::string>> runs = {
      {"scan", image.string()},
      {"scan", "--json", image.string()},
      {"recover", "--all", "--to", (dir / "out").string(), image.string()},
  };
  for (const std::vector<std::string>& run : runs) {
    std::vector<std::string> argv{SV_CLI_PATH};
    argv.insert(argv.end(), run.begin(), run.end());
    EXPECT_TRUE(EndsByItsOwnExitStatus(argv));
    if (kCanCapAddressSpace) {
      std::vector<std::string> capped{"prlimit", kAddressSpaceCap, "--"};
      capped.insert(capped.end(), argv.begin(), argv.end());
      if (run.front() == "recover") capped[capped.size() - 2] = (dir / "capped-out").string();
      EXPECT_TRUE(EndsByItsOwnExitStatus(capped)) << "under prlimit " << kAddressSpaceCap;
    }
  }
  EXPECT_EQ(FileHash(image), before);
}

INSTANTIATE_TEST_SUITE_P(Crafted, HostileVolumeCli,
                         testing::Values(HostileCase{"DeepTreeOfLongNames", DeepTree},
                                         HostileCase{"DirectoriesLoopingToThemselves", LoopingDirectories},
                                         HostileCase{"NearlyFullVolume", NearlyFull},
                                         HostileCase{"UnusableNamesOfOneExtension", UnusableNames},
                                         HostileCase{"HugeDeclaredFat", HugeDeclaredFat},
                                         HostileCase{"NameThatReadsAsAPath", SpoofedPath}),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

}  // namespace
