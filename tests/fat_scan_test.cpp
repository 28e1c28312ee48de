// The FAT12/16 scanner on crafted volumes: the record tree it leaves, the slots it looks
// at, the directories it refuses, and the opens that stop before the scan.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>

#include "fixtures/FatImageBuilder.h"
#include "tests/support/HostFiles.h"
#include "tests/support/ScanFixture.h"
#include "volume/FatVolume.h"

namespace {

using Slot = FatImageBuilder::Slot;

// Adds 7 per byte and lets the value wrap at 256: seed 1 gives 1, 8, 15 and so on. Different seeds
// keep the contents of two files apart.
std::vector<uint8_t> Bytes(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
  return bytes;
}

// A directory in the root holding one file, deleted as a tree; nullopt when it cannot be made.
std::optional<FatImageBuilder::Directory> DeletedDirectoryWithFile(FatImageBuilder& b, const std::string& name,
                                                                   const std::string& file) {
  const auto dir = b.MakeDirectory(b.Root(), name);
  // The file has to be added before the tree is deleted, and its name serves as its content too.
  // The returned handle keeps the slot and cluster of the deleted directory, so callers can still
  // write into it.
  if (!dir || !b.AddFile(*dir, file, file) || !b.DeleteTree(b.Root(), dir->slotIndex)) return std::nullopt;
  return dir;
}

// The tree mixes live and deleted entries at several depths. Live files are left out, a live
// directory stays only if something deleted lies below it, and each directory comes right before
// its contents.
TEST(FatScan, LeavesTheTreeInPreOrderWithEmptyDirectoriesRemoved) {
  FatImageBuilder b(FatImageLayout::Fat16(20480, 4));
  const auto root = b.Root();
  ASSERT_TRUE(b.AddFile(root, "KEEP.TXT", "kept"));
  const auto report = b.AddFile(root, "Report 2001.doc", "report body");
  ASSERT_TRUE(report);
  ASSERT_TRUE(b.Delete(root, report->slotIndex));
  const auto alpha = b.MakeDirectory(root, "Alpha");
  ASSERT_TRUE(alpha);
  ASSERT_TRUE(b.AddFile(*alpha, "LIVE.TXT", "live"));
  const auto beta = b.MakeDirectory(*alpha, "BETA");
  ASSERT_TRUE(beta);
  const auto deep = b.AddFile(*beta, "deep.txt", "deep");
  ASSERT_TRUE(deep);
  ASSERT_TRUE(b.Delete(*beta, deep->slotIndex));
  // Holds nothing but a live file, so the scan drops its record again, although dirCount below
  // still counts it.
  const auto empty = b.MakeDirectory(root, "EMPTY");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(b.AddFile(*empty, "ONLY.TXT", "only"));
  const auto gone = b.MakeDirectory(root, "Gone Dir");
  ASSERT_TRUE(gone);
  // With 2048-byte clusters these 3000 bytes take two clusters, both free after the deletion,
  // which makes the condition 0.
  ASSERT_TRUE(b.AddFile(*gone, "inside one.txt", std::string(3000, 'i')));
  ASSERT_TRUE(b.AddFile(*gone, "TWO.TXT", "two"));
  ASSERT_TRUE(b.DeleteTree(root, gone->slotIndex));

  ScanFixture fixture(b);
  // The hash is taken before and after the scan to prove that scanning writes nothing to the
  // image.
  const uint64_t before = FileHash(fixture.imagePath());
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(FileHash(fixture.imagePath()), before);

  // The second value is the depth, and the last is 1 where deeper records follow. "inside one.txt"
  // gets its name back from its long name slots; TWO.TXT has only a short entry, so its first
  // letter is lost and becomes '#'.
  const std::vector<RecordSummary> expected = {
      {"drive", 0, ENTRY_DIRECTORY, 1},
      {"Report 2001.doc", 1, ENTRY_DELETED_FILE, 0},
      {"Alpha", 1, ENTRY_DIRECTORY, 1},
      {"BETA", 2, ENTRY_DIRECTORY, 1},
      {"deep.txt", 3, ENTRY_DELETED_FILE, 0},
      {"Gone Dir", 1, ENTRY_DELETED_DIR, 1},
      {"inside one.txt", 2, ENTRY_DELETED_FILE, 0},
      {"#WO.TXT", 2, ENTRY_DELETED_FILE, 0},
      {"last D", DEPTH_LAST_DIRECTORY, ENTRY_PLACEHOLDER, 0},
      {"scan2 d", DEPTH_END_OF_LIST, ENTRY_PLACEHOLDER, 0},
  };
  EXPECT_EQ(Summaries(*scanner->entries), expected);
  // Ten records less the two placeholders that close the list.
  EXPECT_EQ(scanner->recordCount, 8);
  EXPECT_EQ(scanner->isFat16, 1);
  EXPECT_EQ(scanner->dirCount, 3u);  // Alpha, EMPTY and Gone Dir stood in the root

  const DeletedEntry* file = FindRecord(*scanner->entries, "inside one.txt");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->fileSize, 3000u);
  EXPECT_STREQ(file->sizeText, "3000");
  EXPECT_EQ(file->condition, 0);
  EXPECT_EQ(file->inDeletedDir, 1);
  // Clusters are numbered from 2 and hold four sectors here: cluster 5 would start (5 - 2) * 4 =
  // 12 sectors into the data area.
  EXPECT_EQ(file->startSector, (file->startCluster - 2) * 4 + scanner->firstDataSector);
  const DeletedEntry* gone_record = FindRecord(*scanner->entries, "Gone Dir");
  ASSERT_NE(gone_record, nullptr);
  // A directory entry has no size of its own, so the record keeps the values of the template it
  // was made from.
  EXPECT_EQ(gone_record->fileSize, TEMPLATE_FILE_SIZE);
  EXPECT_STREQ(gone_record->sizeText, TEMPLATE_SIZE_TEXT);
  // The raw entry stays as it was on the disk, with the deleted mark, even though the name shown
  // is restored.
  EXPECT_EQ(gone_record->rawEntry[0], FatImageBuilder::kDeletedMark);
  const DeletedEntry* in_root = FindRecord(*scanner->entries, "Report 2001.doc");
  ASSERT_NE(in_root, nullptr);
  EXPECT_EQ(in_root->inFixedRoot, 1);
  // The root of a FAT16 volume is a fixed area and not a cluster chain, so the record keeps the
  // template's start sector and inFixedRoot tells where to look.
  EXPECT_EQ(in_root->dirStartSector, TEMPLATE_DIR_START);
}

