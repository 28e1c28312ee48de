// Drive-letter paths on host directory drives: the mapping, the directory search, directory
// creation, and the file functions that keep every name inside its directory.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fixtures/SeededContent.h"
#include "platform/InstalledDriveTable.h"
#include "platform/HostFiles.h"
#include "platform/HostPath.h"
#include "tests/support/HostFiles.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Turns a literal's characters into the byte vector that WriteFileBytes takes and ReadFileBytes
// results are compared with; no terminating NUL is included.
std::vector<uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// One path and its expected mapping. The name doubles as the test's suffix, so it must be unique
// and made of letters and digits that GoogleTest accepts in a test name.
struct MapCase {
  const char* name;
  // A std::string rather than a C string, so that a case can carry a NUL in the middle of its
  // path.
  std::string drivePath;
  std::optional<std::string> expected;  // nullopt: does not map
};
// GoogleTest finds this by argument-dependent lookup and prints the case name in failures instead
// of the raw bytes of the struct.
void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

class DrivePathMapping : public testing::TestWithParam<MapCase> {};

TEST_P(DrivePathMapping, MapsOnlyHostDirectoryDrives) {
  const MapCase& c = GetParam();
  DriveTable table;
  ASSERT_TRUE(table.SetSlot('D', DriveSlot{DriveKind::kHostDirectory, "/srv/saved"}));
  ASSERT_TRUE(table.SetSlot('Z', DriveSlot{DriveKind::kHostDirectory, "/"}));
  ASSERT_TRUE(table.SetSlot('C', DriveSlot{DriveKind::kRawVolume, "/images/volume.img"}));
  std::string mapped = "unchanged";
  EXPECT_EQ(MapDrivePath(table, c.drivePath, mapped), c.expected.has_value());
  if (c.expected) {
    EXPECT_EQ(mapped, *c.expected);
  }
}

// Steps are resolved on the drive path, not by the host. In D:\a\.\b\..\c the dot is dropped and
// ".." takes back b, leaving /srv/saved/a/c; a ".." at the drive's root has nothing to take back,
// so D:\..\..\etc\passwd stays under /srv/saved. The NUL case passes its length, 6, because a
// plain literal would end at the NUL and leave D:\a, which does map.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrivePathMapping,
    testing::Values(MapCase{"BareDrive", "D:", "/srv/saved"}, MapCase{"DriveRoot", "D:\\", "/srv/saved"},
                    MapCase{"LowerCaseLetter", "d:\\x", "/srv/saved/x"},
                    MapCase{"Backslashes", "D:\\saved\\x", "/srv/saved/saved/x"},
                    MapCase{"SlashesAndDoubles", "D:/a//b/", "/srv/saved/a/b"},
                    MapCase{"NoSeparatorAfterColon", "D:name", "/srv/saved/name"},
                    MapCase{"DotSteps", "D:\\a\\.\\b\\..\\c", "/srv/saved/a/c"},
                    MapCase{"ParentStepsStayOnTheDrive", "D:\\..\\..\\etc\\passwd", "/srv/saved/etc/passwd"},
                    MapCase{"HostRoot", "Z:\\tmp\\out", "/tmp/out"}, MapCase{"HostRootItself", "Z:\\", "/"},
                    MapCase{"HostRootParent", "Z:\\..", "/"},
                    MapCase{"RawVolume", "C:\\x", std::nullopt}, MapCase{"EmptyLetter", "Q:\\x", std::nullopt},
                    MapCase{"Empty", "", std::nullopt}, MapCase{"LetterOnly", "D", std::nullopt},
                    MapCase{"NoColon", "D\\x", std::nullopt}, MapCase{"DigitForLetter", "1:\\x", std::nullopt},
                    MapCase{"EmbeddedNul", std::string("D:\\a\0b", 6), std::nullopt}),
    [](const testing::TestParamInfo<MapCase>& info) { return info.param.name; });

// D: is a fresh host directory, C: a raw volume.
class HostDrive : public testing::Test {
 protected:
  // Builds the table from letter=path arguments and installs it, since the file functions under
  // test are called without a table. A regular file becomes a raw volume and a directory a host
  // drive. A fatal failure here keeps the test body from running.
  void SetUp() override {
    const fs::path image = scratch / "volume.img";
    WriteFileBytes(image, std::vector<uint8_t>(64 * 1024, 0));
    DriveTableResult result = DriveTable::FromArguments({"C=" + image.string(), "D=" + drive.path().string()});
    // The streamed message is evaluated only when the assertion fails, so front() isn't called on
    // an empty list.
    ASSERT_TRUE(result.errors.empty()) << result.errors.front();
    InstallDriveTable(result.table);
  }

