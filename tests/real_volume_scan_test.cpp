// Volumes made by Debian's mkfs.fat and changed by mtools, scanned through the document's
// drive command: long names, deleted trees, every FAT width and large sectors.

#include <gtest/gtest.h>

#include <map>

#include "fixtures/SeededContent.h"
#include "scan/RecordPaths.h"
#include "tests/support/DiskImages.h"
#include "tests/support/DocumentDoubles.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "document/DezUzerDoc.h"
#include "volume/Fat32Volume.h"

namespace {

// Runs one script of copies and deletions on each volume in the table, scans the image through the
// document and turns the record array into a map from path to kind, size and condition. The cases
// share one expected map, so FAT width, sector size and cluster size may not change the result.
// The two RealFat32 tests bypass the document and take their scanners straight from ScanFixture.
struct RealCase {
  const char* name;
  FatType type;
  uint64_t sizeBytes;
  std::vector<std::string> mkfsArgs;
  const char* fileSystem;
};

// The compared part of a record. The defaulted equality lets two whole maps be compared at once,
// so a missing, extra or differing path fails the test.
struct Found {
  int32_t kind;
  uint32_t size;
  uint8_t condition;
  bool operator==(const Found&) const = default;
};

// The condition is widened to int because a uint8_t would be written as a character.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << "{kind " << f.kind << ", size " << f.size << ", condition " << int{f.condition} << "}";
}

class RealVolumeScan : public testing::TestWithParam<RealCase> {};

