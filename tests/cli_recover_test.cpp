// salvexa-vantro-cli recover, run as a program on real volumes: the bytes that come back,
// where they land, the report, the selection and the destination checks.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/Fnv1aHash.h"
#include "fixtures/SeededContent.h"
#include "format/LittleEndian.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRecoveredTo = "File(s) were recovered to: ";
constexpr const char* kNameExists = "File(s) of the same name already exist in ";
constexpr const char* kDirectories = "Directories cannot be recovered. Please select the files inside the directory.";
constexpr const char* kDefaultExt = "Some files were recovered using the default file extension QDX.";
constexpr const char* kDefaultName = "Some files were recovered using the default filename QDX_????.";
constexpr int32_t kKindDeletedFile = 2;
constexpr int kConditionFair = 1;

// Boot sector fields of a real image, to size files in clusters.
constexpr size_t kBytesPerSectorOffset = 11;
constexpr size_t kSectorsPerClusterOffset = 13;
constexpr size_t kFsInfoSectorOffset = 48;
// FSInfo: its structure signature and the next-free hint; FFFFFFFFh says "no hint".
constexpr size_t kFsInfoStructSignatureOffset = 484;
constexpr size_t kFsInfoNextFreeOffset = 492;
constexpr uint32_t kFsInfoStructSignature = 0x61417272;

// `recover --flat --to dest selection... drives...`: every file straight into dest, as
// the window recovers.
ToolResult Recover(const std::string& destination, const std::vector<std::string>& selection,
                   const std::vector<std::string>& drives) {
  std::vector<std::string> arguments{"recover", "--flat", "--to", destination};
  arguments.insert(arguments.end(), selection.begin(), selection.end());
  arguments.insert(arguments.end(), drives.begin(), drives.end());
  return Cli(arguments);
}

// A destination as the CLI's messages show it: the host path.
std::string Shown(const fs::path& hostPath) { return hostPath.string(); }

// The first count bytes of a file (fewer when it is shorter).
std::vector<uint8_t> ReadPrefix(const std::string& path, size_t count) {
  std::vector<uint8_t> bytes(count);
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// The SHA-256 of a whole image, from coreutils: quicker than the fixtures' hash on the
// large images. Empty when it cannot be computed.
std::string ImageDigest(const std::string& path) {
  const ToolResult digest = RunTool({"sha256sum", "--binary", path});
  return digest.exitCode == 0 ? digest.out.substr(0, digest.out.find(' ')) : std::string();
}

// A copy of the sample volume in dir: a scan locks its volume, so tests that run at the
// same time cannot share one image file.
// Every entry below root, relative, directories ending in "/" and symbolic links in "@",
// links not followed.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      name += "@";
    } else if (entry.is_directory()) {
      name += "/";
    }
    entries.insert(name);
  }
  return entries;
}

// The names directly in dir; every one must be a regular file.
testing::AssertionResult OnlyRegularFiles(const fs::path& dir, std::set<std::string>* names) {
  names->clear();
  if (!fs::is_directory(dir)) return testing::AssertionFailure() << dir << " is no directory";
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (!entry.is_regular_file() || entry.is_symlink()) {
      return testing::AssertionFailure() << entry.path() << " is no regular file";
    }
    names->insert(entry.path().filename().string());
  }
  return testing::AssertionSuccess();
}

// One record of `scan --json`.
struct ScanRecord {
  int32_t index = 0;
  int32_t depth = 0;
  int32_t kind = 0;
  uint32_t startCluster = 0;
  int condition = 0;
  std::string path;
  std::string name;
};

// Prints each record's fields, its path and name as hex of their UTF-8 (names may hold
// spaces, tabs and control characters), each hex behind an "x" so that none is empty. The
// kind and condition texts are printed as the record numbers they stand for.
constexpr const char* kRecordLines =
    "import json, sys\n"
    "d = json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))\n"
    "kinds = {'drive': 0, 'deletedFile': 2, 'directory': 3, 'deletedDirectory': 4, 'failed': 6}\n"
    "conditions = {None: 0, 'good': 0, 'fair': 1}\n"
    "for r in d['records']:\n"
    "    print(r['index'], r['depth'], kinds[r['kind']], r['startCluster'], conditions[r['condition']],\n"
    "          'x' + r['path'].encode().hex(), 'x' + r['name'].encode().hex())\n";

