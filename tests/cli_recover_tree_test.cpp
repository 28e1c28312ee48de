// salvexa-vantro-cli recover as its users expect it, end to end on a real volume made by
// mkfs.fat and mtools: the volume's tree kept or --flat, clashes within one run, files
// that were there before, times from the entries, --under, --match, --dry-run, the JSON
// report and its hashes, and a relative --to.

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "tests/support/HostFiles.h"
#include "tests/support/JsonSchemaCheck.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// The deleted files of the volume: where mtools put them, with content and times.
struct VolumeFile {
  // The "::" prefix names the image that mcopy is given with -i, so the rest is the path from the
  // volume's root.
  const char* target;  // mtools path
  // Has no leading slash, since it is also appended to the --to directory to find the recovered
  // file and is the key into contents_.
  const char* record;  // record path the scan gives it
  size_t size;
  // FAT stores the modification time in steps of two seconds, so an odd second would not come back
  // as it was written here.
  const char* modified;  // "YYYY-MM-DD HH:MM:SS", local time, even seconds
};

// SetUp copies the files in this order and the report test expects one line for each. "Report
// 2001.doc" is there twice, in Docs and in Trash, with sizes 4100 and 2100, so that a flat run has
// a clash whose two sides can be told apart.
const std::vector<VolumeFile>& Files() {
  static const std::vector<VolumeFile> files = {
      {"::/Top level.txt", "Top level.txt", 1500, "2001-02-03 04:05:06"},
      {"::/Docs/Report 2001.doc", "Docs/Report 2001.doc", 4100, "2002-03-04 05:06:08"},
      {"::/Docs/Sub/Notes file.txt", "Docs/Sub/Notes file.txt", 300, "2003-04-05 06:07:10"},
      {"::/Trash/Report 2001.doc", "Trash/Report 2001.doc", 2100, "2004-05-06 07:08:12"},
      {"::/Trash/Inner/Deep data.bin", "Trash/Inner/Deep data.bin", 9000, "2005-06-07 08:09:14"},
  };
  return files;
}

std::time_t LocalTime(const std::string& text) {
  std::tm parts{};
  // A negative value makes mktime work out whether daylight saving applies on that date; with
  // zero, the summer dates of the list could come out an hour off.
  parts.tm_isdst = -1;
  std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
              &parts.tm_min, &parts.tm_sec);
  // struct tm counts years from 1900 and months from 0: "2001-02-03" becomes tm_year 101 and
  // tm_mon 1.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return std::mktime(&parts);
}

// A file that is missing or cannot be opened gives an empty vector instead of an error, so
// comparing it with the expected, non-empty content fails the test as it should.
std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every entry below root, relative; directories end in "/".
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> entries;
  // The directory iterator throws on a missing root; an empty set lets the comparison report the
  // difference instead.
  if (!fs::exists(root)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::string name = fs::relative(entry.path(), root).string();
    // is_directory follows links, so the second check is what keeps a link to a directory from
    // being listed as a real one.
    if (entry.is_directory() && !entry.is_symlink()) name += "/";
    entries.insert(name);
  }
  return entries;
}

ToolResult Cli(const std::vector<std::string>& arguments, const fs::path& workingDirectory = {}) {
  std::vector<std::string> argv;
  // env -C changes the directory of the child alone, so the test process keeps its own. Without a
  // working directory the tool simply inherits the current one.
  if (!workingDirectory.empty()) argv = {"env", "-C", workingDirectory.string()};
  argv.push_back(SV_CLI_PATH);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return RunTool(argv);
}