TEST_P(RealVolumeScan, FindsDeletedFilesDirectoriesAndLongNames) {
  const RealCase& c = GetParam();
  TempDir dir;
  RealImage image((dir / "volume.img").string());
  ASSERT_TRUE(image.Format(c.type, c.sizeBytes, c.mkfsArgs));
  const std::string host = (dir / "file").string();
  WriteFileBytes(host, SeededContent(7000, 1));
  const std::string small = (dir / "small").string();
  WriteFileBytes(small, SeededContent(300, 2));

  ASSERT_TRUE(image.CopyIn(small, "::/keep.txt"));
  ASSERT_TRUE(image.CopyIn(host, "::/Holiday photo 2024.jpg"));
  ASSERT_TRUE(image.CopyIn(small, "::/README.TXT"));
  ASSERT_TRUE(image.MakeDir("::/Projects"));
  ASSERT_TRUE(image.MakeDir("::/Projects/Deep Folder"));
  ASSERT_TRUE(image.CopyIn(small, "::/Projects/alive.txt"));
  ASSERT_TRUE(image.CopyIn(host, "::/Projects/Deep Folder/notes about things.txt"));
  ASSERT_TRUE(image.MakeDir("::/Trash Dir"));
  ASSERT_TRUE(image.MakeDir("::/Trash Dir/SUB"));
  ASSERT_TRUE(image.CopyIn(host, "::/Trash Dir/one file.bin"));
  ASSERT_TRUE(image.CopyIn(small, "::/Trash Dir/SUB/two.txt"));
  // Enough entries for a root of several clusters where the root is a chain.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(image.CopyIn(small, "::/filler number " + std::to_string(i) + ".txt"));
  ASSERT_TRUE(image.CopyIn(small, "::/last in the root.txt"));

  ASSERT_TRUE(image.Delete("::/Holiday photo 2024.jpg"));
  ASSERT_TRUE(image.Delete("::/README.TXT"));
  ASSERT_TRUE(image.Delete("::/Projects/Deep Folder/notes about things.txt"));
  ASSERT_TRUE(image.DeleteTree("::/Trash Dir"));
  ASSERT_TRUE(image.Delete("::/last in the root.txt"));

  ScanFixture fixture(image.path());
  const uint64_t before = FileHash(image.path());
  RecordingUser user;
  DocumentSetup setup;
  setup.user = &user;
  CDezUzerDoc document(setup);
  document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(fixture.letter() - 'A'));
  EXPECT_EQ(user.messages, std::vector<ShownMessage>{});
  EXPECT_EQ(user.titles, std::vector<std::string>{std::string("Drive ") + fixture.letter() + " "});
  EXPECT_EQ(FileHash(image.path()), before);

  const CDeletedEntryArray* entries = document.CurrentEntries();
  ASSERT_NE(entries, nullptr);
  const std::vector<std::string> paths = RecordPaths(*entries);
  std::map<std::string, Found> found;
  for (int32_t i = 1; i < entries->GetSize(); ++i) {
    const DeletedEntry& r = (*entries)[i];
    if (r.depth <= 0) continue;
    const bool isFile = r.kind == ENTRY_DELETED_FILE;
    found[paths[static_cast<size_t>(i)]] = Found{r.kind, isFile ? r.fileSize : 0, isFile ? r.condition : uint8_t{0}};
  }
  const std::map<std::string, Found> expected = {
      {"Holiday photo 2024.jpg", {ENTRY_DELETED_FILE, 7000, 0}},
      {"#EADME.TXT", {ENTRY_DELETED_FILE, 300, 0}},
      {"Projects", {ENTRY_DIRECTORY, 0, 0}},
      {"Projects/Deep Folder", {ENTRY_DIRECTORY, 0, 0}},
      {"Projects/Deep Folder/notes about things.txt", {ENTRY_DELETED_FILE, 7000, 0}},
      {"Trash Dir", {ENTRY_DELETED_DIR, 0, 0}},
      {"Trash Dir/#UB", {ENTRY_DELETED_DIR, 0, 0}},
      // mtools writes two.txt as TWO.TXT with both lower-case bits set.
      {"Trash Dir/#UB/#wo.txt", {ENTRY_DELETED_FILE, 300, 0}},
      {"Trash Dir/one file.bin", {ENTRY_DELETED_FILE, 7000, 0}},
      {"last in the root.txt", {ENTRY_DELETED_FILE, 300, 0}},
  };
  EXPECT_EQ(found, expected);
  if (document.fileSystemType == FILE_SYSTEM_FAT32) {
    EXPECT_EQ(std::string(c.fileSystem), "FAT32");
    ASSERT_TRUE(document.fat32Scanner);
    const DeletedEntry* last = FindRecord(*entries, "last in the root.txt");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->inFixedRoot, 1);
    EXPECT_EQ(last->dirStartCluster, document.fat32Scanner->rootCluster);
  } else {
    ASSERT_TRUE(document.fatScanner);
    EXPECT_EQ(document.fatScanner->isFat12 ? std::string("FAT12") : std::string("FAT16"), c.fileSystem);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mkfs, RealVolumeScan,
    testing::Values(RealCase{"Fat12Floppy", FatType::kFat12, 1474560, {}, "FAT12"},
                    RealCase{"Fat16", FatType::kFat16, 16 << 20, {}, "FAT16"},
                    RealCase{"Fat16Sectors4096", FatType::kFat16, 64 << 20, {"-S", "4096"}, "FAT16"},
                    RealCase{"Fat32SmallClusters", FatType::kFat32, 64 << 20, {"-s", "1"}, "FAT32"},
                    RealCase{"Fat32Sectors4096", FatType::kFat32, 300 << 20, {"-S", "4096"}, "FAT32"},
                    RealCase{"Fat32Sectors1024", FatType::kFat32, 100 << 20, {"-S", "1024"}, "FAT32"},
                    RealCase{"Fat16Sectors2048", FatType::kFat16, 64 << 20, {"-S", "2048"}, "FAT16"}),
    [](const testing::TestParamInfo<RealCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A FAT longer than one read request can count (65,535 sectors) is read in parts and
// covers every cluster.
TEST(RealFat32, FatLongerThanOneRequestIsReadWhole) {
  TempDir dir;
  RealImage image((dir / "large.img").string());
  ASSERT_TRUE(image.Format(FatType::kFat32, 4608ull << 20, {"-s", "1"}));
  const std::string host = (dir / "file").string();
  WriteFileBytes(host, SeededContent(2000, 3));
  ASSERT_TRUE(image.CopyIn(host, "::/gone.bin"));
  ASSERT_TRUE(image.Delete("::/gone.bin"));

  ScanFixture fixture(image.path());
  auto scanner = fixture.ScanFat32();
  ASSERT_EQ(scanner->fatFailed, 0);
  ASSERT_GT(scanner->sectorsPerFat, MAX_SECTORS_PER_READ);
  EXPECT_EQ(scanner->fat.size(), size_t{scanner->sectorsPerFat} * 512 / 4);
  EXPECT_GE(scanner->fat.size(), scanner->clusterLimit);
  // The last cluster's entry comes from the second part of the read: free, like all of it.
  EXPECT_EQ(scanner->fat[scanner->clusterLimit - 1], 0u);
  EXPECT_EQ(scanner->fat[0] & FAT32_CLUSTER_MASK, 0x0FFFFFF8u);
  const DeletedEntry* gone = FindRecord(*scanner->entries, "#one.bin");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->condition, 0);
}

// A whole disk: an MBR whose one partition (type 0Ch) holds a FAT32 volume.
TEST(RealFat32, PartitionOfAWholeDiskImage) {
  TempDir dir;
  RealImage volume((dir / "part.img").string());
  ASSERT_TRUE(volume.Format(FatType::kFat32, 40 << 20, {"-s", "1"}));
  const std::string host = (dir / "file").string();
  WriteFileBytes(host, SeededContent(1500, 4));
  ASSERT_TRUE(volume.CopyIn(host, "::/in a partition.dat"));
  ASSERT_TRUE(volume.Delete("::/in a partition.dat"));

  const auto disk = dir / "disk.img";
  constexpr uint32_t kFirstSector = 2048;
  const std::vector<uint8_t> volumeBytes = ReadFileBytes(volume.path());
  const uint32_t sectors = static_cast<uint32_t>(volumeBytes.size() / kSectorBytes);
  WriteFileBytes(disk, BootRecord({MbrEntry{0x0C, kFirstSector, sectors, 0x80}}));
  // The volume starts 2048 * 512 = 1,048,576 bytes into the disk, exactly where the partition
  // entry points.
  WriteFileAt(disk, uint64_t{kFirstSector} * kSectorBytes, volumeBytes);

  ScanFixture fixture(disk.string());
  // The FAT12/16 scanner only has to recognise the volume as FAT32. It is destroyed before the
  // FAT32 scanner opens the same image, so the two never overlap.
  auto probe = fixture.ScanFat();
  EXPECT_EQ(probe->isFat32, 1);
  probe.reset();
  auto scanner = fixture.ScanFat32();
  EXPECT_NE(FindRecord(*scanner->entries, "in a partition.dat"), nullptr);
}

}  // namespace