std::string FromHex(const std::string& marked) {
  std::string text;
  for (size_t i = 1; i + 1 < marked.size(); i += 2) {
    text += static_cast<char>(std::stoi(marked.substr(i, 2), nullptr, 16));
  }
  return text;
}

testing::AssertionResult Scan(const std::vector<std::string>& drives, std::vector<ScanRecord>* records) {
  records->clear();
  std::vector<std::string> arguments{"scan", "--json"};
  arguments.insert(arguments.end(), drives.begin(), drives.end());
  const ToolResult scan = Cli(arguments);
  if (scan.exitCode != 0) {
    return testing::AssertionFailure() << "scan exited with " << scan.exitCode << ": " << scan.err;
  }
  TempDir dir;
  const std::string json = (dir / "scan.json").string();
  WriteFileBytes(json, std::vector<uint8_t>(scan.out.begin(), scan.out.end()));
  const ToolResult lines = RunTool({"python3", "-c", kRecordLines, json});
  if (lines.exitCode != 0) return testing::AssertionFailure() << "scan --json does not parse: " << lines.err;
  std::istringstream in(lines.out);
  ScanRecord r;
  std::string path;
  std::string name;
  while (in >> r.index >> r.depth >> r.kind >> r.startCluster >> r.condition >> path >> name) {
    r.path = FromHex(path);
    r.name = FromHex(name);
    records->push_back(r);
  }
  if (records->empty()) return testing::AssertionFailure() << "no records in " << scan.out;
  return testing::AssertionSuccess();
}

const ScanRecord* FindPath(const std::vector<ScanRecord>& records, const std::string& path) {
  for (const ScanRecord& r : records) {
    if (r.path == path && r.depth > 0) return &r;
  }
  return nullptr;
}

std::set<std::string> DeletedFileNames(const std::vector<ScanRecord>& records) {
  std::set<std::string> names;
  for (const ScanRecord& r : records) {
    if (r.kind == kKindDeletedFile) names.insert(r.name);
  }
  return names;
}

// The bytes of one cluster of a real image, from its boot sector.
uint32_t ClusterBytes(const std::string& image) {
  const std::vector<uint8_t> bytes = ReadPrefix(image, 512);
  if (bytes.size() < 512) return 0;
  const std::span<const uint8_t> boot(bytes.data(), 512);
  return uint32_t{le16(boot, kBytesPerSectorOffset)} * boot[kSectorsPerClusterOffset];
}