  // The volume image lives in the other directory, so listings of this one show just what a test
  // put there.
  TempDir drive;
  TempDir scratch;
};

struct Found {
  std::string name;
  uint32_t attributes;
  // Lets whole search results be compared as vectors, which checks the order of the entries as
  // well as their names and attributes.
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Found& f) { return out << f.name << "/" << f.attributes; }

// Runs a search to its end and returns what it found, or nullopt if it could not start. The checks
// inside are EXPECTs because an ASSERT can't be used in a function that returns a value.
std::optional<std::vector<Found>> Search(const std::string& pattern) {
  WIN32_FIND_DATAA data;
  const FIND_HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search == INVALID_FIND_HANDLE) return std::nullopt;
  std::vector<Found> found;
  // FindFirstFileA has already filled in the first entry, so it is stored before the next one is
  // asked for.
  do {
    found.push_back({data.cFileName, data.dwFileAttributes});
  } while (FindNextFileA(search, &data));
  // A search that has reached its end must keep saying so when asked again, and its handle must
  // still close.
  EXPECT_FALSE(FindNextFileA(search, &data));
  EXPECT_TRUE(FindClose(search));
  return found;
}

TEST_F(HostDrive, SearchListsEntriesWithTheirAttributes) {
  WriteFileBytes(drive / "b.txt", Text("b"));
  WriteFileBytes(drive / ".profile", Text("p"));
  WriteFileBytes(drive / "a.doc", Text("a"));
  fs::create_directory(drive / "sub");
  fs::create_directory(drive / ".cache");
  // A link to a directory is expected with the directory attribute, so the attributes come from
  // its target.
  fs::create_symlink(drive / "sub", drive / "to sub");

  constexpr uint32_t kDir = FILE_ATTRIBUTE_DIRECTORY;
  constexpr uint32_t kHidden = FILE_ATTRIBUTE_HIDDEN;
  constexpr uint32_t kPlain = FILE_ATTRIBUTE_NORMAL;
  // Sorted by name after "." and "..", unlike the order of creation above. A leading dot makes an
  // entry hidden, but "." and ".." are exempt; the normal attribute stands alone, so .profile has
  // just the hidden one.
  const std::vector<Found> all = {{".", kDir},        {"..", kDir},        {".cache", kDir | kHidden},
                                  {".profile", kHidden}, {"a.doc", kPlain}, {"b.txt", kPlain},
                                  {"sub", kDir},      {"to sub", kDir}};
  struct Row {
    std::string pattern;
    std::optional<std::vector<Found>> expected;
  };
  const std::vector<Row> rows = {
      {"D:\\*.*", all},
      {"D:/*", all},
      {"D:*.*", all},
      {"D:\\*.txt", std::vector<Found>{{"b.txt", kPlain}}},
      {"D:\\sub", std::vector<Found>{{"sub", kDir}}},
      {"D:\\a.doc", std::vector<Found>{{"a.doc", kPlain}}},
      {"D:\\sub\\*.*", std::vector<Found>{{".", kDir}, {"..", kDir}}},
      {"D:\\missing", std::nullopt},
      {"D:\\missing\\*.*", std::nullopt},
      {"D:\\", std::nullopt},
      {"C:\\*.*", std::nullopt},
      {"Q:\\*.*", std::nullopt},
  };
  for (const Row& row : rows) EXPECT_EQ(Search(row.pattern), row.expected) << row.pattern;

  WIN32_FIND_DATAA data;
  EXPECT_FALSE(FindNextFileA(INVALID_FIND_HANDLE, &data));
  EXPECT_FALSE(FindClose(INVALID_FIND_HANDLE));
}

TEST_F(HostDrive, CreateDirectoryMakesOneLevel) {
  struct Row {
    const char* path;
    bool created;
  };
  // The rows run in order and build on each other: the second fails because the first made the
  // directory, and the third needs it as its parent.
  const Row rows[] = {{"D:\\new", true}, {"D:\\new", false}, {"D:/new/inner", true},
                      {"D:\\missing\\new", false}, {"C:\\new", false}, {"D:\\", false}};
  for (const Row& row : rows) EXPECT_EQ(CreateDirectoryA(row.path, nullptr), row.created) << row.path;
  EXPECT_TRUE(fs::is_directory(drive / "new" / "inner"));
  // Shows that the failed row did not create the absent parent "missing" on its way.
  EXPECT_EQ(Listing(drive.path()), std::set<std::string>{"new"});
}

