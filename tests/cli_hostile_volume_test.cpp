// salvexa-vantro-cli on volumes built to break it. Every crafted volume that once made the
// program do unbounded work or hold unbounded memory is scanned and recovered, also with
// the address space capped, and the program ends with an exit status of its own (0, 1 or
// 2), never by a signal. Then what the deep tree and the path-spoofing volume must give:
// a deep tree of long names whose paths would not fit in memory all at once, names that
// try to pass for record paths of other files, and several records at one path.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

using Directory = FatImageBuilder::Directory;

// Sanitizer builds reserve far more address space than any cap a test could set.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kCanCapAddressSpace = false;
#else
constexpr bool kCanCapAddressSpace = true;
#endif
constexpr const char* kAddressSpaceCap = "--as=1073741824";

std::string Number(uint32_t n, size_t digits) {
  std::string text = std::to_string(n);
  return std::string(digits > text.size() ? digits - text.size() : 0, '0') + text;
}

std::string WriteImage(const TempDir& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
  const fs::path image = dir / name;
  WriteFileBytes(image, bytes);
  return image.string();
}

constexpr uint32_t kDepth = 300;
constexpr size_t kDirectoryNameLength = 90;
constexpr uint32_t kDeletedAtTheBottom = 2000;
// The bottom directory: three slots per file (two long-name slots and the entry).
constexpr uint32_t kBottomClusters = (kDeletedAtTheBottom * 3 + 64) / 64 + 1;