// The drive's own record always remains and is counted, but with nothing below it changes from a
// directory to a placeholder.
TEST(FatScan, VolumeWithoutDeletedEntriesKeepsOnlyTheFixedRecords) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ASSERT_TRUE(b.AddFile(b.Root(), "A.TXT", "a"));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  const std::vector<RecordSummary> expected = {
      {"drive", 0, ENTRY_PLACEHOLDER, 0},
      {"last D", DEPTH_LAST_DIRECTORY, ENTRY_PLACEHOLDER, 0},
      {"scan2 d", DEPTH_END_OF_LIST, ENTRY_PLACEHOLDER, 0},
  };
  EXPECT_EQ(Summaries(*scanner->entries), expected);
  EXPECT_EQ(scanner->recordCount, 1);
  EXPECT_EQ(scanner->isFat12, 1);
  EXPECT_EQ(scanner->eocThreshold, FAT12_EOC_THRESHOLD);
}

TEST(FatScan, LooksAtNineSlotsBehindTheEndMarker) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  ASSERT_TRUE(b.AddFile(root, "LIVE.TXT", "live"));  // slot 0; slot 1 stays the end marker
  ASSERT_TRUE(b.WriteSlot(root, 5, FatImageBuilder::DeletedShortEntry("FOURTH  TXT", 0x20, 0, 0)));
  ASSERT_TRUE(b.WriteSlot(root, 10, FatImageBuilder::DeletedShortEntry("NINTH   TXT", 0x20, 0, 0)));
  ASSERT_TRUE(b.WriteSlot(root, 11, FatImageBuilder::DeletedShortEntry("TENTH   TXT", 0x20, 0, 0)));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  EXPECT_NE(FindRecord(*scanner->entries, "#OURTH.TXT"), nullptr);
  EXPECT_NE(FindRecord(*scanner->entries, "#INTH.TXT"), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, "#ENTH.TXT"), nullptr);
}

