// salvexa-vantro-cli recover when something goes wrong around it: outputs that would write
// the scanned image, a report path that is taken, a file-size limit, a full destination,
// a closed stderr, signals in the middle of a file, a destination that folds case. Whatever
// ends the run, the image stays as it was, the report is valid JSON that names every file
// not recovered whole, stderr names each too, and no partial file keeps its own name.

#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "fixtures/SeededContent.h"
#include "tests/support/CliRun.h"
#include "tests/support/HostFiles.h"
#include "tests/support/JsonSchemaCheck.h"
#include "tests/support/RealImage.h"
#include "tests/support/RecoveryReportFiles.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPartial = ".partial";

// One deleted file of a fault volume: its name in the root and its contents.
struct VolumeFile {
  std::string name;
  std::vector<uint8_t> contents;
};

// A FAT16 volume of 64 MiB (2 KiB clusters) holding the files, each deleted after it was
// written, so that every one comes back whole from a run that is not disturbed.
testing::AssertionResult WriteFaultVolume(const std::string& path, const std::vector<VolumeFile>& files) {
  FatImageBuilder b(FatImageLayout::Fat16(131072, 4));
  for (const VolumeFile& f : files) {
    const auto added = b.AddFile(b.Root(), f.name, f.contents);
    if (!added) return testing::AssertionFailure() << "no room for " << f.name;
    if (!b.Delete(b.Root(), added->slotIndex)) return testing::AssertionFailure() << "cannot delete " << f.name;
  }
  if (!b.WriteTo(path)) return testing::AssertionFailure() << "cannot write " << path;
  return testing::AssertionSuccess();
}

std::vector<VolumeFile> Files(size_t count, size_t size, const std::string& stem = "file") {
  std::vector<VolumeFile> files;
  for (size_t i = 0; i < count; ++i) {
    files.push_back({stem + std::to_string(100 + i) + ".bin", SeededContent(size + i, 700 + i)});
  }
  return files;
}

std::string ImageDigest(const std::string& path) {
  const ToolResult digest = RunTool({"sha256sum", "--binary", path});
  return digest.exitCode == 0 ? digest.out.substr(0, digest.out.find(' ')) : std::string();
}

// What a run left, checked against the volume's files: every file in out holds its
// record's whole contents under its own name, or a beginning of them under a ".partial"
// name; the report names every selected file, and each that is not "recovered" is named
// on stderr. names gets the files the report calls recovered.
testing::AssertionResult EveryFileWholeOrNamedPartial(const fs::path& out, const fs::path& report,
                                                      const std::string& err, const std::vector<VolumeFile>& files,
                                                      std::set<std::string>* recovered = nullptr) {
  std::map<std::string, const VolumeFile*> byName;
  for (const VolumeFile& f : files) byName[f.name] = &f;
  if (fs::exists(out)) {
    for (const auto& entry : fs::directory_iterator(out)) {
      std::string name = entry.path().filename().string();
      const bool partial = name.size() > std::string(kPartial).size() && name.ends_with(kPartial);
      if (partial) name = name.substr(0, name.find(kPartial));
      const auto f = byName.find(name);
      if (f == byName.end()) return testing::AssertionFailure() << "unexpected file " << entry.path();
      const std::vector<uint8_t> got = ReadFileBytes(entry.path());
      const std::vector<uint8_t>& want = f->second->contents;
      if (!partial && got != want) return testing::AssertionFailure() << entry.path() << " is not whole";
      if (partial && (got.size() >= want.size() || !std::equal(got.begin(), got.end(), want.begin()))) {
        return testing::AssertionFailure() << entry.path() << " is no beginning of its file";
      }
    }
  }
  if (!MatchesSchema(report, "report.schema.json")) return MatchesSchema(report, "report.schema.json");
  std::set<std::string> named;
  for (const std::string& line : ReportFiles(report)) {
    const size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    const std::string path = line.substr(0, bar);
    named.insert(path);
    const std::string rest = line.substr(bar + 1);
    if (rest.rfind("recovered|", 0) == 0) {
      if (recovered != nullptr) recovered->insert(path);
      if (!fs::exists(out / path)) return testing::AssertionFailure() << path << " is reported but not there";
    } else if (err.find(path + ": ") == std::string::npos) {
      return testing::AssertionFailure() << path << " is not named on stderr: " << err;
    }
  }
  if (named.size() != files.size()) {
    return testing::AssertionFailure() << "the report names " << named.size() << " of " << files.size() << " files";
  }
  return testing::AssertionSuccess();
}