// mtools starts a FAT32 allocation at the FSInfo next-free hint, FAT12/16 allocations at
// cluster 2. With the hint cleared, a FAT32 copy fills the first hole as well.
testing::AssertionResult ClearNextFreeHint(const std::string& image) {
  // FSInfo lies in the reserved sectors, near the start.
  const std::vector<uint8_t> bytes = ReadPrefix(image, 1 << 20);
  if (bytes.size() < 512) return testing::AssertionFailure() << "no boot sector";
  const std::span<const uint8_t> all(bytes);
  const size_t fsInfo = size_t{le16(all, kFsInfoSectorOffset)} * le16(all, kBytesPerSectorOffset);
  if (fsInfo + kFsInfoNextFreeOffset + 4 > bytes.size() ||
      le32(all, fsInfo + kFsInfoStructSignatureOffset) != kFsInfoStructSignature) {
    return testing::AssertionFailure() << "no FSInfo sector";
  }
  const int fd = ::open(image.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return testing::AssertionFailure() << "cannot open " << image;
  const std::array<uint8_t, 4> noHint = {0xFF, 0xFF, 0xFF, 0xFF};
  const auto at = static_cast<off_t>(fsInfo + kFsInfoNextFreeOffset);
  const ssize_t written = ::pwrite(fd, noHint.data(), noHint.size(), at);
  ::close(fd);
  if (written != static_cast<ssize_t>(noHint.size())) return testing::AssertionFailure() << "cannot write FSInfo";
  return testing::AssertionSuccess();
}

// --- Real mkfs.fat / mtools volumes -------------------------------------------------------

struct RealCase {
  const char* name;
  FatType type;
  uint64_t sizeBytes;
  std::vector<std::string> mkfsArgs;
};

// A host file copied in; its size is clusters whole clusters plus extra bytes.
struct HostFile {
  const char* target;
  uint32_t clusters;
  uint32_t extra;
  bool deleted;
};

std::ostream& operator<<(std::ostream& out, const RealCase& c) { return out << c.name; }

class CliRecoverRealVolume : public testing::TestWithParam<RealCase> {};

TEST_P(CliRecoverRealVolume, EveryDeletedFileComesBackWholeAndTheImageStaysUnchanged) {
  const RealCase& c = GetParam();
  TempDir work;
  RealImage image((work / "volume.img").string());
  ASSERT_TRUE(image.Format(c.type, c.sizeBytes, c.mkfsArgs));
  const uint32_t cluster = ClusterBytes(image.path());
  ASSERT_GT(cluster, 0u);

  std::map<std::string, std::vector<uint8_t>> contents;  // by target
  uint64_t seed = 1;
  auto copyIn = [&](const std::string& target, uint32_t size) -> testing::AssertionResult {
    const std::string host = (work / "host").string();
    contents[target] = SeededContent(size, seed++);
    WriteFileBytes(host, contents[target]);
    return image.CopyIn(host, target);
  };

  // A fragmented file: D fills the hole B left and continues behind C, which stays live.
  ASSERT_TRUE(copyIn("::/fragment A.bin", 2 * cluster));
  ASSERT_TRUE(copyIn("::/fragment B.bin", 2 * cluster));
  ASSERT_TRUE(copyIn("::/fragment C.bin", 2 * cluster));
  ASSERT_TRUE(image.Delete("::/fragment B.bin"));
  std::vector<ScanRecord> records;
  ASSERT_TRUE(Scan({image.path()}, &records));
  const ScanRecord* b = FindPath(records, "fragment B.bin");
  ASSERT_NE(b, nullptr);
  const uint32_t holeStart = b->startCluster;
  if (c.type == FatType::kFat32) {
    ASSERT_TRUE(ClearNextFreeHint(image.path()));
  }
  ASSERT_TRUE(copyIn("::/fragment D.bin", 4 * cluster + 100));

  const std::vector<HostFile> files = {
      {"::/Holiday photo 2024.jpg", 3, 211, true},
      {"::/README.TXT", 0, 300, true},
      {"::/keep.txt", 1, 0, false},
      {"::/empty file.dat", 0, 0, true},
      {"::/exactly one cluster.bin", 1, 0, true},
      {"::/Projects/alive.txt", 0, 77, false},
      {"::/Projects/Deep Folder/notes about things.txt", 2, 1, true},
      {"::/Trash Dir/one file.bin", 2, 17, true},
      {"::/Trash Dir/SUB/second file.txt", 0, 100, true},
  };
  ASSERT_TRUE(image.MakeDir("::/Projects"));
  ASSERT_TRUE(image.MakeDir("::/Projects/Deep Folder"));
  ASSERT_TRUE(image.MakeDir("::/Trash Dir"));
  ASSERT_TRUE(image.MakeDir("::/Trash Dir/SUB"));
  for (const HostFile& f : files) ASSERT_TRUE(copyIn(f.target, f.clusters * cluster + f.extra));
  ASSERT_TRUE(image.Delete("::/fragment D.bin"));
  for (const HostFile& f : files) {
    if (f.deleted && std::string(f.target).rfind("::/Trash Dir/", 0) != 0) {
      ASSERT_TRUE(image.Delete(f.target));
    }
  }
  ASSERT_TRUE(image.DeleteTree("::/Trash Dir"));

  ASSERT_TRUE(Scan({image.path()}, &records));
  const ScanRecord* d = FindPath(records, "fragment D.bin");
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->startCluster, holeStart) << "mtools did not put D into B's hole";
  ASSERT_EQ(d->condition, kConditionFair) << "C's clusters do not follow D's start";

  // What must come back, by the name the record carries.
  std::map<std::string, std::string> expected = {{"fragment D.bin", "::/fragment D.bin"}};
  for (const HostFile& f : files) {
    if (!f.deleted) continue;
    const std::string target = f.target;
    const std::string name = target.substr(target.rfind('/') + 1);
    expected[name == "README.TXT" ? "#EADME.TXT" : name] = target;
  }

  const std::string imageDigest = ImageDigest(image.path());
  ASSERT_FALSE(imageDigest.empty());
  const fs::path out = work / "saved";
  const ToolResult run = Recover(out.string(), {"--all"}, {image.path()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kRecoveredTo + Shown(out) + "\n");
  EXPECT_EQ(ImageDigest(image.path()), imageDigest);

  std::set<std::string> written;
  ASSERT_TRUE(OnlyRegularFiles(out, &written));
  EXPECT_EQ(written, DeletedFileNames(records));
  for (const auto& [name, target] : expected) {
    EXPECT_TRUE(ReadFileBytes(out / name) == contents[target]) << name << " differs from " << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Volumes, CliRecoverRealVolume,
                         testing::Values(RealCase{"Fat12", FatType::kFat12, 1440 << 10, {}},
                                         RealCase{"Fat16", FatType::kFat16, 16 << 20, {}},
                                         RealCase{"Fat32", FatType::kFat32, 40 << 20, {}},
                                         RealCase{"Fat32Sectors4096", FatType::kFat32, 300 << 20, {"-S", "4096"}}),
                         [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

// --- The sample volume --------------------------------------------------------------------

struct ManifestLine {
  std::string path;
  uint64_t size = 0;
  std::string hash;
  std::string shortName;
};

std::vector<ManifestLine> Manifest() {
  std::ifstream in(std::string(SV_SAMPLE_VOLUME) + ".manifest");
  std::vector<ManifestLine> lines;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    ManifestLine m;
    std::string size;
    if (std::getline(fields, m.path, '\t') && std::getline(fields, size, '\t') && std::getline(fields, m.hash, '\t') &&
        std::getline(fields, m.shortName)) {
      m.size = std::stoull(size);
      lines.push_back(m);
    }
  }
  return lines;
}

// The record a manifest line describes: the one at its long-name path, else the one whose
// name is its short name with the lost first character shown as "#".
const ScanRecord* RecordOf(const std::vector<ScanRecord>& records, const ManifestLine& m) {
  if (const ScanRecord* r = FindPath(records, m.path)) return r;
  const size_t slash = m.path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : m.path.substr(0, slash + 1);
  return FindPath(records, dir + "#" + m.shortName.substr(1));
}

TEST(CliRecoverSample, EveryFileOfTheManifestComesBack) {
  const std::vector<ManifestLine> manifest = Manifest();
  ASSERT_FALSE(manifest.empty());
  TempDir work;
  const std::string sample = SampleCopy(work);
  std::vector<ScanRecord> records;
  ASSERT_TRUE(Scan({sample}, &records));

  const fs::path out = work / "out";
  const std::string imageDigest = ImageDigest(sample);
  ASSERT_FALSE(imageDigest.empty());
  const ToolResult run = Recover(out.string(), {"--all"}, {sample});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, kRecoveredTo + Shown(out) + "\n");
  EXPECT_EQ(ImageDigest(sample), imageDigest);

  std::set<std::string> written;
  ASSERT_TRUE(OnlyRegularFiles(out, &written));
  EXPECT_EQ(written.size(), manifest.size());
  for (const ManifestLine& m : manifest) {
    const ScanRecord* r = RecordOf(records, m);
    ASSERT_NE(r, nullptr) << "no record for " << m.path;
    const fs::path file = out / r->name;
    ASSERT_TRUE(fs::is_regular_file(file)) << m.path << " was not recovered as " << r->name;
    EXPECT_EQ(fs::file_size(file), m.size) << m.path;
    EXPECT_EQ(Fnv1a64Hex(FileHash(file)), m.hash) << m.path;
  }
}

TEST(CliRecoverSample, SecondRecoveryIntoTheSameDirectoryOverwritesNothing) {
  TempDir work;
  const std::string sample = SampleCopy(work);
  const fs::path out = work / "out";
  ASSERT_EQ(Recover(out.string(), {"--all"}, {sample}).exitCode, 0);

  // One file as the user changed it since, with an old time stamp: a rewrite of the same
  // bytes would show in the time, a rewrite from the volume in the bytes.
  const fs::path edited = out / "plan.txt";
  WriteFileBytes(edited, std::vector<uint8_t>{'m', 'i', 'n', 'e'});
  const std::array<timespec, 2> old = {{{1000000000, 0}, {1000000000, 0}}};
  ASSERT_EQ(::utimensat(AT_FDCWD, edited.c_str(), old.data(), 0), 0);
  std::map<std::string, std::pair<uint64_t, fs::file_time_type>> before;
  for (const auto& entry : fs::directory_iterator(out)) {
    before[entry.path().filename().string()] = {FileHash(entry.path()), entry.last_write_time()};
  }

  const ToolResult again = Recover(out.string(), {"--all"}, {sample});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_EQ(again.out, kNameExists + Shown(out) + "\n");
  std::map<std::string, std::pair<uint64_t, fs::file_time_type>> after;
  for (const auto& entry : fs::directory_iterator(out)) {
    after[entry.path().filename().string()] = {FileHash(entry.path()), entry.last_write_time()};
  }
  EXPECT_TRUE(after == before) << "files in " << out << " changed or appeared";
  EXPECT_TRUE(ReadFileBytes(edited) == (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
}

// A symbolic link in the destination under a record's name is a name that exists: it is
// neither followed nor replaced, whether its target exists or not.
TEST(CliRecoverSample, LinkUnderARecordsNameIsNotFollowed) {
  struct Case {
    const char* name;
    bool targetExists;
  };
  for (const Case& c : {Case{"existing target", true}, Case{"dangling link", false}}) {
    SCOPED_TRACE(c.name);
    TempDir work;
    const std::string sample = SampleCopy(work);
    const fs::path outside = work / "precious.txt";
    const std::vector<uint8_t> precious = {'k', 'e', 'e', 'p', ' ', 'm', 'e'};
    if (c.targetExists) {
      WriteFileBytes(outside, precious);
    }
    const fs::path out = work / "out";
    ASSERT_TRUE(fs::create_directory(out));
    fs::create_symlink(outside, out / "plan.txt");

    const ToolResult run = Recover(out.string(), {"--all"}, {sample});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, kRecoveredTo + Shown(out) + "\n" + kNameExists + Shown(out) + "\n");
    if (c.targetExists) {
      EXPECT_TRUE(ReadFileBytes(outside) == precious) << "the link's target was written";
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(outside))) << "the link's target was created";
    }
    EXPECT_TRUE(fs::is_symlink(out / "plan.txt"));
    EXPECT_EQ(fs::read_symlink(out / "plan.txt"), outside);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out / "report draft.txt")));
  }
}