TEST(FatScan, EmptyDeletedFileIsGoodAndItsStartSectorWraps) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ASSERT_TRUE(b.WriteSlot(b.Root(), 0, FatImageBuilder::DeletedShortEntry("EMPTY   TXT", 0x20, 0, 0)));
  ASSERT_TRUE(b.WriteSlot(b.Root(), 1, FatImageBuilder::DeletedShortEntry("USED    TXT", 0x20, 5, 0)));  // size 0 at cluster 5
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  const DeletedEntry* empty = FindRecord(*scanner->entries, "#MPTY.TXT");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->condition, 0);
  EXPECT_STREQ(empty->sizeText, "0");
  EXPECT_EQ(empty->startSector, static_cast<uint32_t>(0u - 2u) * 1u + scanner->firstDataSector);
  EXPECT_EQ(FindRecord(*scanner->entries, "#SED.TXT"), nullptr);
}

// A deleted file's chain is gone, so the scanner can only assume that its clusters follow the
// first one. 1536 bytes mean three clusters of 512; one of them in use is enough to worsen the
// condition.
TEST(FatScan, JudgesTheConditionFromTheClustersAContiguousCopyWouldUse) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  const auto first = b.AddFile(root, "GOOD.BIN", Bytes(1536, 1));  // three clusters
  const auto second = b.AddFile(root, "FAIR.BIN", Bytes(1536, 2));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(b.Delete(root, first->slotIndex));
  ASSERT_TRUE(b.Delete(root, second->slotIndex));
  // The second cluster of FAIR.BIN is taken again by a live file.
  ASSERT_TRUE(b.SetFat(second->clusters[1], b.endOfChain()));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  const DeletedEntry* good = FindRecord(*scanner->entries, "#OOD.BIN");
  const DeletedEntry* fair = FindRecord(*scanner->entries, "#AIR.BIN");
  ASSERT_NE(good, nullptr);
  ASSERT_NE(fair, nullptr);
  EXPECT_EQ(good->condition, 0);
  // Only the difference from 0 is checked, so the test does not fix which of the worse grades
  // applies.
  EXPECT_NE(fair->condition, 0);
}

TEST(FatScan, ListsOnlyTheFirstOfTwoDeletedDirectoriesSharingACluster) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  const auto dir = DeletedDirectoryWithFile(b, "FIRST", "A.TXT");
  ASSERT_TRUE(dir);
  ASSERT_TRUE(b.WriteSlot(root, dir->slotIndex + 1,
                          FatImageBuilder::DeletedShortEntry("SECOND     ", FatImageBuilder::kAttrDirectory, dir->cluster, 0)));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  EXPECT_NE(FindRecord(*scanner->entries, "#IRST"), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, "#ECOND"), nullptr);
}

// A cluster that the FAT shows as taken now belongs to something else, so what stands in it is no
// longer this directory. Neither the directory nor the file once in it may appear.
TEST(FatScan, DeletedDirectoryWhoseClusterIsInUseIsNotListedNorSearched) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto dir = DeletedDirectoryWithFile(b, "REUSED", "A.TXT");
  ASSERT_TRUE(dir);
  // Done after the deletion, which had freed the cluster.
  ASSERT_TRUE(b.SetFat(dir->cluster, b.endOfChain()));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(FindRecord(*scanner->entries, "#EUSED"), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, "#.TXT"), nullptr);
}

TEST(FatScan, RejectsASubdirectoryClusterOfImplausibleEntries) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  const auto dir = b.MakeDirectory(root, "NOISE");
  ASSERT_TRUE(dir);
  // ".", "..", one deleted file and two slots with dates no real entry has.
  ASSERT_TRUE(b.WriteSlot(*dir, 2, FatImageBuilder::DeletedShortEntry("LOST    TXT", 0x20, 0, 0)));
  ASSERT_TRUE(b.WriteSlot(*dir, 3, FatImageBuilder::ShortEntry("JUNK1   BIN", 0x20, 0, 0, 0x0000)));
  ASSERT_TRUE(b.WriteSlot(*dir, 4, FatImageBuilder::ShortEntry("JUNK2   BIN", 0x20, 0, 0, 0xFFFF)));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(FindRecord(*scanner->entries, "#OST.TXT"), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, "NOISE"), nullptr);  // found empty, removed

  // One faulty slot among five passes.
  ASSERT_TRUE(b.WriteSlot(*dir, 4, FatImageBuilder::ShortEntry("OK      BIN", 0x20, 0, 0)));
  ScanFixture again(b, 'A');
  auto rescanned = again.ScanFat();
  EXPECT_NE(FindRecord(*rescanned->entries, "#OST.TXT"), nullptr);
}

