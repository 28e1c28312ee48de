// Real exFAT volumes: made by mkfs.exfat, files written and deleted through exfat-fuse on a
// loop device, checked by fsck.exfat, then scanned and recovered in process and by the CLI.
// Every deleted file whose entry set survives is listed at its path with its whole name,
// size and times; every one whose clusters are free comes back byte for byte.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "document/DezUzerDoc.h"
#include "scan/RecordPaths.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/ExFatMount.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "tests/support/TempDir.h"
#include "volume/ExFatVolume.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kImageMegabytes = 32;
constexpr unsigned kClusterBytes = 4096;
// 2024-05-17 12:34:56 UTC: an even second, as the two-second field keeps it.
constexpr std::time_t kModified = 1715949296;

struct Written {
  std::string path;  // the record path: '/' between components
  std::string bytes;
  bool deleted = true;
  bool good = true;  // every cluster free after the deletions
};

std::string Seeded(size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed * 2654435761u + 1;
  for (char& c : bytes) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The name a user gives a file on an SDXC card: long, with characters beyond Latin-1.
std::string LongUnicodeName() {
  std::string name = "Ünïcødé résumé ✓ 日本語 ";
  while (name.size() < 230) name += "long name part ";
  return name + ".txt";
}

class RealExFatVolume : public testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = ExFatMount::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    image_ = dir_ / "volume.img";
    ASSERT_EQ(MakeExFatImage(image_, kImageMegabytes, kClusterBytes), "");
    const std::string mounted = mount_.Mount(image_, dir_ / "mnt");
    if (!mounted.empty()) GTEST_SKIP() << "cannot mount through exfat-fuse here: " << mounted;
    WriteAndDelete();
    ASSERT_EQ(mount_.Unmount(), "");
    ASSERT_TRUE(ToolSucceeds({"fsck.exfat", "-n", image_.string()}));
  }

  void Write(const Written& file) {
    const fs::path host = mount_.Root() / file.path;
    fs::create_directories(host.parent_path());
    std::ofstream(host, std::ios::binary) << file.bytes;
    SetTimes(host);
    files_.push_back(file);
  }

  static void SetTimes(const fs::path& host) {
    const timespec times[2] = {{kModified, 0}, {kModified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), times, 0), 0) << host;
  }

  void WriteAndDelete() {
    Write({"keep.txt", "stays\n", false});
    Write({"Holiday photo 2024.jpg", Seeded(7000, 1)});
    Write({"Projects/Deep Folder/notes about things.txt", Seeded(3 * kClusterBytes + 5, 2)});
    Write({"Projects/" + LongUnicodeName(), Seeded(100, 3)});
    Write({"Trash Dir/one file.bin", Seeded(20000, 4)});
    Write({"Trash Dir/SUB/two.txt", Seeded(10, 5)});
    Write({"empty.txt", ""});
    // Written in two steps around another file: its clusters are two runs. exfat-fuse
    // clears the chain when it deletes, so the contiguous run is all that is left of it,
    // and that run now holds the spacer: "fair", not recoverable whole.
    Write({"fragmented.bin", Seeded(3 * kClusterBytes, 6)});
    Write({"spacer.bin", Seeded(2 * kClusterBytes, 7), false});
    {
      std::ofstream(mount_.Root() / "fragmented.bin", std::ios::binary | std::ios::app) << Seeded(kClusterBytes, 8);
      SetTimes(mount_.Root() / "fragmented.bin");
      files_.back().bytes = Seeded(2 * kClusterBytes, 7);
      files_[files_.size() - 2].bytes += Seeded(kClusterBytes, 8);
      files_[files_.size() - 2].good = false;
    }
    for (const Written& file : files_) {
      if (file.deleted && file.path.rfind("Trash Dir/", 0) != 0) fs::remove(mount_.Root() / file.path);
    }
    fs::remove_all(mount_.Root() / "Trash Dir");
  }

  TempDir dir_;
  fs::path image_;
  ExFatMount mount_;
  std::vector<Written> files_;
};

