// What a scan saw and did not list, counted by why: a deleted entry whose first cluster is
// in use again, a deleted entry that fails the plausibility test, a directory that cannot
// be read. The CLI's summary reports these counts.

#include <gtest/gtest.h>

#include "fixtures/FatImageBuilder.h"
#include "tests/support/ScanFixture.h"
#include "volume/FatVolume.h"

namespace {

using Slot = FatImageBuilder::Slot;

TEST(NotListed, EachSkippedEntryAndUnreadableDirectoryIsCounted) {
  FatImageBuilder b(FatImageLayout::Fat16(20480, 4));
  // Listed: a deleted file on free clusters.
  const auto kept = b.AddFile(b.Root(), "KEPT.TXT", "kept");
  ASSERT_TRUE(kept && b.Delete(b.Root(), kept->slotIndex));
  const auto live = b.AddFile(b.Root(), "LIVE.BIN", std::vector<uint8_t>(3000, 'l'));
  ASSERT_TRUE(live);
  // Unreadable: a live directory whose chain leaves the volume.
  const auto broken = b.MakeDirectory(b.Root(), "BROKEN");
  ASSERT_TRUE(broken && b.SetFat(broken->cluster, 0xFFF0));
  // Start cluster in use again: two deleted files whose clusters the live file took over,
  // in the slots after the three entries above.
  uint32_t slot = 3;
  for (const char* name : {"OLD1    TXT", "OLD2    TXT"}) {
    Slot entry = FatImageBuilder::ShortEntry(name, FatImageBuilder::kAttrArchive, live->firstCluster, 100);
    entry[0] = FatImageBuilder::kDeletedMark;
    ASSERT_TRUE(b.WriteSlot(b.Root(), slot++, entry));
  }
  // Judged garbage: a deleted entry with a month 13 and a start cluster past the volume.
  Slot garbage = FatImageBuilder::ShortEntry("JUNK    TXT", FatImageBuilder::kAttrArchive, 0xFFF0, 100, 0x01A1);
  garbage[0] = FatImageBuilder::kDeletedMark;
  ASSERT_TRUE(b.WriteSlot(b.Root(), slot++, garbage));

  ScanFixture fixture(b, 'C');
  const auto scanner = fixture.ScanFat();
  ASSERT_TRUE(scanner->Opened());
  EXPECT_NE(FindRecord(*scanner->entries, "#EPT.TXT"), nullptr);
  EXPECT_EQ(scanner->notListed.startClusterInUse, 2u);
  EXPECT_EQ(scanner->notListed.judgedGarbage, 1u);
  EXPECT_EQ(scanner->notListed.unreadableDirectories, 1u);
}

TEST(NotListed, ASoundVolumeCountsNothing) {
  FatImageBuilder b(FatImageLayout::Floppy144());
  const auto file = b.AddFile(b.Root(), "Gone.txt", "gone");
  ASSERT_TRUE(file && b.Delete(b.Root(), file->slotIndex));
  ScanFixture fixture(b, 'A');
  const auto scanner = fixture.ScanFat();
  EXPECT_EQ(scanner->notListed.startClusterInUse, 0u);
  EXPECT_EQ(scanner->notListed.judgedGarbage, 0u);
  EXPECT_EQ(scanner->notListed.unreadableDirectories, 0u);
}

}  // namespace