// Each size needs 2735 clusters of 512 bytes and would fit alone in the floppy's 2847; the sum of
// 5470 does not. The start clusters 100 and 200 lie inside the volume, so both entries are
// counted.
TEST(FatScan, DeletedDirectoryOfMoreClustersThanTheVolumeIsGarbage) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto dir = DeletedDirectoryWithFile(b, "JUNKDIR", "REAL.TXT");
  ASSERT_TRUE(dir);
  // Two live-looking entries of 1.4 MB each: together more clusters than the floppy has.
  ASSERT_TRUE(b.WriteSlot(*dir, 3, FatImageBuilder::ShortEntry("HUGE1   BIN", 0x20, 100, 1400000)));
  ASSERT_TRUE(b.WriteSlot(*dir, 4, FatImageBuilder::ShortEntry("HUGE2   BIN", 0x20, 200, 1400000)));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  // The record was already added when the sum went over the limit, so the scanner has to remove
  // what it had collected for this directory.
  EXPECT_EQ(FindRecord(*scanner->entries, "#EAL.TXT"), nullptr);  // taken back
  EXPECT_EQ(FindRecord(*scanner->entries, "HUGE1.BIN"), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, "#UNKDIR"), nullptr);
}

// Entries of a deleted directory are worth listing even without a deleted mark, as nothing else
// leads to them any more. Their first letter is still there, so no '#' appears.
TEST(FatScan, LiveLookingFilesInADeletedDirectoryKeepTheirNames) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  const auto dir = b.MakeDirectory(root, "OLD");
  ASSERT_TRUE(dir);
  const auto file = b.AddFile(*dir, "Kept name.txt", "kept");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(root, dir->slotIndex));  // the directory only: its entries stay live
  // Deleting only the directory leaves the file's cluster allocated; it is freed here so that the
  // file is not taken for one whose data is in use.
  ASSERT_TRUE(b.SetFat(file->firstCluster, 0));
  ScanFixture fixture(b, 'A');
  TestScanHost host;
  auto scanner = fixture.ScanFat(&host);
  EXPECT_NE(FindRecord(*scanner->entries, "Kept name.txt"), nullptr);
  // The directory's two self-references are live-looking entries as well and must not be listed as
  // files or followed.
  EXPECT_EQ(FindRecord(*scanner->entries, "."), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, ".."), nullptr);

  // The host is asked during the scan, so changing the flag needs a new scan to show an effect.
  host.findLongNames = false;
  ScanFixture again(b, 'A');
  auto shortNames = again.ScanFat(&host);
  EXPECT_NE(FindRecord(*shortNames->entries, "KEPTNA~1.TXT"), nullptr);
}

// Byte 0 of the short entry is overwritten, yet the name comes back with its R and not with '#'.
// Switching long names off changes which name is shown and does not stop the first letter from
// being restored.
TEST(FatScan, FindLongNamesOffKeepsTheRestoredShortName) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto file = b.AddFile(b.Root(), "Report 2001.doc", "report");
  ASSERT_TRUE(file);
  ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
  ScanFixture fixture(b, 'A');
  TestScanHost host;
  host.findLongNames = false;
  auto scanner = fixture.ScanFat(&host);
  EXPECT_NE(FindRecord(*scanner->entries, "REPORT~1.DOC"), nullptr);
}

TEST(FatScan, DirectoryChainThatLoopsContributesNothing) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  const auto dir = b.MakeDirectory(root, "LOOP", 2);
  ASSERT_TRUE(dir);
  ASSERT_TRUE(b.WriteSlot(*dir, 2, FatImageBuilder::DeletedShortEntry("LOST    TXT", 0x20, 0, 0)));
  const uint32_t second = *b.Fat(dir->cluster);
  ASSERT_TRUE(b.Chain({dir->cluster, second, dir->cluster}, false));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(FindRecord(*scanner->entries, "#OST.TXT"), nullptr);
  EXPECT_EQ(scanner->entries->GetSize(), 3);
}

// Directories whose chains share one long tail: the tail is read for as many directories
// as the volume has clusters for, not once per directory.
TEST(FatScan, SharedDirectoryChainsAreReadWithinTheVolumesClusters) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ASSERT_TRUE(AddDirectoriesSharingATail(b, 16));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  int listed = 0;
  // The same entry is listed again for each directory whose chain gets read, so the number of
  // equal names tells how many were followed. Without the limit it would grow with the 16
  // directories.
  for (const DeletedEntry& record : scanner->entries->Records()) {
    if (std::string(record.name) == "#HARED00.TXT") ++listed;
  }
  EXPECT_EQ(listed, 2);  // 2 x 1001 clusters fit in the floppy's 2847, a third would not
}