TEST(HostFileNames, OnlySingleHarmlessComponentsAreUsable) {
  // Some literals are split in two because a hex escape swallows every hex digit after it: "\x9b"
  // followed directly by "2J" would be read as \x9b2. The NUL row gives its length for the same
  // reason as in the mapping cases. Three dots are an ordinary name; just one or two are special.
  const std::vector<std::pair<std::string, bool>> rows = {
      {"data.bin", true},  {"Holiday photo 2024.jpg", true}, {".profile", true}, {"...", true},
      {"caf\xC3\xA9.txt", true}, {"", false},   {".", false},    {"..", false},   {"a/b", false},
      {"a\\b", false},     {std::string("a\0b", 3), false}, {"tab\there", false}, {"\x1b[2J", false},
      {"del\x7f", false},  {"line\nfeed", false},
      // C1 controls, bidi controls and separators: a name that reads as another on screen.
      {"csi\xc2\x9b" "2J", false}, {"next\xc2\x85line", false}, {"txt.\xe2\x80\xae" "exe", false},
      {"a\xe2\x81\xa6" "b", false}, {"mark\xe2\x80\x8e", false}, {"arabic\xd8\x9c", false},
      {"para\xe2\x80\xa9", false}, {"line\xe2\x80\xa8sep", false}, {"\xe2\x80\x8b" "zero width", true},
  };
  for (const auto& [name, usable] : rows) EXPECT_EQ(IsUsableFileName(name), usable) << name;
}

TEST_F(HostDrive, FileOpensTestsWithoutTouchingWhatExists) {
  TempDir outside;
  WriteFileBytes(drive / "present.txt", Text("present"));
  WriteFileBytes(outside / "target", Text("outside"));
  fs::create_symlink(outside / "target", drive / "link");
  fs::create_symlink(outside / "nothing", drive / "dangling");
  fs::create_directory(drive / "sub");
  // Made and removed again, so the row for D:\gone\x asks for a new file in a parent that no
  // longer exists.
  fs::create_directory(drive / "gone");
  fs::remove(drive / "gone");
  // Opening a FIFO for reading blocks until a writer comes, so a test for existence that really
  // opened it would hang here.
  ASSERT_EQ(::mkfifo((drive / "fifo").c_str(), 0600), 0);

  struct Row {
    const char* path;
    const char* mode;
    int expected;
  };
  // "r" asks whether the name exists, whatever it is: a directory, a FIFO or a dangling link gives
  // 1. "wb" gives 1 only for a new name in an existing directory, and leaves an empty file there.
  // Any existing name gives 0, links included, so nothing is truncated or created through them.
  // Mode "a" gives 0 and creates nothing.
  const Row rows[] = {
      {"D:\\present.txt", "r", 1},   {"D:/present.txt", "r", 1}, {"D:\\absent.txt", "r", 0},
      {"D:\\sub", "r", 1},           {"D:\\link", "r", 1},       {"D:\\dangling", "r", 1},
      {"D:\\fifo", "r", 1},          {"D:\\fifo", "wb", 0},
      {"D:\\present.txt", "wb", 0},  {"D:\\link", "wb", 0},      {"D:\\dangling", "wb", 0},
      {"D:\\sub\\fresh.bin", "wb", 1}, {"D:\\gone\\x", "wb", 0}, {"D:\\sub\\", "wb", 0},
      {"C:\\x", "wb", 0},            {"C:\\x", "r", 0},          {"D:\\other.bin", "a", 0},
  };
  for (const Row& row : rows) EXPECT_EQ(FileOpens(row.path, row.mode), row.expected) << row.path << " " << row.mode;

  EXPECT_EQ(Listing(drive.path()), (std::set<std::string>{"dangling", "fifo", "link", "present.txt", "sub"}));
  EXPECT_EQ(Listing(drive / "sub"), std::set<std::string>{"fresh.bin"});
  EXPECT_EQ(fs::file_size(drive / "sub" / "fresh.bin"), 0u);
  EXPECT_EQ(ReadFileBytes(drive / "present.txt"), Text("present"));
  // Writing through the dangling link would have created "nothing" here.
  EXPECT_EQ(Listing(outside.path()), std::set<std::string>{"target"});
  EXPECT_EQ(ReadFileBytes(outside / "target"), Text("outside"));
}