// Reads the report's files as "path|result|output|sha256|bytesWritten" lines.
std::vector<std::string> ReportLines(const fs::path& report) {
  // A JSON null goes through str() and is printed as "None", which is what the expected lines for
  // a file that was not written contain. The totals come last, after the line of every file.
  constexpr const char* kLines =
      "import json, sys\n"
      "d = json.load(open(sys.argv[1]))\n"
      "for f in d['files']:\n"
      "    print('|'.join(str(f[k]) for k in ('path', 'result', 'output', 'sha256', 'bytesWritten')))\n"
      "t = d['totals']\n"
      "print('totals', t['selected'], t['recovered'], t['exists'], t['failed'], t['bytesWritten'])\n";
  // The exit code is not looked at here: a script that stops early yields too few lines, so
  // callers have to check the count before they use them.
  const ToolResult run = RunTool({"python3", "-c", kLines, report.string()});
  std::vector<std::string> lines;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Sha256(const fs::path& file) {
  const ToolResult digest = RunTool({"sha256sum", "--binary", file.string()});
  // sha256sum prints the digest, a space and then the file name; the cut at the first space keeps
  // the digest.
  return digest.exitCode == 0 ? digest.out.substr(0, digest.out.find(' ')) : std::string();
}

// A FAT16 volume holding the files above, each copied in with `mcopy -m` from a host file
// with its time, then deleted: Docs stays, Trash is deleted as a whole.
class CliRecoverTree : public testing::Test {
 protected:
  void SetUp() override {
    image_ = std::make_unique<RealImage>((work_ / "volume.img").string());
    ASSERT_TRUE(image_->Format(FatType::kFat16, 16 << 20));
    // Parents come before their children, because a directory can only be made inside one that
    // exists.
    for (const char* dir : {"::/Docs", "::/Docs/Sub", "::/Trash", "::/Trash/Inner"}) {
      ASSERT_TRUE(image_->MakeDir(dir));
    }
    // Each file gets a seed of its own, 40 to 44, so that content recovered under the wrong name
    // is noticed.
    uint64_t seed = 40;
    for (const VolumeFile& f : Files()) {
      const fs::path host = work_ / "host.bin";
      contents_[f.record] = SeededContent(f.size, seed++);
      WriteFileBytes(host, contents_[f.record]);
      const std::time_t when = LocalTime(f.modified);
      // utimensat takes the access time first and the modification time second. It has to run
      // after the content is written, as writing sets the modification time anew, and before mcopy
      // -m, which carries that time into the volume.
      const timespec times[2] = {{when, 0}, {when, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0);
      ASSERT_TRUE(ToolSucceeds({"mcopy", "-m", "-i", image_->path(), host.string(), f.target}));
      fs::remove(host);
    }
    // Deleting starts only when every file is in place. A copy made after a deletion could take
    // over the freed clusters or directory entry and destroy what the tests want back.
    ASSERT_TRUE(image_->Delete("::/Top level.txt"));
    ASSERT_TRUE(image_->Delete("::/Docs/Report 2001.doc"));
    ASSERT_TRUE(image_->Delete("::/Docs/Sub/Notes file.txt"));
    ASSERT_TRUE(image_->DeleteTree("::/Trash"));
  }

  // Declared before image_, so it is destroyed after it: the image file lies inside this
  // directory.
  TempDir work_;
  std::unique_ptr<RealImage> image_;
  // Looking up a path that is not in Files() with [] adds an empty entry rather than failing, so
  // the keys in the tests must be spelled exactly as the record paths.
  std::map<std::string, std::vector<uint8_t>> contents_;  // by record path
};

TEST_F(CliRecoverTree, KeepsTheVolumesTreeAndFlatPutsEveryFileInOneDirectory) {
  const fs::path tree = work_ / "tree";
  const ToolResult run = Cli({"recover", "--to", tree.string(), "--all", image_->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, "File(s) were recovered to: " + tree.string() + "\n");
  const std::set<std::string> expected = {"Top level.txt",        "Docs/",           "Docs/Report 2001.doc",
                                          "Docs/Sub/",            "Docs/Sub/Notes file.txt", "Trash/",
                                          "Trash/Report 2001.doc", "Trash/Inner/",   "Trash/Inner/Deep data.bin"};
  EXPECT_EQ(Tree(tree), expected);
  for (const auto& [path, bytes] : contents_) {
    // Comparing inside EXPECT_TRUE keeps a failure message down to the path; EXPECT_EQ would print
    // the bytes.
    EXPECT_TRUE(ReadBytes(tree / path) == bytes) << path;
  }

  // Flat: one directory; the second "Report 2001.doc" of the run is numbered, not lost.
  const fs::path flat = work_ / "flat";
  const ToolResult flatRun = Cli({"recover", "--flat", "--to", flat.string(), "--all", image_->path()});
  ASSERT_EQ(flatRun.exitCode, 0) << flatRun.err;
  EXPECT_EQ(Tree(flat), (std::set<std::string>{"Top level.txt", "Report 2001.doc", "Report 2001 (2).doc",
                                               "Notes file.txt", "Deep data.bin"}));
  // The file in Docs keeps the plain name and the one in Trash gets the number; the content shows
  // which is which.
  EXPECT_TRUE(ReadBytes(flat / "Report 2001.doc") == contents_["Docs/Report 2001.doc"]);
  EXPECT_TRUE(ReadBytes(flat / "Report 2001 (2).doc") == contents_["Trash/Report 2001.doc"]);
}

// Only "(2)" is occupied beforehand. The plain name is free for the first file, the second clashes
// with it, finds "(2)" taken on disk and ends up as "(3)".
TEST_F(CliRecoverTree, ClashNumberTakenBeforeTheRunMovesToTheNext) {
  const fs::path flat = work_ / "flat";
  fs::create_directories(flat);
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  WriteFileBytes(flat / "Report 2001 (2).doc", mine);
  const ToolResult run = Cli({"recover", "--flat", "--to", flat.string(), "--match", "*.doc", image_->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(ReadBytes(flat / "Report 2001 (2).doc") == mine);
  EXPECT_TRUE(ReadBytes(flat / "Report 2001.doc") == contents_["Docs/Report 2001.doc"]);
  EXPECT_TRUE(ReadBytes(flat / "Report 2001 (3).doc") == contents_["Trash/Report 2001.doc"]);
}

TEST_F(CliRecoverTree, SetsTheEntrysTimesUnlessToldNotTo) {
  const fs::path out = work_ / "out";
  // The files are only examined with stat afterwards, never read, because reading could move the
  // access time that is checked below.
  ASSERT_EQ(Cli({"recover", "--to", out.string(), "--all", image_->path()}).exitCode, 0);
  for (const VolumeFile& f : Files()) {
    struct stat info {};
    ASSERT_EQ(::stat((out / f.record).c_str(), &info), 0) << f.record;
    EXPECT_EQ(info.st_mtim.tv_sec, LocalTime(f.modified)) << f.record;
    // The access date has no time: midnight of the day mtools wrote.
    const std::string day = std::string(f.modified).substr(0, 10) + " 00:00:00";
    // For "2001-02-03 04:05:06" the first ten characters give "2001-02-03 00:00:00". FAT keeps a
    // date but no time of day for the last access.
    EXPECT_EQ(info.st_atim.tv_sec, LocalTime(day)) << f.record;
  }

  const fs::path untouched = work_ / "untouched";
  const std::time_t before = std::time(nullptr);
  ASSERT_EQ(Cli({"recover", "--no-times", "--to", untouched.string(), "--all", image_->path()}).exitCode, 0);
  struct stat info {};
  ASSERT_EQ(::stat((untouched / "Top level.txt").c_str(), &info), 0);
  // The entries' times lie between 2001 and 2005, far below the start of this run, so a file that
  // had been given its entry's time would fail here.
  EXPECT_GE(info.st_mtim.tv_sec, before);
}

TEST_F(CliRecoverTree, UnderADeletedDirectoryAndMatchSelectTheirFiles) {
  const fs::path under = work_ / "under";
  const ToolResult run = Cli({"recover", "--to", under.string(), "--under", "Trash", image_->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The path from the volume's root is kept: the files land below "Trash/" and not directly in the
  // destination.
  EXPECT_EQ(Tree(under), (std::set<std::string>{"Trash/", "Trash/Report 2001.doc", "Trash/Inner/",
                                                "Trash/Inner/Deep data.bin"}));
  EXPECT_TRUE(ReadBytes(under / "Trash/Inner/Deep data.bin") == contents_["Trash/Inner/Deep data.bin"]);

  const fs::path matched = work_ / "matched";
  ASSERT_EQ(Cli({"recover", "--to", matched.string(), "--match", "*.doc", image_->path()}).exitCode, 0);
  EXPECT_EQ(Tree(matched), (std::set<std::string>{"Docs/", "Docs/Report 2001.doc", "Trash/",
                                                  "Trash/Report 2001.doc"}));

  // "?" of a record path also stands for one character; --under of a file is refused.
  const fs::path one = work_ / "one";
  ASSERT_EQ(Cli({"recover", "--to", one.string(), "Docs/Sub/N?tes file.txt", image_->path()}).exitCode, 0);
  EXPECT_EQ(Tree(one), (std::set<std::string>{"Docs/", "Docs/Sub/", "Docs/Sub/Notes file.txt"}));
  const ToolResult file = Cli({"recover", "--to", one.string(), "--under", "Top level.txt", image_->path()});
  // A refused command line exits with 2, unlike the 1 of a run in which some files were not
  // recovered.
  EXPECT_EQ(file.exitCode, 2);
  EXPECT_NE(file.err.find("--under takes the record path of a directory"), std::string::npos) << file.err;
}

TEST_F(CliRecoverTree, DryRunWritesNothingAndSaysWhereEachFileWouldGo) {
  // Two levels are missing, and checking the upper one shows that not even a parent directory was
  // made. The report goes elsewhere, since it is written in a dry run too.
  const fs::path out = work_ / "not made" / "out";
  const fs::path report = work_ / "dry.json";
  const ToolResult run = Cli({"recover", "--dry-run", "--report", report.string(), "--to", out.string(), "--all",
                              image_->path()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_FALSE(fs::exists(work_ / "not made"));
  EXPECT_NE(run.out.find("Docs/Sub/Notes file.txt -> " + (out / "Docs/Sub/Notes file.txt").string() + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("Trash/Inner/Deep data.bin -> " + (out / "Trash/Inner/Deep data.bin").string() + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(MatchesSchema(report, "report.schema.json"));
}

TEST_F(CliRecoverTree, ReportHashesWhatWasWrittenAndNamesTheFileThatWasThere) {
  const fs::path out = work_ / "out";
  fs::create_directories(out / "Docs");
  const std::vector<uint8_t> mine = {'m', 'i', 'n', 'e'};
  WriteFileBytes(out / "Docs/Report 2001.doc", mine);
  const fs::path report = work_ / "report.json";

  const ToolResult run = Cli({"recover", "--report", report.string(), "--to", out.string(), "--all", image_->path()});
  // One occupied name makes the exit code 1, but the other four files are still recovered, as the
  // lines and totals below show.
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The whole error output is compared, so any further message about another file would fail the
  // test.
  EXPECT_EQ(run.err, "Docs/Report 2001.doc: exists: a file or link of this name is already there; it was left "
                     "untouched: " +
                         (out / "Docs/Report 2001.doc").string() + "\n");
  EXPECT_TRUE(ReadBytes(out / "Docs/Report 2001.doc") == mine);
  ASSERT_TRUE(MatchesSchema(report, "report.schema.json"));

  const std::vector<std::string> lines = ReportLines(report);
  ASSERT_EQ(lines.size(), Files().size() + 1);
  uint64_t bytes = 0;
  for (const VolumeFile& f : Files()) {
    const std::string path = f.record;
    // rfind with position 0 tests whether the line starts with the path; the "|" after it makes
    // sure the whole path matches and not just its beginning.
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& l) { return l.rfind(path + "|", 0) == 0; });
    ASSERT_NE(line, lines.end()) << path;
    if (path == "Docs/Report 2001.doc") {
      EXPECT_EQ(*line, path + "|exists|None|None|0");
      continue;
    }
    const fs::path file = out / path;
    // The expected hash is computed from the file on disk, so the report has to describe what was
    // really written.
    EXPECT_EQ(*line, path + "|recovered|" + file.string() + "|" + Sha256(file) + "|" + std::to_string(f.size));
    bytes += f.size;
  }
  // Five selected, four recovered, one that existed, none failed. The bytes leave out the 4100 of
  // the skipped file: 1500 + 300 + 2100 + 9000 = 12900.
  EXPECT_EQ(lines.back(), "totals 5 4 1 0 " + std::to_string(bytes));
}

TEST_F(CliRecoverTree, RelativeDestinationIsTakenFromTheWorkingDirectory) {
  const ToolResult run = Cli({"recover", "--to", "saved/here", "--path", "Top level.txt", image_->path()}, work_.path());
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The message shows the full path although --to was relative.
  EXPECT_EQ(run.out, "File(s) were recovered to: " + (work_ / "saved/here").string() + "\n");
  EXPECT_TRUE(ReadBytes(work_ / "saved/here/Top level.txt") == contents_["Top level.txt"]);
}

TEST_F(CliRecoverTree, LinkInTheTreeIsNotFollowed) {
  const fs::path out = work_ / "out";
  const fs::path elsewhere = work_ / "elsewhere";
  fs::create_directories(out);
  fs::create_directories(elsewhere);
  // The link points to an existing, empty directory, so a tool that followed it would succeed and
  // leave files in elsewhere.
  fs::create_directory_symlink(elsewhere, out / "Docs");
  const ToolResult run = Cli({"recover", "--to", out.string(), "--all", image_->path()});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_NE(run.err.find("Docs/Report 2001.doc: failed: " + (out / "Docs").string() +
                         " is not a directory of its own (a symbolic link)"),
            std::string::npos)
      << run.err;
  // The refusal concerns only what lies below Docs; files in other directories are still
  // recovered.
  EXPECT_TRUE(ReadBytes(out / "Trash/Inner/Deep data.bin") == contents_["Trash/Inner/Deep data.bin"]);
}

// The root's deleted file comes after the deleted Trash tree in the scan: a level that
// cannot be made leaves that file and the ones before it where they belong.
TEST_F(CliRecoverTree, LevelThatCannotBeMadeLeavesTheOtherFilesWhereTheyBelong) {
  const fs::path out = work_ / "out";
  fs::create_directories(out);
  // A regular file occupies the name of a directory that the tree needs.
  WriteFileBytes(out / "Trash", std::vector<uint8_t>{'i', 'n', ' ', 't', 'h', 'e', ' ', 'w', 'a', 'y'});
  const ToolResult run = Cli({"recover", "--to", out.string(), "--all", image_->path()});
  EXPECT_EQ(run.exitCode, 1);
  // Both files fail at the same level, so the deeper one also names "Trash" and not "Trash/Inner"
  // as the obstacle.
  for (const char* record : {"Trash/Report 2001.doc", "Trash/Inner/Deep data.bin"}) {
    EXPECT_NE(run.err.find(std::string(record) + ": failed: " + (out / "Trash").string() +
                           " is not a directory of its own (Not a directory)"),
              std::string::npos)
        << run.err;
  }
  // "Trash" without a slash is the file that stood in the way, still a file after the run.
  const std::set<std::string> expected = {"Docs/", "Docs/Report 2001.doc", "Docs/Sub/", "Docs/Sub/Notes file.txt",
                                          "Top level.txt", "Trash"};
  EXPECT_EQ(Tree(out), expected);
  for (const char* record : {"Top level.txt", "Docs/Report 2001.doc", "Docs/Sub/Notes file.txt"}) {
    EXPECT_TRUE(ReadBytes(out / record) == contents_[record]) << record;
  }
}

}  // namespace