// 300 nested directories with 90-character names, 2,000 deleted files at the bottom: the
// files' paths hold about 55 MB together, the deepest directory path about 27 KB.
std::vector<uint8_t> DeepTree() {
  FatImageBuilder b(FatImageLayout::Fat16(65536, 4));
  Directory at = b.Root();
  for (uint32_t level = 1; level <= kDepth; ++level) {
    std::string name = "Level " + std::to_string(level) + " ";
    name += std::string(kDirectoryNameLength - name.size(), 'd');
    at = b.MakeDirectory(at, name, level == kDepth ? kBottomClusters : 1).value();
  }
  // The deleted entries written slot by slot, as AddFile and Delete would leave them but
  // without their search for a free slot each time.
  uint32_t slot = 2;  // after "." and ".."
  for (uint32_t i = 0; i < kDeletedAtTheBottom; ++i) {
    const std::string longName = "gone file " + std::to_string(100000 + i) + ".txt";
    EXPECT_TRUE(b.WriteDeletedEntry(at, slot, longName, FatImageBuilder::ShortNameFor(longName), 0, 0));
  }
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
  for (uint32_t i = 0; i < 600; ++i) {
    b.WriteDeletedEntry(many, slot, "Part " + Number(i, 4) + ".bin", "PART" + Number(i, 4) + "BIN", shared, 1024);
  }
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
    b.WriteDeletedEntry(many, slot, "a/b \xe2\x80\xae " + Number(i, 4) + ".txt", "AB" + Number(i, 6) + "TXT", data, 100);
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

// A deleted root file whose long name is "DOCS/secret.txt" beside the real DOCS/secret.txt,
// and two deleted files of one name in one directory.
std::vector<uint8_t> SpoofedVolume() {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const Directory docs = b.MakeDirectory(b.Root(), "DOCS").value();
  const auto real = b.AddFile(docs, "secret.txt", "the real secret").value();
  EXPECT_TRUE(b.Delete(docs, real.slotIndex));
  // The crafted file: its entry and long-name slots written as a driver would, deleted.
  const std::string longName = "DOCS/secret.txt";
  const uint32_t cluster = b.AllocateChain(1).front();
  const std::string data = "crafted";
  EXPECT_TRUE(b.WriteClusterData(cluster, std::vector<uint8_t>(data.begin(), data.end())));
  EXPECT_TRUE(b.SetFat(cluster, 0));
  uint32_t slot = 1;  // after DOCS
  EXPECT_TRUE(b.WriteDeletedEntry(b.Root(), slot, longName, FatImageBuilder::ShortNameFor(longName), cluster,
                                  static_cast<uint32_t>(data.size())));
  for (const char* text : {"first twin", "second twin"}) {
    const auto twin = b.AddFile(b.Root(), "Twin file.txt", text).value();
    EXPECT_TRUE(b.Delete(b.Root(), twin.slotIndex));
  }
  return b.Build();
}

struct HostileCase {
  const char* name;
  std::function<std::vector<uint8_t>()> image;
};
void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class CliHostileVolume : public testing::TestWithParam<HostileCase> {};

testing::AssertionResult EndsByItsOwnExitStatus(const std::vector<std::string>& argv) {
  const ToolResult result = RunTool(argv);
  if (result.exitCode >= 0 && result.exitCode <= 2) return testing::AssertionSuccess();
  return testing::AssertionFailure() << argv[0] << " " << (argv.size() > 1 ? argv[1] : "") << " ended with "
                                     << result.exitCode << " (-1: a signal); stderr: " << result.err.substr(0, 400);
}

TEST_P(CliHostileVolume, ScanAndRecoverEndWithAnExitStatus) {
  TempDir dir;
  const fs::path image = WriteImage(dir, "hostile.img", GetParam().image());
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

INSTANTIATE_TEST_SUITE_P(Crafted, CliHostileVolume,
                         testing::Values(HostileCase{"DeepTreeOfLongNames", DeepTree},
                                         HostileCase{"DirectoriesLoopingToThemselves", LoopingDirectories},
                                         HostileCase{"NearlyFullVolume", NearlyFull},
                                         HostileCase{"UnusableNamesOfOneExtension", UnusableNames},
                                         HostileCase{"HugeDeclaredFat", HugeDeclaredFat},
                                         HostileCase{"NameThatReadsAsAPath", SpoofedVolume}),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// The record count and the longest path of a scan's JSON, checked as a strict reader does.
std::string JsonFacts(const std::string& path) {
  constexpr const char* kFacts =
      "import json, sys\n"
      "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))\n"
      "files = [r for r in d['records'] if r['kind'] == 'deletedFile']\n"
      "print(len(files), max(len(r['path']) for r in files), d['summary']['deletedFiles'])\n";
  const ToolResult facts = RunTool({"python3", "-c", kFacts, path});
  return facts.exitCode == 0 ? facts.out : "invalid: " + facts.err;
}

TEST_F(CliHostileVolume, DeepTreeOfLongNamesPrintsValidJsonInBoundedMemory) {
  TempDir dir;
  const std::string image = WriteImage(dir, "deep.img", DeepTree());
  const std::string json = (dir / "deep.json").string();
  ASSERT_TRUE(ToolSucceeds({"sh", "-c", "\"$0\" scan --json \"$1\" > \"$2\"", SV_CLI_PATH, image, json}));
  const size_t deepest = kDepth * (kDirectoryNameLength + 1) + std::string("gone file 100000.txt").size();
  EXPECT_EQ(JsonFacts(json), std::to_string(kDeletedAtTheBottom) + " " + std::to_string(deepest) + " " +
                                 std::to_string(kDeletedAtTheBottom) + "\n");
  EXPECT_GT(fs::file_size(json), uint64_t{kDeletedAtTheBottom} * deepest);

#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "address space limits do not apply under AddressSanitizer";
#else
  // All paths at once would take more than this address space; built as output goes,
  // they take one path. On one thread: the workers' stacks and heaps are address space
  // too, and how much of it they hold depends on how many are alive at once.
  const ToolResult capped = RunTool(
      {"sh", "-c", "prlimit --as=50000000 -- \"$0\" scan --threads 1 --json \"$1\" > /dev/null", SV_CLI_PATH, image});
  EXPECT_EQ(capped.exitCode, 0) << capped.err;
  const ToolResult text = RunTool(
      {"sh", "-c", "prlimit --as=50000000 -- \"$0\" scan --threads 1 \"$1\" > /dev/null", SV_CLI_PATH, image});
  EXPECT_EQ(text.exitCode, 0) << text.err;
  // Less memory than a scan needs at all: a message and exit 1, never a signal. (Below
  // some limit the loader cannot map the libraries and the program never starts.)
  for (const char* limit : {"11000000", "12000000", "13000000", "14000000"}) {
    const ToolResult starved = RunTool(
        {"sh", "-c", "prlimit --as=$2 -- \"$0\" scan --json \"$1\" > /dev/null; echo \"status $?\"", SV_CLI_PATH,
         image, limit});
    if (starved.err.find("error while loading shared libraries") != std::string::npos) continue;
    EXPECT_TRUE(starved.out == "status 0\n" || starved.out == "status 1\n") << limit << ": " << starved.out
                                                                           << starved.err;
  }
#endif
}

// A deleted file at every level of 70 nested directories (as deep as the writer's path
// length lets the tree be kept), recovered by a process that may hold only 56
// descriptors: the levels it went through are not all held open.
TEST_F(CliHostileVolume, DeepTreeRecoversWithFewDescriptors) {
  constexpr uint32_t kLevels = 70;
  TempDir dir;
  FatImageBuilder b(FatImageLayout::Fat16(65536, 4));
  Directory at = b.Root();
  std::string hostPath;
  std::vector<std::pair<std::string, std::string>> expected;  // host path under out, contents
  for (uint32_t level = 1; level <= kLevels; ++level) {
    const std::string contents = "the file of level " + std::to_string(level);
    const auto file = b.AddFile(at, "file.txt", contents).value();
    EXPECT_TRUE(b.Delete(at, file.slotIndex));
    expected.emplace_back(hostPath + "file.txt", contents);
    // One letter a level: the path of the deepest file stays within the writer's length
    // however long the temporary directory's own path is.
    const std::string name = "D";
    at = b.MakeDirectory(at, name).value();
    hostPath += name + "/";
  }
  const std::string image = (dir / "deep-files.img").string();
  ASSERT_TRUE(b.WriteTo(image));

  const fs::path out = dir / "out";
  const ToolResult run =
      RunTool({"prlimit", "--nofile=56", "--", SV_CLI_PATH, "recover", "--all", "--to", out.string(), image});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  for (const auto& [path, contents] : expected) {
    std::ifstream in(out / path, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, contents) << path;
  }
}

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(CliHostileVolume, NamesCannotPassForTheRecordPathOfAnotherFile) {
  TempDir dir;
  const std::string image = WriteImage(dir, "spoof.img", SpoofedVolume());
  const ToolResult text = Cli({"scan", image});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  EXPECT_NE(text.out.find("DOCS\\/secret.txt"), std::string::npos) << text.out;
  const ToolResult json = Cli({"scan", "--json", image});
  EXPECT_NE(json.out.find("\"name\": \"DOCS/secret.txt\", \"path\": \"DOCS\\\\/secret.txt\""), std::string::npos)
      << json.out;
  EXPECT_NE(json.out.find("\"name\": \"secret.txt\", \"path\": \"DOCS/secret.txt\""), std::string::npos) << json.out;

  const fs::path out = dir / "out";
  const ToolResult real = Cli({"recover", "--to", out.string(), "--path", "DOCS/secret.txt", image});
  ASSERT_EQ(real.exitCode, 0) << real.err;
  EXPECT_EQ(Read(out / "DOCS" / "secret.txt"), "the real secret");
  const fs::path crafted = dir / "crafted";
  const ToolResult escaped = Cli({"recover", "--flat", "--to", crafted.string(), "--path", "DOCS\\/secret.txt", image});
  EXPECT_EQ(escaped.exitCode, 0) << escaped.err;
  // Its name cannot be a file name here: a substitute name, inside the destination.
  EXPECT_FALSE(fs::exists(crafted / "DOCS"));
  ASSERT_EQ(std::distance(fs::directory_iterator(crafted), fs::directory_iterator()), 1);
  EXPECT_EQ(Read(fs::directory_iterator(crafted)->path()), "crafted");
}

TEST_F(CliHostileVolume, PathOfSeveralRecordsIsRefusedWithTheirIndicesAndAllKeepsBoth) {
  TempDir dir;
  const std::string image = WriteImage(dir, "spoof.img", SpoofedVolume());
  const fs::path out = dir / "out";
  const ToolResult run = Cli({"recover", "--to", out.string(), "Twin file.txt", image});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("Twin file.txt matches 2 records (indices "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("choose one with --index"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out));

  const ToolResult all = Cli({"recover", "--to", out.string(), "--match", "Twin*", image});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  EXPECT_EQ(Read(out / "Twin file.txt") + "|" + Read(out / "Twin file (2).txt"), "first twin|second twin");
}

TEST_F(CliHostileVolume, ScanJsonMatchesTheSchema) {
  TempDir dir;
  for (const std::string& image : {WriteImage(dir, "spoof.img", SpoofedVolume()), std::string(SV_SAMPLE_VOLUME)}) {
    const std::string copy = (dir / "copy.img").string();
    fs::copy_file(image, copy, fs::copy_options::overwrite_existing);
    const std::string json = (dir / "scan.json").string();
    ASSERT_TRUE(ToolSucceeds({"sh", "-c", "\"$0\" scan --json \"$1\" > \"$2\"", SV_CLI_PATH, copy, json}));
    constexpr const char* kCheck =
        "import json, sys, jsonschema\n"
        "schema = json.load(open(sys.argv[1]))\n"
        "jsonschema.Draft202012Validator.check_schema(schema)\n"
        "jsonschema.Draft202012Validator(schema).validate(json.load(open(sys.argv[2])))\n";
    const ToolResult check =
        RunTool({"python3", "-c", kCheck, std::string(SV_CLI_SCHEMA_DIR) + "/scan.schema.json", json});
    EXPECT_EQ(check.exitCode, 0) << image << ": " << check.err;
  }
  // A failed open matches it too: no records, the message kept.
  FatImageBuilder bad(FatImageLayout::Floppy144());
  ASSERT_TRUE(bad.SetBoot16(22, 1));
  const std::string badImage = (dir / "bad.img").string();
  ASSERT_TRUE(bad.WriteTo(badImage));
  const std::string json = (dir / "bad.json").string();
  ASSERT_FALSE(ToolSucceeds({"sh", "-c", "\"$0\" scan --json \"$1\" > \"$2\"", SV_CLI_PATH, badImage, json}));
  const ToolResult check = RunTool({"python3", "-c",
                                    "import json, sys, jsonschema\n"
                                    "jsonschema.validate(json.load(open(sys.argv[2])), json.load(open(sys.argv[1])))\n"
                                    "print(json.load(open(sys.argv[2]))['records'])\n",
                                    std::string(SV_CLI_SCHEMA_DIR) + "/scan.schema.json", json});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_EQ(check.out, "[]\n");
}

}  // namespace