TEST(FatScan, NamesFromTheVolumeStayAsTheyAre) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto root = b.Root();
  ASSERT_TRUE(b.WriteSlot(root, 1, FatImageBuilder::DeletedShortEntry("A/B\\C   TXT", 0x20, 0, 0)));
  // A long name with an escape sequence and dots (one slot), in front of its deleted short entry.
  uint32_t slot = 2;
  ASSERT_TRUE(b.WriteDeletedEntry(root, slot, "x\x1b[31m..txt", "X_31M~1 TXT", 0, 0));
  ASSERT_EQ(slot, 4u);
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  EXPECT_NE(FindRecord(*scanner->entries, "#/B\\C.TXT"), nullptr);
  EXPECT_NE(FindRecord(*scanner->entries, "x\x1b[31m..txt"), nullptr);
}

// The range counts the directories in the root, and each of them advances the display by one step.
// A single directory gets no display at all.
TEST(FatScan, ShowsProgressForTwoOrMoreRootDirectories) {
  struct Case {
    int directories;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {1, {}},
      {3, {"range 0 3", "step 1", "pos 0", "status Searching deleted files...", "stepit", "stepit", "stepit"}},
  };
  for (const Case& c : cases) {
    FatImageBuilder b(FatImageLayout::Floppy144());
    for (int i = 0; i < c.directories; ++i) {
      const auto dir = b.MakeDirectory(b.Root(), "DIR" + std::to_string(i));
      ASSERT_TRUE(dir);
      // A subdirectory adds no step: three root directories with one each still give three steps.
      const auto sub = b.MakeDirectory(*dir, "SUB");
      ASSERT_TRUE(sub);
    }
    ScanFixture fixture(b, 'A');
    TestScanHost host;
    auto scanner = fixture.ScanFat(&host);
    EXPECT_EQ(host.progressLog, c.log) << c.directories << " directories";
    EXPECT_EQ(host.progressCreated, c.log.empty() ? 0 : 1);
    // The pointer must not outlive the display, which exists only during the scan.
    EXPECT_EQ(scanner->progressDialog, nullptr);
  }
}

// Two 12-bit entries share three bytes: 003h and 004h are stored as 03 40 00, the middle byte
// giving its low half to the even entry and its high half to the odd one.
TEST(FatScan, UnpacksTwelveBitEntries) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ASSERT_TRUE(b.SetFat(2, 3));
  ASSERT_TRUE(b.SetFat(3, 4));
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat();
  ASSERT_GE(scanner->fat.size(), 4u);
  EXPECT_EQ(scanner->fat[0], 0x0FF0);
  EXPECT_EQ(scanner->fat[1], 0x0FFF);
  EXPECT_EQ(scanner->fat[2], 0x003);
  EXPECT_EQ(scanner->fat[3], 0x004);
  EXPECT_EQ(scanner->fat.size(), 4608u);  // room for 16-bit entries of the whole FAT
  // 9 sectors are 4608 bytes, and at one and a half bytes each that makes 3072 entries. Index 3072
  // is the first behind them and must still be zero.
  EXPECT_EQ(scanner->fat12Table[3072], 0);  // 9 sectors unpack to 3072 entries
}

// 500 entries of 32 bytes are 16000 bytes, or 31.25 sectors. The root size rounds this up to 32
// and the data start down to 31; with 512 entries both are exactly 32. The two values must not be
// derived from each other.
TEST(FatScan, RootEntryCountRoundsTheRootUpAndTheDataStartDown) {
  struct Case {
    uint16_t rootEntries;
    uint16_t rootSectors;
    uint32_t dataAfterFats;
  };
  for (const Case& c : {Case{512, 32, 32}, Case{500, 32, 31}}) {
    FatImageLayout layout = FatImageLayout::Fat16(20480, 4);
    layout.rootEntryCount = c.rootEntries;
    FatImageBuilder b(layout);
    ScanFixture fixture(b);
    auto scanner = fixture.ScanFat();
    EXPECT_EQ(scanner->rootDirSectors, c.rootSectors);
    EXPECT_EQ(scanner->firstDataSector - scanner->rootDirStart, c.dataAfterFats);
  }
}