// --- Names that cannot be file names ------------------------------------------------------

struct NameCase {
  const char* label;
  std::string longName;
  std::string alone;      // the file it gives when it is the only one
  bool defaultExt;        // the report says so
  bool defaultName;
  std::string together;   // the file it gives after the names in front of it in the table
};

const std::vector<NameCase>& NameCases() {
  static const std::vector<NameCase> cases = {
      {"Slash", "a/b.txt", "QDX_0001.txt", false, true, "QDX_0001.txt"},
      {"BellCharacter", "ctl\x07" "bell.txt", "QDX_0001.txt", false, true, "QDX_0002.txt"},
      {"EscapeInExtension", "notes.t\x1bxt", "notes.QDX", true, false, "notes.QDX"},
      {"DotDot", "..", ".QDX", true, false, ".QDX"},
      {"UpWithSlash", "../outside.txt", ".QDX", true, false, "QDX_0001.QDX"},
      {"UpWithBackslash", "..\\outside.txt", ".QDX", true, false, "QDX_0002.QDX"},
      {"BackslashWithoutDot", "back\\slash", "QDX_0001", false, true, "QDX_0001"},
      {"BaseAndExtension", "a/b.c\\d", "QDX_0001.QDX", true, true, "QDX_0003.QDX"},
  };
  return cases;
}