TEST_F(RealExFatVolume, ListsEveryDeletedFileAtItsPathWithItsNameSizeAndCondition) {
  const uint64_t before = FileHash(image_);
  ScanFixture fixture(image_.string());
  RecordingUser user;
  DocumentSetup setup;
  setup.user = &user;
  CDezUzerDoc document(setup);
  document.OnDriveCommand(ID_DRIVE_A + ('C' - 'A'));
  EXPECT_TRUE(user.messages.empty());
  EXPECT_EQ(document.fileSystemType, FILE_SYSTEM_EXFAT);
  EXPECT_EQ(document.CurrentFileSystem(), "exFAT");
  ASSERT_NE(document.exFatScanner, nullptr);
  EXPECT_EQ(document.exFatScanner->bootRegionUsed, EXFAT_MAIN_BOOT_SECTOR);
  EXPECT_TRUE(document.exFatScanner->upcaseChecksumMatched);

  const CDeletedEntryArray& entries = *document.CurrentEntries();
  const std::vector<std::string> paths = RecordPaths(entries);
  std::map<std::string, const DeletedEntry*> byPath;
  for (int32_t i = 0; i < entries.GetSize(); ++i) byPath[paths[static_cast<size_t>(i)]] = &entries[i];
  for (const Written& file : files_) {
    const auto found = byPath.find(file.path);
    if (!file.deleted) {
      EXPECT_EQ(found, byPath.end()) << file.path << " is not deleted";
      continue;
    }
    ASSERT_NE(found, byPath.end()) << file.path;
    const DeletedEntry& record = *found->second;
    EXPECT_EQ(record.kind, ENTRY_DELETED_FILE) << file.path;
    EXPECT_EQ(record.fileSize, file.bytes.size()) << file.path;
    EXPECT_EQ(record.dataLength, file.bytes.size()) << file.path;
    EXPECT_EQ(record.validDataLength, file.bytes.size()) << file.path;
    EXPECT_EQ(record.condition, file.good ? 0 : 1) << file.path;
    EXPECT_NE(record.exFatFlags & RECORD_EXFAT_CHECKSUM_MATCHED, 0u) << file.path;
  }
  ASSERT_NE(byPath.find("Trash Dir"), byPath.end());
  EXPECT_EQ(byPath["Trash Dir"]->kind, ENTRY_DELETED_DIR);
  EXPECT_EQ(byPath["Trash Dir/SUB"]->kind, ENTRY_DELETED_DIR);
  EXPECT_EQ(byPath["Projects"]->kind, ENTRY_DIRECTORY);
  EXPECT_EQ(FileHash(image_), before);
}

TEST_F(RealExFatVolume, CliListsTheTimesAndRecoversEveryFreeFileByteForByte) {
  const uint64_t before = FileHash(image_);
  std::string json;
  ASSERT_TRUE(ToolSucceeds({SV_CLI_PATH, "scan", "--json", image_.string()}, &json));
  EXPECT_NE(json.find("\"fileSystem\": \"exFAT\""), std::string::npos);
  for (const Written& file : files_) {
    if (!file.deleted) continue;
    const size_t at = json.find("\"path\": \"" + file.path + "\"");
    ASSERT_NE(at, std::string::npos) << file.path;
    const std::string line = json.substr(at, json.find('\n', at) - at);
    EXPECT_NE(line.find("\"modified\": \"2024-05-17T12:34:56\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"utcOffsets\": {\"created\": "), std::string::npos) << line;
    EXPECT_NE(line.find("\"dataLength\": " + std::to_string(file.bytes.size())), std::string::npos) << line;
  }

  const fs::path out = dir_ / "out";
  const ToolResult recovered = RunTool({SV_CLI_PATH, "recover", "--all", "--to", out.string(), image_.string()});
  // The fragmented file comes back incomplete in content, not in length: the run is read.
  EXPECT_EQ(recovered.exitCode, 0) << recovered.err;
  for (const Written& file : files_) {
    const fs::path copy = out / file.path;
    if (!file.deleted) {
      EXPECT_FALSE(fs::exists(copy)) << file.path;
      continue;
    }
    ASSERT_TRUE(fs::exists(copy)) << file.path;
    std::ifstream in(copy, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.size(), file.bytes.size()) << file.path;
    if (file.good) {
      EXPECT_TRUE(bytes == file.bytes) << file.path << " differs";
    }
    struct stat info {};
    ASSERT_EQ(::stat(copy.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, kModified) << file.path;
  }
  EXPECT_EQ(FileHash(image_), before);
}

}  // namespace