// --- Outputs that would write the volume, or a file that is there ---------------------------

struct RefusedOutputCase {
  const char* name;
  std::vector<std::string> arguments;  // "{image}" and "{work}" are replaced
  std::string inError;
};

std::ostream& operator<<(std::ostream& out, const RefusedOutputCase& c) { return out << c.name; }

class CliRecoverRefusedOutput : public testing::TestWithParam<RefusedOutputCase> {};

// Each run is refused before anything is read or written: the image, the files beside it
// and whatever a link points at keep their bytes, and no destination is made.
TEST_P(CliRecoverRefusedOutput, IsRefusedAndNothingIsWritten) {
  const RefusedOutputCase& c = GetParam();
  TempDir work;
  const std::string image = (work / "volume.img").string();
  ASSERT_TRUE(WriteFaultVolume(image, Files(3, 5000)));
  WriteFileBytes(work / "old.json", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
  fs::create_symlink(work / "volume.img", work / "image link");
  fs::create_hard_link(work / "volume.img", work / "image hard link");
  fs::create_symlink(work / "old.json", work / "report link");
  fs::create_symlink(work / "not there.json", work / "dangling link");
  const std::string digest = ImageDigest(image);

  std::vector<std::string> arguments{"recover", "--all"};
  for (const std::string& argument : c.arguments) {
    std::string a = argument;
    for (const auto& [key, value] : {std::pair<std::string, std::string>{"{image}", image},
                                     std::pair<std::string, std::string>{"{work}", work.path().string()}}) {
      if (const size_t at = a.find(key); at != std::string::npos) a.replace(at, key.size(), value);
    }
    arguments.push_back(a);
  }
  arguments.push_back(image);
  const ToolResult run = Cli(arguments);
  EXPECT_EQ(run.exitCode, 2) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find(c.inError), std::string::npos) << run.err;
  EXPECT_EQ(ImageDigest(image), digest);
  EXPECT_TRUE(ReadFileBytes(work / "old.json") == (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  EXPECT_FALSE(fs::exists(work / "out"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(work / "not there.json")));
}

constexpr const char* kIsTheImage = "is the image or device recovered from";
constexpr const char* kThereAlready = "a file or link of that name is there already";

INSTANTIATE_TEST_SUITE_P(
    Outputs, CliRecoverRefusedOutput,
    testing::Values(
        RefusedOutputCase{"ReportIsTheImage", {"--to", "{work}/out", "--report", "{image}"}, kIsTheImage},
        RefusedOutputCase{"ReportThroughALinkToTheImage", {"--to", "{work}/out", "--report", "{work}/image link"},
                          kIsTheImage},
        RefusedOutputCase{"ReportIsAHardLinkOfTheImage",
                          {"--to", "{work}/out", "--report", "{work}/image hard link"}, kIsTheImage},
        RefusedOutputCase{"DestinationIsTheImage", {"--to", "{image}"}, kIsTheImage},
        RefusedOutputCase{"ReportExists", {"--to", "{work}/out", "--report", "{work}/old.json"}, kThereAlready},
        RefusedOutputCase{"ReportIsALink", {"--to", "{work}/out", "--report", "{work}/report link"}, kThereAlready},
        RefusedOutputCase{"ReportIsADanglingLink", {"--to", "{work}/out", "--report", "{work}/dangling link"},
                          kThereAlready},
        RefusedOutputCase{"DryRunReportExists", {"--dry-run", "--to", "{work}/out", "--report", "{work}/old.json"},
                          kThereAlready}),
    [](const testing::TestParamInfo<RefusedOutputCase>& info) { return std::string(info.param.name); });

// An image attached to a loop device, detached when the object goes, also after a failure.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image) {
    const ToolResult attach = RunTool({"losetup", "--find", "--show", image});
    if (attach.exitCode == 0) device_ = attach.out.substr(0, attach.out.find('\n'));
    error_ = attach.err;
  }
  ~LoopDevice() {
    if (!device_.empty()) RunTool({"losetup", "--detach", device_});
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  const std::string& Device() const { return device_; }
  const std::string& Error() const { return error_; }

 private:
  std::string device_;
  std::string error_;
};

// Recovering from a block device, the device is never an output either, by its number
// whatever node names it.
TEST(CliRecoverFaults, TheDeviceRecoveredFromIsNeverAnOutput) {
  TempDir work;
  const std::string image = (work / "volume.img").string();
  ASSERT_TRUE(WriteFaultVolume(image, Files(3, 5000)));
  const std::string digest = ImageDigest(image);
  const LoopDevice loop(image);
  if (loop.Device().empty()) GTEST_SKIP() << "no loop device can be attached here: " << loop.Error();
  // A second node of the same device, as udev's links would be.
  const fs::path alias = work / "stick";
  ASSERT_EQ(RunTool({"cp", "-a", loop.Device(), alias.string()}).exitCode, 0);
  for (const std::vector<std::string>& outputs :
       {std::vector<std::string>{"--to", (work / "out").string(), "--report", loop.Device()},
        std::vector<std::string>{"--to", (work / "out").string(), "--report", alias.string()},
        std::vector<std::string>{"--to", loop.Device()}}) {
    SCOPED_TRACE(outputs.back());
    std::vector<std::string> arguments{"recover", "--all"};
    arguments.insert(arguments.end(), outputs.begin(), outputs.end());
    arguments.push_back(loop.Device());
    const ToolResult run = Cli(arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(kIsTheImage), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(work / "out"));
  EXPECT_EQ(ImageDigest(image), digest);
}

// A run that never gets to its files still leaves a valid report saying why: a volume
// that is no FAT, and one whose lock another run holds (flock(1) holds it here).
struct UnscannedCase {
  const char* name;
  bool fatVolume;    // a FAT volume, else an image of zeros
  bool heldElsewhere;
  std::string failure;  // the report's failure begins with it
};

std::ostream& operator<<(std::ostream& out, const UnscannedCase& c) { return out << c.name; }

class CliRecoverUnscanned : public testing::TestWithParam<UnscannedCase> {};

TEST_P(CliRecoverUnscanned, StillGetsItsReport) {
  const UnscannedCase& c = GetParam();
  TempDir work;
  const std::string image = (work / "volume.img").string();
  if (c.fatVolume) {
    ASSERT_TRUE(WriteFaultVolume(image, Files(2, 3000)));
  } else {
    WriteFileBytes(image, std::vector<uint8_t>(1 << 20, 0));
  }
  const std::string digest = ImageDigest(image);
  const fs::path report = work / "report.json";
  std::vector<std::string> arguments;
  if (c.heldElsewhere) arguments = {"flock", "--nonblock", image};
  arguments.insert(arguments.end(), {SV_CLI_PATH, "recover", "--all", "--to", (work / "out").string(), "--report",
                                     report.string(), image});
  const ToolResult run = RunTool(arguments);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  ASSERT_TRUE(MatchesSchema(report, "report.schema.json"));
  const std::vector<std::string> lines = ReportFiles(report);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("failure " + c.failure, 0), 0u) << lines[0];
  EXPECT_FALSE(fs::exists(work / "out"));
  EXPECT_EQ(ImageDigest(image), digest);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CliRecoverUnscanned,
    testing::Values(UnscannedCase{"NotFat", false, false, ""},
                    UnscannedCase{"HeldByAnotherRun", true, true, "Cannot access drive."}),
    [](const testing::TestParamInfo<UnscannedCase>& info) { return std::string(info.param.name); });

// --- Writes that stop in the middle of a file ---------------------------------------------

// small, then big (1.5 MiB), then after: a write refused in big stops the run there.
std::vector<VolumeFile> SmallBigAfter() {
  return {{"small.txt", SeededContent(3000, 1)},
          {"big.bin", SeededContent(1536 * 1024, 2)},
          {"after.txt", SeededContent(4000, 3)}};
}

// The file the limit stopped is kept as a partial file, a second run without the limit
// completes it under its own name and leaves the partial one alone.
void ExpectStoppedAtBigAndCompletedLater(const TempDir& work, const fs::path& out, const ToolResult& run,
                                         const std::vector<VolumeFile>& files, const std::string& image) {
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("big.bin: failed: the file could not be written"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("kept as big.bin.partial"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("after.txt: failed: not attempted: the run stopped"), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(out / "big.bin"));
  EXPECT_TRUE(fs::exists(out / "big.bin.partial"));
  EXPECT_TRUE(EveryFileWholeOrNamedPartial(out, work / "report.json", run.err, files));

  const fs::path report2 = work / "report2.json";
  const ToolResult again = Cli({"recover", "--all", "--to", out.string(), "--report", report2.string(), image});
  EXPECT_EQ(again.exitCode, 1) << again.err;  // small.txt is there already
  EXPECT_TRUE(ReadFileBytes(out / "big.bin") == files[1].contents);
  EXPECT_TRUE(ReadFileBytes(out / "after.txt") == files[2].contents);
  EXPECT_TRUE(EveryFileWholeOrNamedPartial(out, report2, again.err, files));
}

TEST(CliRecoverFaults, FileSizeLimitStopsTheRunWithThePartialFileNamed) {
  TempDir work;
  const std::string image = (work / "volume.img").string();
  const std::vector<VolumeFile> files = SmallBigAfter();
  ASSERT_TRUE(WriteFaultVolume(image, files));
  const std::string digest = ImageDigest(image);
  const fs::path out = work / "out";
  const ToolResult run = RunTool({"prlimit", "--fsize=1048576", "--", SV_CLI_PATH, "recover", "--all", "--to",
                                  out.string(), "--report", (work / "report.json").string(), image});
  ExpectStoppedAtBigAndCompletedLater(work, out, run, files, image);
  EXPECT_EQ(ImageDigest(image), digest);
}

// A tmpfs mounted for a test, unmounted when the object goes, also after a failure.
class TmpfsMount {
 public:
  TmpfsMount(const fs::path& at, const std::string& options) : at_(at) {
    fs::create_directories(at);
    mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~TmpfsMount() { Unmount(); }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Error() const { return error_; }
  void Unmount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    mounted_ = false;
  }

 private:
  fs::path at_;
  bool mounted_ = false;
  std::string error_;
};

#define SKIP_UNLESS_MOUNTED(mount)                                                                 \
  if (!(mount).Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (" << (mount).Error() << "): " \
                                       << "needs root and mount rights"

// A destination of 1 MiB fills up in big.bin.
class CliRecoverFullDestination : public testing::Test {
 protected:
  void SetUp() override {
    mountPoint_ = work_ / "small disk";
    disk_ = std::make_unique<TmpfsMount>(mountPoint_, "size=1m");
    SKIP_UNLESS_MOUNTED(*disk_);
  }

  TempDir work_;
  fs::path mountPoint_;
  std::unique_ptr<TmpfsMount> disk_;
};

TEST_F(CliRecoverFullDestination, StopsWithThePartialFileNamedAndASecondRunCompletesIt) {
  const std::string image = (work_ / "volume.img").string();
  const std::vector<VolumeFile> files = SmallBigAfter();
  ASSERT_TRUE(WriteFaultVolume(image, files));
  const fs::path out = mountPoint_ / "out";
  const ToolResult run =
      Cli({"recover", "--all", "--to", out.string(), "--report", (work_ / "report.json").string(), image});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("big.bin: failed: the file could not be written"), std::string::npos) << run.err;
  EXPECT_TRUE(EveryFileWholeOrNamedPartial(out, work_ / "report.json", run.err, files));
  ASSERT_TRUE(fs::exists(out / "big.bin.partial"));
  EXPECT_FALSE(fs::exists(out / "big.bin"));
  fs::remove(out / "big.bin.partial");
  disk_.reset();
  disk_ = std::make_unique<TmpfsMount>(mountPoint_, "size=8m");
  ASSERT_TRUE(disk_->Mounted()) << disk_->Error();
  const ToolResult again = Cli({"recover", "--all", "--to", out.string(), image});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  for (const VolumeFile& f : files) EXPECT_TRUE(ReadFileBytes(out / f.name) == f.contents) << f.name;
}

// A directory of the tree that takes no files (a read-only mount in its place): the
// message names that directory, not the destination, and the run stops there.
TEST(CliRecoverFaults, DirectoryThatTakesNoFilesIsTheOneNamed) {
  TempDir work;
  const std::string image = (work / "volume.img").string();
  FatImageBuilder b(FatImageLayout::Fat16(131072, 4));
  const auto docs = b.MakeDirectory(b.Root(), "Docs");
  ASSERT_TRUE(docs);
  const auto inside = b.AddFile(*docs, "inside.txt", "in the directory");
  ASSERT_TRUE(inside && b.Delete(*docs, inside->slotIndex));
  ASSERT_TRUE(b.WriteTo(image));
  const fs::path out = work / "out";
  TmpfsMount readOnly(out / "Docs", "ro,size=1m");
  SKIP_UNLESS_MOUNTED(readOnly);
  const ToolResult run = Cli({"recover", "--all", "--to", out.string(), image});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.out.find("Cannot save to: " + (out / "Docs").string() + " "), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("Docs/inside.txt: failed: the destination takes no new files"), std::string::npos)
      << run.err;
}

// --- A closed stderr, signals ----------------------------------------------------------------

// Runs the CLI with stderr on a pipe whose reader is gone and stdout on /dev/null:
// prints "status N" (or "signal N" for a death by signal).
constexpr const char* kClosedStderr =
    "import os, subprocess, sys\n"
    "r, w = os.pipe()\n"
    "os.close(r)\n"
    "p = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=w)\n"
    "print('signal %d' % -p.returncode if p.returncode < 0 else 'status %d' % p.returncode)\n";

TEST(CliRecoverFaults, ClosedStderrDoesNotStopTheRecovery) {
  TempDir work;
  const std::string image = (work / "volume.img").string();
  const std::vector<VolumeFile> files = Files(52, 3000);
  ASSERT_TRUE(WriteFaultVolume(image, files));
  const fs::path out = work / "out";
  fs::create_directory(out);
  // Every other file is there already: each gives a line on stderr, the rest are written.
  for (size_t i = 0; i < files.size(); i += 2) WriteFileBytes(out / files[i].name, std::vector<uint8_t>{'x'});
  const fs::path report = work / "report.json";
  const ToolResult run = RunTool({"python3", "-c", kClosedStderr, SV_CLI_PATH, "recover", "--all", "--to",
                                  out.string(), "--report", report.string(), image});
  EXPECT_EQ(run.out, "status 1\n") << run.err;
  for (size_t i = 1; i < files.size(); i += 2) {
    EXPECT_TRUE(ReadFileBytes(out / files[i].name) == files[i].contents) << files[i].name;
  }
  ASSERT_TRUE(MatchesSchema(report, "report.schema.json"));
  EXPECT_EQ(ReportFiles(report).size(), files.size());
}

// Starts the CLI, waits until its first output file is there, sends the signal and waits
// for the end: prints "status N" or "signal N", then the CLI's stderr.
constexpr const char* kSignalMidRun =
    "import os, signal, subprocess, sys, time\n"
    "sig, out = int(sys.argv[1]), sys.argv[2]\n"
    "p = subprocess.Popen(sys.argv[3:], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)\n"
    "deadline = time.time() + 60\n"
    "while time.time() < deadline and p.poll() is None:\n"
    "    if os.path.isdir(out) and os.listdir(out): break\n"
    "    time.sleep(0.0005)\n"
    "p.send_signal(sig)\n"
    "err = p.communicate()[1].decode('utf-8', 'replace')\n"
    "print('signal %d' % -p.returncode if p.returncode < 0 else 'status %d' % p.returncode)\n"
    "sys.stdout.write(err)\n";

struct SignalCase {
  const char* name;
  int signal;
  int exitCode;
};

std::ostream& operator<<(std::ostream& out, const SignalCase& c) { return out << c.name; }

class CliRecoverSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(CliRecoverSignal, EndsTheRunInOrder) {
  const SignalCase& c = GetParam();
  TempDir work;
  const std::string image = (work / "volume.img").string();
  // Enough to take a while: 24 files of 2 MiB.
  const std::vector<VolumeFile> files = Files(24, 2 << 20);
  ASSERT_TRUE(WriteFaultVolume(image, files));
  const std::string digest = ImageDigest(image);
  const fs::path out = work / "out";
  const fs::path report = work / "report.json";
  const ToolResult run =
      RunTool({"python3", "-c", kSignalMidRun, std::to_string(c.signal), out.string(), SV_CLI_PATH, "recover",
               "--all", "--to", out.string(), "--report", report.string(), image});
  const std::string status = run.out.substr(0, run.out.find('\n'));
  const std::string err = run.out.substr(run.out.find('\n') + 1);
  if (status == "status 0") GTEST_SKIP() << "the run ended before the signal came";
  EXPECT_EQ(status, "status " + std::to_string(c.exitCode)) << run.out;
  EXPECT_NE(err.find(std::string("interrupted by ") + c.name), std::string::npos) << err;
  std::set<std::string> recovered;
  EXPECT_TRUE(EveryFileWholeOrNamedPartial(out, report, err, files, &recovered));
  EXPECT_LT(recovered.size(), files.size());
  const std::vector<std::string> lines = ReportFiles(report);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), std::string("interrupted ") + c.name);
  EXPECT_EQ(ImageDigest(image), digest);

  // A second run completes what the first did not.
  const ToolResult again = Cli({"recover", "--all", "--to", out.string(), image});
  EXPECT_EQ(again.exitCode, recovered.empty() ? 0 : 1) << again.err;
  for (const VolumeFile& f : files) EXPECT_TRUE(ReadFileBytes(out / f.name) == f.contents) << f.name;
}