// Deleted files under the given long names, each with its own seeded contents, in the
// root of a floppy in this order; the short entries are plain so that only the long
// names carry the trouble.
testing::AssertionResult WriteNamedFloppy(const std::vector<const NameCase*>& names, const std::string& path,
                                          std::vector<std::vector<uint8_t>>* contents) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  uint32_t slot = 0;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::vector<uint8_t> data = SeededContent(700 + 300 * i, 50 + i);
    const std::vector<uint32_t> chain = b.AllocateChain(static_cast<uint32_t>((data.size() + 511) / 512));
    if (chain.empty() || !b.WriteClusterData(chain.front(), data)) return testing::AssertionFailure() << "no room";
    for (const uint32_t cluster : chain) b.SetFat(cluster, 0);  // the delete freed the chain
    // The scan restores the short name's lost first character from the long name.
    const char first = static_cast<char>(std::toupper(static_cast<unsigned char>(names[i]->longName[0])));
    const std::string name11 = first + ("NAME" + std::to_string(i) + "  TXT");
    if (!b.WriteDeletedEntry(b.Root(), slot, names[i]->longName, name11, chain.front(),
                             static_cast<uint32_t>(data.size()))) {
      return testing::AssertionFailure() << "no slot";
    }
    contents->push_back(data);
  }
  if (!b.WriteTo(path)) return testing::AssertionFailure() << "cannot write " << path;
  return testing::AssertionSuccess();
}