// Pieces of a sector, whole: with the buffer of the default size, with one sized for the
// file, and with one sized for a file much smaller than what comes (a size the volume's
// entry got wrong).
TEST_F(HostDrive, OutputFileWritesSectorSizedPiecesWhole) {
  HostDirectory directory("D:\\");
  ASSERT_TRUE(directory.IsOpen());
  // Longer than three times kBufferBytes, so the data can't fit in one buffer of that size and
  // must go out in several writes.
  const std::vector<uint8_t> bytes = SeededContent(3 * HostOutputFile::kBufferBytes + 1000, 9);
  for (const uint64_t expected : {uint64_t{0}, uint64_t{bytes.size()}, uint64_t{5000}}) {
    SCOPED_TRACE("expected size " + std::to_string(expected));
    const std::string name = "out" + std::to_string(expected) + ".bin";
    HostOutputFile file = directory.Create(name);
    ASSERT_TRUE(file.IsOpen());
    // The zero round makes no announcement and so keeps the default buffer; 5000 is far below the
    // real length, and must not cut the output short.
    if (expected != 0) file.ExpectSize(expected);
    for (size_t at = 0; at < bytes.size(); at += 512) {
      // The last piece is trimmed to the bytes that are left, as subspan must not reach past the
      // end.
      const auto piece = std::span(bytes).subspan(at, std::min<size_t>(512, bytes.size() - at));
      ASSERT_EQ(file.Write(piece), piece.size());
    }
    // Closed before the file is read back, because written bytes may still be waiting in the
    // buffer, and a failure to write them would show here.
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(ReadFileBytes(drive / name), bytes);
    // The name is taken now, and Create must refuse it rather than overwrite the finished file.
    EXPECT_FALSE(directory.Create(name).IsOpen());
  }
}

TEST_F(HostDrive, RemovesOnlyTheFilesItCreated) {
  HostDirectory directory("D:\\");
  ASSERT_TRUE(directory.IsOpen());
  WriteFileBytes(drive / "theirs", Text("theirs"));
  EXPECT_FALSE(directory.Remove("theirs"));

  // The returned files are temporaries, gone at the end of each statement, so Remove has to rely
  // on what the directory object remembers about them.
  ASSERT_TRUE(directory.CreateRemovable("mine").IsOpen());
  ASSERT_TRUE(directory.CreateRemovable("swapped").IsOpen());
  ASSERT_TRUE(directory.Create("kept").IsOpen());
  EXPECT_FALSE(directory.Remove("kept"));  // made to stay: never removed
  // Someone else's file moved over ours keeps its place.
  WriteFileBytes(drive / "replacement", Text("replacement"));
  // The rename replaces the entry, so the name is still one this object created but the file
  // behind it is another; a check by name alone would delete it.
  fs::rename(drive / "replacement", drive / "swapped");
  EXPECT_TRUE(directory.Remove("mine"));
  // Already removed, so a second call has nothing of ours left to remove.
  EXPECT_FALSE(directory.Remove("mine"));
  EXPECT_FALSE(directory.Remove("swapped"));
  EXPECT_EQ(Listing(drive.path()), (std::set<std::string>{"kept", "swapped", "theirs"}));
  EXPECT_EQ(ReadFileBytes(drive / "swapped"), Text("replacement"));
}

TEST_F(HostDrive, NewFilesProbeLeavesNothingBehind) {
  fs::create_directory(drive / "dest");
  HostDirectory directory("D:\\dest");
  ASSERT_TRUE(directory.IsOpen());
  EXPECT_TRUE(directory.TakesNewFiles());
  // The probe's answer must not cost a leftover file. The removal below depends on it too, as
  // fs::remove does not delete a directory that has entries.
  EXPECT_TRUE(Listing(drive / "dest").empty());
  // The directory is held by descriptor: once removed it takes nothing.
  fs::remove(drive / "dest");
  EXPECT_FALSE(directory.TakesNewFiles());
  EXPECT_FALSE(directory.Create("late").IsOpen());
  // A new object looks the path up again and finds no directory, while the one above still holds
  // its descriptor. A raw volume has no host directory to open at all.
  EXPECT_FALSE(HostDirectory("D:\\dest").IsOpen());
  EXPECT_FALSE(HostDirectory("C:\\").IsOpen());
}

}  // namespace