INSTANTIATE_TEST_SUITE_P(Signals, CliRecoverSignal,
                         testing::Values(SignalCase{"SIGINT", SIGINT, 130}, SignalCase{"SIGTERM", SIGTERM, 143},
                                         SignalCase{"SIGHUP", SIGHUP, 129}),
                         [](const testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

// --- Address-space limits ---------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Under address-space limits from too small to scan to enough, a run either is refused,
// or runs out of memory somewhere: whatever it did, its report is valid and complete and
// no partial file keeps its own name.
TEST(CliRecoverFaults, MemoryLimitsEndTheRunInOrder) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
  TempDir work;
  const std::string image = (work / "volume.img").string();
  const std::vector<VolumeFile> files = Files(6, 3 << 20);
  ASSERT_TRUE(WriteFaultVolume(image, files));
  for (int megabytes = 12; megabytes <= 44; megabytes += 4) {
    SCOPED_TRACE(std::to_string(megabytes) + " MiB");
    const fs::path out = work / ("out" + std::to_string(megabytes));
    const fs::path report = work / ("report" + std::to_string(megabytes) + ".json");
    const ToolResult run = RunTool({"prlimit", "--as=" + std::to_string(megabytes << 20), "--", SV_CLI_PATH,
                                    "recover", "--all", "--to", out.string(), "--report", report.string(), image});
    if (run.err.find("error while loading shared libraries") != std::string::npos) continue;
    ASSERT_GE(run.exitCode, 0) << run.err;
    ASSERT_LE(run.exitCode, 1) << run.err;
    if (!fs::exists(report)) continue;  // refused before the report: nothing was written
    ASSERT_TRUE(MatchesSchema(report, "report.schema.json"));
    const std::vector<std::string> lines = ReportFiles(report);
    if (lines.size() == 1 && lines[0].rfind("failure ", 0) == 0) continue;  // the scan ran out
    EXPECT_TRUE(EveryFileWholeOrNamedPartial(out, report, run.err, files));
  }
}

// --- The image mounted read-write while it is recovered from ---------------------------------

class CliRecoverMountedImage : public testing::Test {
 protected:
  void SetUp() override {
    image_ = (work_ / "volume.img").string();
    ASSERT_TRUE(WriteFaultVolume(image_, Files(3, 5000)));
    mountPoint_ = work_ / "mounted";
    fs::create_directory(mountPoint_);
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: a FUSE mount is needed";
    const ToolResult mount = RunTool({"fusefat", "-o", "rw+", image_, mountPoint_.string()});
    if (mount.exitCode != 0) GTEST_SKIP() << "fusefat cannot mount here: " << mount.err;
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) RunTool({"fusermount", "-u", "-z", mountPoint_.string()});
  }

  TempDir work_;
  std::string image_;
  fs::path mountPoint_;
  bool mounted_ = false;
};

