#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/FatImageBuilder.h"
#include "scan/DeletedEntry.h"
#include "scan/RecordPaths.h"
#include "tests/support/ScanFixture.h"

namespace {

// The index of the record of that name; a failure and the drive record when there is none.
int32_t IndexOf(const CDeletedEntryArray& entries, const std::string& name) {
  for (int32_t i = 0; i < entries.GetSize(); ++i) {
    if (name == entries[i].name) return i;
  }
  ADD_FAILURE() << "no record named " << name;
  return 0;
}

// A tree of live and deleted directories, scanned for real: every record's parent is the
// directory record it was found in, and the paths agree with the parents.
TEST(RecordTree, ParentsAreTheDirectoriesTheRecordsWereFoundIn) {
  FatImageBuilder b(FatImageLayout::Fat16(20480, 4));
  const auto docs = b.MakeDirectory(b.Root(), "Docs");
  ASSERT_TRUE(docs);
  const auto old = b.MakeDirectory(*docs, "Old letters");
  ASSERT_TRUE(old);
  const auto letter = b.AddFile(*old, "Letter to Ana.txt", "dear Ana");
  const auto memo = b.AddFile(*docs, "Memo.txt", "memo");
  const auto top = b.AddFile(b.Root(), "Top level.txt", "top");
  ASSERT_TRUE(letter && memo && top);
  ASSERT_TRUE(b.Delete(*old, letter->slotIndex));
  ASSERT_TRUE(b.Delete(*docs, memo->slotIndex));
  ASSERT_TRUE(b.Delete(b.Root(), top->slotIndex));
  ASSERT_TRUE(b.DeleteTree(*docs, old->slotIndex));

  ScanFixture fixture(b, 'C');
  const auto scanner = fixture.ScanFat();
  const CDeletedEntryArray& entries = *scanner->entries;
  const std::vector<int32_t> parents = RecordParents(entries);
  const std::vector<std::string> paths = RecordPaths(entries);
  ASSERT_EQ(parents.size(), static_cast<size_t>(entries.GetSize()));

  const int32_t docsIndex = IndexOf(entries, "Docs");
  const int32_t oldIndex = IndexOf(entries, "Old letters");
  ASSERT_GT(docsIndex, 0);
  ASSERT_GT(oldIndex, 0);
  EXPECT_EQ(entries[oldIndex].kind, ENTRY_DELETED_DIR);
  EXPECT_EQ(parents[0], -1);  // the drive record
  EXPECT_EQ(parents[static_cast<size_t>(docsIndex)], 0);
  EXPECT_EQ(parents[static_cast<size_t>(IndexOf(entries, "Top level.txt"))], 0);
  EXPECT_EQ(parents[static_cast<size_t>(IndexOf(entries, "Memo.txt"))], docsIndex);
  EXPECT_EQ(parents[static_cast<size_t>(oldIndex)], docsIndex);
  EXPECT_EQ(parents[static_cast<size_t>(IndexOf(entries, "Letter to Ana.txt"))], oldIndex);

  for (int32_t i = 0; i < entries.GetSize(); ++i) {
    const auto at = static_cast<size_t>(i);
    if (entries[i].depth <= 0) {
      EXPECT_EQ(parents[at], -1) << entries[i].name;  // the sentinels hang nowhere
      continue;
    }
    const int32_t parent = parents[at];
    ASSERT_GE(parent, 0) << entries[i].name;
    EXPECT_EQ(entries[parent].depth, entries[i].depth - 1) << entries[i].name;
    const std::string expected = parent == 0 ? std::string(entries[i].name) : paths[static_cast<size_t>(parent)] + "/" + entries[i].name;
    EXPECT_EQ(paths[at], expected);
  }
}

// Depths that skip a level (only a damaged array has them) give no parent rather than a
// wrong one.
TEST(RecordTree, ARecordBelowNoDirectoryHasNoParent) {
  CDeletedEntryArray entries;
  const int32_t depths[] = {0, 1, 3, 2, 1, DEPTH_LAST_DIRECTORY};
  for (const int32_t depth : depths) {
    DeletedEntry record = MakeTemplateRecord();
    record.depth = depth;
    ASSERT_TRUE(entries.InsertAt(entries.GetSize(), record));
  }
  EXPECT_EQ(RecordParents(entries), (std::vector<int32_t>{-1, 0, -1, 1, 0, -1}));
}

}  // namespace
