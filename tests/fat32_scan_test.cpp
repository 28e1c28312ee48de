// The FAT32 scanner on crafted volumes: the FAT copy it loads, 28-bit clusters, the root
// chain, and the volumes it does not open (not FAT32, lock refused).

#include <gtest/gtest.h>

#include <fstream>

#include "fixtures/FatImageBuilder.h"
#include "tests/support/RealImage.h"
#include "tests/support/ScanFixture.h"
#include "volume/Fat32Volume.h"
#include "volume/FatVolume.h"

namespace {

using Slot = FatImageBuilder::Slot;

// The two FAT copies are made to disagree about one cluster, so whether the deleted file is listed
// tells which copy was loaded. In the flags, bit 7 switches mirroring off and the low bits number
// the active copy: 0081h means copy 1 alone.
TEST(Fat32Open, LoadsCopyZeroWhenMirroredAndTheActiveCopyOtherwise) {
  struct Case {
    uint16_t extFlags;
    int32_t mirrored;
    bool listed;  // the file's cluster is free in copy 1 only
  };
  for (const Case& c : {Case{0x0000, 1, false}, Case{0x0081, 0, true}}) {
    FatImageLayout layout = FatImageLayout::Fat32(70000);
    layout.extFlags = c.extFlags;
    FatImageBuilder b(layout);
    const auto file = b.AddFile(b.Root(), "DATA.BIN", std::string(600, 'd'));
    ASSERT_TRUE(file);
    ASSERT_TRUE(b.Delete(b.Root(), file->slotIndex));
    // In copy 0 the cluster looks taken by a live file, which keeps the deleted file out of the
    // list; in copy 1 it is free.
    ASSERT_TRUE(b.SetFatInCopy(0, file->firstCluster, 0x0FFFFFFF));
    ASSERT_TRUE(b.SetFatInCopy(1, file->firstCluster, 0));
    ScanFixture fixture(b);
    auto scanner = fixture.ScanFat32();
    EXPECT_EQ(scanner->fatMirrored, c.mirrored);
    // The copies lie one behind the other after the reserved sectors, so copy 1 starts one FAT
    // length later.
    EXPECT_EQ(scanner->activeFatStart, c.mirrored ? scanner->reservedSectors
                                                  : scanner->reservedSectors + scanner->sectorsPerFat);
    EXPECT_EQ(FindRecord(*scanner->entries, "#ATA.BIN") != nullptr, c.listed) << "flags " << c.extFlags;
  }
}

TEST(Fat32Scan, ReadsARootOfSeveralClustersInChainOrder) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  const auto root = b.Root();
  // A 512-byte cluster holds 16 slots of 32 bytes. Twenty files fill the first cluster and reach
  // into the second, so LATE.TXT is found only if the root's chain is followed.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(b.AddFile(root, "F" + std::to_string(i) + ".TXT", "x"));
  const auto late = b.AddFile(root, "LATE.TXT", "late");
  ASSERT_TRUE(late);
  ASSERT_GE(late->slotIndex, 16u);  // beyond the first 512-byte cluster of the root
  ASSERT_TRUE(b.Delete(root, late->slotIndex));
  ScanFixture fixture(b);
  auto scanner = fixture.ScanFat32();
  // Cluster 2 is the first data cluster, so its offset is (2 - 2) clusters and both sectors agree.
  EXPECT_EQ(scanner->rootDirStart, scanner->firstDataSector);  // root cluster 2
  const DeletedEntry* record = FindRecord(*scanner->entries, "#ATE.TXT");
  ASSERT_NE(record, nullptr);
  // The flag means that the entry stands in the root, although a FAT32 root is an ordinary chain.
  // The directory start is that of the root's first cluster, not of the cluster that holds the
  // entry.
  EXPECT_EQ(record->inFixedRoot, 1);
  EXPECT_EQ(record->dirStartCluster, scanner->rootCluster);
  EXPECT_EQ(record->dirStartSector, scanner->rootDirStart);
}