std::string ReportLines(const std::string& destination, bool defaultExt, bool defaultName) {
  return kRecoveredTo + destination + "\n" + (defaultExt ? std::string(kDefaultExt) + "\n" : "") +
         (defaultName ? std::string(kDefaultName) + "\n" : "");
}

std::ostream& operator<<(std::ostream& out, const NameCase& c) { return out << c.label; }

class CliRecoverNames : public testing::TestWithParam<NameCase> {};

TEST_P(CliRecoverNames, UnusableNameGetsASubstituteInsideTheDestination) {
  const NameCase& c = GetParam();
  TempDir work;
  const std::string image = (work / "names.img").string();
  std::vector<std::vector<uint8_t>> contents;
  ASSERT_TRUE(WriteNamedFloppy({&c}, image, &contents));
  std::vector<ScanRecord> records;
  ASSERT_TRUE(Scan({image}, &records));
  ASSERT_EQ(DeletedFileNames(records), std::set<std::string>{c.longName}) << "the scan changed the name";

  const std::set<std::string> before = Tree(work.path());
  const fs::path out = work / "out";
  const ToolResult run = Recover(out.string(), {"--all"}, {image});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, ReportLines(Shown(out), c.defaultExt, c.defaultName));

  std::set<std::string> expectedTree = before;
  expectedTree.insert("out/");
  expectedTree.insert("out/" + c.alone);
  EXPECT_EQ(Tree(work.path()), expectedTree);
  EXPECT_TRUE(ReadFileBytes(out / c.alone) == contents[0]);
}

INSTANTIATE_TEST_SUITE_P(Names, CliRecoverNames, testing::ValuesIn(NameCases()),
                         [](const testing::TestParamInfo<NameCase>& info) { return std::string(info.param.label); });

TEST(CliRecoverNamesTogether, SubstituteNamesTakeTheNextFreeNumber) {
  std::vector<const NameCase*> names;
  for (const NameCase& c : NameCases()) names.push_back(&c);
  TempDir work;
  const std::string image = (work / "names.img").string();
  std::vector<std::vector<uint8_t>> contents;
  ASSERT_TRUE(WriteNamedFloppy(names, image, &contents));

  const std::set<std::string> before = Tree(work.path());
  const fs::path out = work / "out";
  const ToolResult run = Recover(out.string(), {"--all"}, {image});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, ReportLines(Shown(out), true, true));

  std::set<std::string> expectedTree = before;
  expectedTree.insert("out/");
  for (const NameCase* c : names) expectedTree.insert("out/" + c->together);
  EXPECT_EQ(Tree(work.path()), expectedTree);
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_TRUE(ReadFileBytes(out / names[i]->together) == contents[i]) << names[i]->label;
  }
}

// --- Selection ----------------------------------------------------------------------------

// One selection argument: option and value as given, except that "--index-of" passes
// "--index" with the index that the scan gives the record at the path.
struct Pick {
  std::string option;  // "" for a bare argument
  std::string value;
};

struct SelectionCase {
  const char* name;
  std::vector<Pick> picks;
  bool withDestination;
  int exitCode;
  std::vector<std::string> report;  // lines; a trailing "{to}" stands for the destination
  std::set<std::string> files;
  std::string inError;
};

constexpr const char* kTo = "{to}";