// Neither the report nor the destination may lie on the mounted image: both would write
// into the volume recovered from. The scan refuses a mounted volume, and even then the
// report of that refusal is not written onto it.
TEST_F(CliRecoverMountedImage, NoOutputLandsOnIt) {
  const std::string digest = ImageDigest(image_);
  const ToolResult report = Cli({"recover", "--all", "--to", (work_ / "out").string(), "--report",
                                 (mountPoint_ / "report.json").string(), image_});
  EXPECT_NE(report.exitCode, 0) << report.err;
  EXPECT_NE(report.err.find("lies on a file system that the volume recovered from holds"), std::string::npos)
      << report.err;
  const ToolResult destination = Cli({"recover", "--all", "--to", (mountPoint_ / "rec").string(), image_});
  EXPECT_NE(destination.exitCode, 0) << destination.err;
  EXPECT_FALSE(fs::exists(mountPoint_ / "report.json"));
  EXPECT_FALSE(fs::exists(mountPoint_ / "rec"));
  EXPECT_FALSE(fs::exists(work_ / "out"));
  // Still mounted: what the driver writes when it lets go is not the recovery's.
  EXPECT_EQ(ImageDigest(image_), digest);
}

// --- A destination that folds case and refuses names -----------------------------------------

// A FAT image mounted through fusefat as the destination, unmounted at the end.
class CliRecoverFatDestination : public testing::Test {
 protected:
  void SetUp() override {
    const std::string image = (work_ / "destination.img").string();
    mountPoint_ = work_ / "fat";
    fs::create_directory(mountPoint_);
    if (!fs::exists("/dev/fuse")) GTEST_SKIP() << "no /dev/fuse: a FUSE mount is needed";
    const ToolResult format = RunTool({"mkfs.fat", "-C", image, "8192"});
    ASSERT_EQ(format.exitCode, 0) << format.err;
    const ToolResult mount = RunTool({"fusefat", "-o", "rw+", image, mountPoint_.string()});
    if (mount.exitCode != 0) GTEST_SKIP() << "fusefat cannot mount here: " << mount.err;
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) RunTool({"fusermount", "-u", "-z", mountPoint_.string()});
  }

  TempDir work_;
  fs::path mountPoint_;
  bool mounted_ = false;
};