TEST(Fat32Scan, StartClusterTakesTheHighWordWithoutItsTopBits) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  Slot slot = FatImageBuilder::DeletedShortEntry("HIGH    BIN", 0x20, 0, 100);
  slot[20] = 0x00;
  slot[21] = 0xF0;  // top 4 bits of the high word: ignored
  slot[26] = 0x05;
  slot[27] = 0x00;
  ASSERT_TRUE(b.WriteSlot(b.Root(), 0, slot));
  Slot wide = FatImageBuilder::DeletedShortEntry("WIDE    BIN", 0x20, 0, 100);
  wide[20] = 0x10;  // high word 10h: cluster 100005h, outside this volume
  wide[26] = 0x05;
  ASSERT_TRUE(b.WriteSlot(b.Root(), 1, wide));
  ScanFixture fixture(b);
  auto scanner = fixture.ScanFat32();
  const DeletedEntry* high = FindRecord(*scanner->entries, "#IGH.BIN");
  ASSERT_NE(high, nullptr);
  EXPECT_EQ(high->startCluster, 5u);
  ASSERT_LT(scanner->clusterLimit, 0x00100005u);
  EXPECT_EQ(FindRecord(*scanner->entries, "#IDE.BIN"), nullptr);
}

TEST(Fat32Scan, LiveEntryBeyondTheVolumeIsSkippedBeforeItIsCounted) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  const auto root = b.Root();
  const auto dir = b.MakeDirectory(root, "OLDDIR");
  ASSERT_TRUE(dir);
  const auto real = b.AddFile(*dir, "REAL.TXT", "real");
  ASSERT_TRUE(real);
  ASSERT_TRUE(b.DeleteTree(root, dir->slotIndex));
  // Two live-looking entries at clusterLimit whose sizes add up to more clusters than the
  // volume has: counted, they would make the directory garbage.
  const uint32_t limit = b.clusterLimit();
  // One such size is limit - 3 clusters and would still fit; the two together are 2 * limit - 6,
  // more than the volume has. Only counting both could condemn the directory.
  const uint32_t size = (limit - 3) * b.bytesPerCluster();
  // Slots 0 and 1 are "." and "..", and slot 2 is REAL.TXT, so these follow directly without a
  // gap.
  ASSERT_TRUE(b.WriteSlot(*dir, 3, FatImageBuilder::ShortEntry("BEYOND1 BIN", 0x20, limit, size)));
  ASSERT_TRUE(b.WriteSlot(*dir, 4, FatImageBuilder::ShortEntry("BEYOND2 BIN", 0x20, limit, size)));
  ScanFixture fixture(b);
  auto scanner = fixture.ScanFat32();
  EXPECT_NE(FindRecord(*scanner->entries, "#EAL.TXT"), nullptr);
  EXPECT_EQ(FindRecord(*scanner->entries, "BEYOND1.BIN"), nullptr);
}

TEST(Fat32Scan, RunEndingOnTheNextToLastClusterIsGood) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  const uint32_t limit = b.clusterLimit();
  const uint32_t start = limit - 11;
  ASSERT_TRUE(b.WriteSlot(b.Root(), 0, FatImageBuilder::DeletedShortEntry("TAIL    BIN", 0x20, start, 10 * 512)));
  ScanFixture fixture(b);
  auto scanner = fixture.ScanFat32();
  const DeletedEntry* tail = FindRecord(*scanner->entries, "#AIL.BIN");
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail->condition, 0);
}