struct TypeCase {
  const char* name;
  char letter;
  // The value put into FAT entry 1, which together with the drive letter decides between FAT12 and
  // FAT16.
  uint16_t entry1;
  int32_t isFat12;
  int32_t isFat16;
  int32_t fatFailed;
};

class BlankTypeField : public testing::TestWithParam<TypeCase> {};

// A floppy whose boot sector names no FAT type is FAT12 only in A: or B: with the FAT12
// media entries; read as FAT16, its FAT cannot cover its clusters and it is refused.
TEST_P(BlankTypeField, DecidesTheFatTypeFromTheDriveAndTheMediaEntries) {
  const TypeCase& c = GetParam();
  FatImageLayout layout = FatImageLayout::Floppy144();
  // Eight spaces fill the type field without naming a type, which forces the scanner to use its
  // other evidence.
  layout.fsTypeText = "        ";
  FatImageBuilder b(layout);
  ASSERT_TRUE(b.SetFat(1, c.entry1));
  ScanFixture fixture(b, c.letter);
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(scanner->isFat12, c.isFat12);
  EXPECT_EQ(scanner->isFat16, c.isFat16);
  // Read as 16-bit entries, the 4608 bytes of this FAT hold only 2304 entries, fewer than the
  // floppy's 2847 clusters, so the FAT16 reading fails.
  EXPECT_EQ(scanner->fatFailed, c.fatFailed);
}

INSTANTIATE_TEST_SUITE_P(
    Floppies, BlankTypeField,
    testing::Values(TypeCase{"FloppyInA", 'A', 0x0FFF, 1, 0, 0}, TypeCase{"FloppyInB", 'B', 0x0FFF, 1, 0, 0},
                    TypeCase{"WrongMediaEntry", 'A', 0x0FF7, 0, 1, 1},
                    TypeCase{"NotAFloppyLetter", 'C', 0x0FFF, 0, 1, 1}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// The lock comes before any read. With it refused, bytesPerSector stays 0, and recordCount stays 0
// because not even the drive's record was made.
TEST(FatOpen, RefusedLockReadsNothingAndLeavesTwoRecords) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ScanFixture fixture(b, 'A');
  Vwin32Device other(InstalledDriveTable());
  ASSERT_EQ(other.Lock('A'), 0);
  auto scanner = fixture.ScanFat();
  EXPECT_NE(scanner->lockResult, 0);
  EXPECT_EQ(scanner->entries->GetSize(), 2);
  EXPECT_EQ(scanner->recordCount, 0);
  EXPECT_EQ(scanner->bytesPerSector, 0);  // no boot sector was read
}

TEST(FatOpen, UnreadableBootSectorReleasesTheLock) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ScanFixture fixture(b, 'A');
  // Emptied after the fixture has written the image, so the drive still exists and can be locked,
  // but its first sector cannot be read.
  std::filesystem::resize_file(fixture.imagePath(), 0);  // the medium is gone
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(scanner->lockResult, 0);
  EXPECT_EQ(scanner->bootReadFailed, 1);
  EXPECT_EQ(scanner->entries->GetSize(), 2);
  // A second lock is granted only if the failed open has given back its own.
  EXPECT_EQ(fixture.device()->Lock('A'), 0);
}

// The scanner recognises the type, reports it through isFat32 and stops without an error. The
// document's fallback to the other scanner builds on this.
TEST(FatOpen, Fat32VolumeIsLeftToTheFat32Scanner) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  ScanFixture fixture(b);
  auto scanner = fixture.ScanFat();
  EXPECT_EQ(scanner->isFat32, 1);
  EXPECT_EQ(scanner->lockResult, 0);
  EXPECT_EQ(scanner->entries->GetSize(), 2);
  EXPECT_STREQ((*scanner->entries)[1].name, "last Dummy");
}

TEST(FatOpen, NullDeviceIsARefusedLock) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ScanFixture fixture(b, 'A');
  // Constructed directly because the fixture's helper supplies a device. The null pointer must end
  // up as a nonzero lockResult with the usual two records, so callers need no separate check for
  // it.
  CFatVolume scanner('A', SCAN_WITH_PROGRESS, nullptr);
  EXPECT_NE(scanner.lockResult, 0);
  EXPECT_EQ(scanner.entries->GetSize(), 2);
}

}  // namespace