TEST_F(CliRecoverFatDestination, NamesDifferingInCaseAreNumberedAndSubstitutesNamed) {
  const std::string image = (work_ / "volume.img").string();
  const std::vector<VolumeFile> files = {{"Notes.txt", SeededContent(900, 11)},
                                         {"notes.txt", SeededContent(1100, 12)},
                                         {"caf\xC3\xA9.txt", SeededContent(1300, 13)}};
  ASSERT_TRUE(WriteFaultVolume(image, files));
  const fs::path out = mountPoint_ / "out";
  const fs::path report = work_ / "report.json";
  const ToolResult run = Cli({"recover", "--all", "--to", out.string(), "--report", report.string(), image});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadFileBytes(out / "Notes.txt") == files[0].contents);
  EXPECT_TRUE(ReadFileBytes(out / "notes (2).txt") == files[1].contents);

  // The substitute name is the one the destination holds, in the report and on stderr.
  std::string substitute;
  for (const std::string& line : ReportFiles(report)) {
    if (line.rfind(files[2].name + "|recovered|", 0) == 0) substitute = line.substr(line.rfind('/') + 1);
  }
  ASSERT_FALSE(substitute.empty()) << "no output for " << files[2].name;
  std::set<std::string> listed;
  for (const auto& entry : fs::directory_iterator(out)) listed.insert(entry.path().filename().string());
  EXPECT_EQ(listed.count(substitute), 1u) << substitute;
  EXPECT_TRUE(ReadFileBytes(out / substitute) == files[2].contents);
  EXPECT_NE(run.err.find(files[2].name + ": recovered: written under a substitute name (" + (out / substitute).string()),
            std::string::npos)
      << run.err;
}

}  // namespace