std::string Expanded(const std::vector<std::string>& lines, const std::string& destination) {
  std::string text;
  for (const std::string& line : lines) {
    const size_t at = line.find(kTo);
    text += (at == std::string::npos ? line : line.substr(0, at) + destination) + "\n";
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const SelectionCase& c) { return out << c.name; }

class CliRecoverSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(CliRecoverSelection, SelectsTheRecordsItNames) {
  const SelectionCase& c = GetParam();
  TempDir work;
  const std::string sample = SampleCopy(work);
  std::vector<ScanRecord> records;
  ASSERT_TRUE(Scan({sample}, &records));
  const fs::path out = work / "out";
  std::vector<std::string> arguments{"recover", "--flat"};
  if (c.withDestination) arguments.insert(arguments.end(), {"--to", out.string()});
  for (const Pick& pick : c.picks) {
    if (pick.option == "--index-of") {
      const ScanRecord* r = FindPath(records, pick.value);
      ASSERT_NE(r, nullptr) << pick.value;
      arguments.insert(arguments.end(), {"--index", std::to_string(r->index)});
      continue;
    }
    if (!pick.option.empty()) arguments.push_back(pick.option);
    arguments.push_back(pick.value);
  }
  arguments.push_back(sample);

  const ToolResult run = Cli(arguments);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  EXPECT_EQ(run.out, Expanded(c.report, Shown(out)));
  if (c.inError.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
  }
  std::set<std::string> written;
  if (fs::exists(out)) {
    ASSERT_TRUE(OnlyRegularFiles(out, &written));
  }
  EXPECT_EQ(written, c.files);
}

const std::string kRecoveredToDestination = std::string(kRecoveredTo) + kTo;
constexpr const char* kChooseFiles = "choose the files with --all, --index, --path, --under, --match";
constexpr const char* kDirectoryLine = "a directory: recover what it holds with --under";

INSTANTIATE_TEST_SUITE_P(
    Sample, CliRecoverSelection,
    testing::Values(
        SelectionCase{"ByPath", {{"--path", "Documents/Projects 2024/report draft.txt"}}, true, 0,
                      {kRecoveredToDestination}, {"report draft.txt"}, ""},
        SelectionCase{"ByBarePaths", {{"", "Old Stuff/photo.bmp"}, {"", "#EADME.TXT"}}, true, 0,
                      {kRecoveredToDestination}, {"photo.bmp", "#EADME.TXT"}, ""},
        SelectionCase{"ByIndex", {{"--index-of", "Documents/Tax return 2023.pdf"}, {"--index-of", "#MPTY.LOG"}},
                      true, 0, {kRecoveredToDestination}, {"Tax return 2023.pdf", "#MPTY.LOG"}, ""},
        SelectionCase{"DeletedDirectory", {{"--path", "Old Stuff"}}, true, 1, {kDirectories}, {}, kDirectoryLine},
        SelectionCase{"FileAndLiveDirectory",
                      {{"--path", "Documents"}, {"--path", "Documents/Tax return 2023.pdf"}}, true, 1,
                      {kRecoveredToDestination, kDirectories}, {"Tax return 2023.pdf"}, kDirectoryLine},
        SelectionCase{"UnknownPath", {{"--path", "Documents/none.txt"}}, true, 2, {}, {},
                      "no record at Documents/none.txt"},
        SelectionCase{"IndexPastTheEnd", {{"--index", "9999"}}, true, 2, {}, {}, "no record with index 9999"},
        SelectionCase{"IndexOfTheDriveRecord", {{"--index", "0"}}, true, 2, {}, {}, "no record with index 0"},
        SelectionCase{"IndexNotANumber", {{"--index", "two"}}, true, 2, {}, {}, "--index"},
        SelectionCase{"NoDestination", {{"", "--all"}}, false, 2, {}, {}, "--to is required"},
        SelectionCase{"AllAndIndexAddUp",
                      {{"", "--all"}, {"--index-of", "Documents/Projects 2024/plan.txt"}},
                      true,
                      0,
                      {kRecoveredToDestination},
                      {"Holiday photo 2024.jpg", "#EADME.TXT", "#MPTY.LOG", "#LDLET~1.DOC", "Tax return 2023.pdf",
                       "plan.txt", "report draft.txt", "first try.txt", "letter one.txt", "BUDGET.XLS", "photo.bmp"},
                      ""},
        SelectionCase{"NothingSelected", {}, true, 2, {}, {}, kChooseFiles}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

// --- Destination ----------------------------------------------------------------------------

// "{work}" in to stands for the host path of the work directory. A relative to is taken
// from the work directory, where the CLI runs.
struct DestinationCase {
  const char* name;
  std::string to;
  int exitCode;
  std::string report;   // the one line on stdout; "{to}" stands for the absolute destination
  std::string inError;  // a text stderr must hold, "" for an empty stderr
  std::string landsIn;  // the directory below work that receives the file, "" for none
};

std::string Substituted(std::string text, const std::string& key, const std::string& value) {
  for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size())) {
    text.replace(at, key.size(), value);
  }
  return text;
}

std::ostream& operator<<(std::ostream& out, const DestinationCase& c) { return out << c.name; }

class CliRecoverDestination : public testing::TestWithParam<DestinationCase> {};

TEST_P(CliRecoverDestination, IsCheckedAndCreatedBeforeAnythingIsWritten) {
  const DestinationCase& c = GetParam();
  TempDir work;
  const std::string sample = SampleCopy(work);
  const std::string imageDigest = ImageDigest(sample);
  WriteFileBytes(work / "plain file", std::vector<uint8_t>{'x'});
  fs::create_directory(work / "linked dir");
  fs::create_directory_symlink(work / "linked dir", work / "link");
  const std::string to = Substituted(c.to, "{work}", work.path().string());
  std::set<std::string> expectedTree = Tree(work.path());

  const ToolResult run = RunTool({"env", "-C", work.path().string(), SV_CLI_PATH, "recover", "--to", to, "--path",
                                  "Documents/Projects 2024/plan.txt", sample});
  EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
  const std::string absolute = to.front() == '/' ? to : (work.path() / to).string();
  EXPECT_EQ(run.out, c.report.empty() ? std::string() : Substituted(c.report, kTo, absolute) + "\n");
  if (c.inError.empty()) {
    EXPECT_EQ(run.err, "");
  } else {
    EXPECT_NE(run.err.find(Substituted(c.inError, kTo, absolute)), std::string::npos) << run.err;
  }
  EXPECT_EQ(ImageDigest(sample), imageDigest);

  if (!c.landsIn.empty()) {
    std::string made;
    for (const auto& step : fs::path(c.landsIn)) {
      made += step.string() + "/";
      expectedTree.insert(made);
    }
    // The volume's tree is kept below the destination.
    for (const char* step : {"Documents/", "Documents/Projects 2024/", "Documents/Projects 2024/plan.txt"}) {
      expectedTree.insert(made + step);
    }
  }
  EXPECT_EQ(Tree(work.path()), expectedTree);
}

constexpr const char* kDrivePath = "--to takes a host path (absolute, or relative to the working directory)";

INSTANTIATE_TEST_SUITE_P(
    Sample, CliRecoverDestination,
    testing::Values(
        DestinationCase{"MissingParentsAreCreated", "{work}/a/b/c", 0, kRecoveredToDestination, "", "a/b/c"},
        DestinationCase{"TrailingSlash", "{work}/new/", 0, kRecoveredToDestination, "", "new"},
        DestinationCase{"RelativeToTheWorkingDirectory", "saved/here", 0, kRecoveredToDestination, "", "saved/here"},
        DestinationCase{"DriveLetterAlone", "Z:", 2, "", kDrivePath, ""},
        DestinationCase{"DrivePathOfTheHostRoot", "Z:{work}/x", 2, "", kDrivePath, ""},
        DestinationCase{"DrivePathWithBackslashes", "C:\\x", 2, "", kDrivePath, ""},
        DestinationCase{"ScannedDrive", "A:\\x", 2, "", kDrivePath, ""},
        DestinationCase{"BackslashInAHostPath", "{work}/x\\y", 2, "", "cannot be used", ""},
        // Refusals go to stderr, naming the path and the cause.
        DestinationCase{"ParentIsAFile", "{work}/plain file/sub", 2, "",
                        "Could not create directory {to}: Not a directory", ""},
        DestinationCase{"TwoSeparatorsAtTheEnd", "{work}/x//", 2, "", "Invalid Path.", ""},
        // A destination given through a link is refused in every spelling.
        DestinationCase{"SymbolicLink", "{work}/link", 2, "", "link is a symbolic link", ""},
        DestinationCase{"SymbolicLinkWithSlash", "{work}/link/", 2, "", "link/ is a symbolic link", ""},
        DestinationCase{"SymbolicLinkWithDot", "{work}/link/.", 2, "", "link/. is a symbolic link", ""},
        DestinationCase{"RelativeSymbolicLink", "link/", 2, "", "link/ is a symbolic link", ""},
        DestinationCase{"BelowASymbolicLink", "{work}/link/sub", 0, kRecoveredToDestination, "", "linked dir/sub"},
        // The image recovered from is never an output.
        DestinationCase{"TheImageItself", "{work}/sample.img", 2, "", "is the image or device recovered from", ""}),
    [](const testing::TestParamInfo<DestinationCase>& info) { return std::string(info.param.name); });

}  // namespace