// A FAT of several MiB is read in parts side by side: every part lands where it belongs.
// mkfs.fat makes the volume; clusters marked bad all along the FAT tell the parts apart.
TEST(Fat32Open, LoadsALargeFatWholeFromItsParts) {
  TempDir dir;
  RealImage image((dir / "large.img").string());
  // One sector per cluster makes the FAT large: 600 MiB are 1228800 sectors, at 4 bytes each close
  // to 4.9 million bytes. Larger clusters would shrink it below the 3 MiB asserted further down.
  ASSERT_TRUE(image.Format(FatType::kFat32, uint64_t{600} << 20, {"-s", "1"}));
  uint32_t reserved = 0;
  uint32_t fatBytes = 0;
  {
    // Opened for reading and writing so that the image is not truncated. The block closes the
    // stream, which puts the marks on disk before the file is read again.
    std::fstream file(image.path(), std::ios::in | std::ios::out | std::ios::binary);
    uint8_t boot[512] = {};
    ASSERT_TRUE(file.read(reinterpret_cast<char*>(boot), sizeof boot));
    // Byte 14 holds the number of reserved sectors and byte 36 the sectors per FAT, both with the
    // low byte first.
    reserved = uint32_t{boot[14]} | uint32_t{boot[15]} << 8;
    fatBytes = (uint32_t{boot[36]} | uint32_t{boot[37]} << 8 | uint32_t{boot[38]} << 16 | uint32_t{boot[39]} << 24) * 512;
    ASSERT_GT(fatBytes, 3u << 20);
    const uint8_t bad[4] = {0xF7, 0xFF, 0xFF, 0x0F};
    // The marks are 31676 bytes apart, which is no multiple of a sector, so they fall at changing
    // offsets and a part loaded to the wrong place shows up as differing entries.
    for (uint32_t cluster = 1000; cluster * 4 < fatBytes; cluster += 7919) {
      file.seekp(std::streamoff{reserved} * 512 + std::streamoff{cluster} * 4);
      ASSERT_TRUE(file.write(reinterpret_cast<const char*>(bad), sizeof bad));
    }
  }
  std::vector<char> expected(fatBytes);
  {
    std::ifstream file(image.path(), std::ios::binary);
    file.seekg(std::streamoff{reserved} * 512);
    ASSERT_TRUE(file.read(expected.data(), static_cast<std::streamsize>(expected.size())));
  }
  ScanFixture fixture(image.path());
  auto scanner = fixture.ScanFat32();
  ASSERT_TRUE(scanner->Opened());
  // The scanner may load less than the whole FAT, so only the loaded sectors are compared.
  const size_t loadedBytes = size_t{scanner->fatSectorsLoaded} * 512;
  ASSERT_GT(loadedBytes, 3u << 20);
  ASSERT_LE(loadedBytes, expected.size());
  ASSERT_GE(scanner->fat.size() * 4, loadedBytes);
  size_t differing = 0;
  for (size_t i = 0; i < loadedBytes / 4; ++i) {
    // The cast comes before the widening: where char is signed, F7h would otherwise become
    // FFFFFFF7h and spoil the upper bytes.
    const auto byte = [&](size_t k) { return uint32_t{static_cast<uint8_t>(expected[i * 4 + k])}; };
    if (scanner->fat[i] != (byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24)) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

// bytesPerSector still being 0 shows that the scanner stopped before taking any values from the
// boot sector. The lockResult of 0 means that no lock was refused.
TEST(Fat32Open, NonFat32VolumeIsNotReadNorLocked) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  ScanFixture fixture(b, 'A');
  auto scanner = fixture.ScanFat32();
  EXPECT_EQ(scanner->isFat32, 0);
  EXPECT_EQ(scanner->lockResult, 0);
  EXPECT_EQ(scanner->entries->GetSize(), 2);
  EXPECT_EQ(scanner->bytesPerSector, 0);
}

TEST(Fat32Open, RefusedLockLeavesTwoRecords) {
  FatImageBuilder b(FatImageLayout::Fat32(70000));
  ScanFixture fixture(b);
  // Holds the lock until the end of the test, so the scanner's own request is turned down.
  Vwin32Device other(InstalledDriveTable());
  ASSERT_EQ(other.Lock(fixture.letter()), 0);
  auto scanner = fixture.ScanFat32();
  EXPECT_NE(scanner->lockResult, 0);
  EXPECT_EQ(scanner->entries->GetSize(), 2);
}

}  // namespace
