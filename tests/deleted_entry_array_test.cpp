// The record array: its growth rule, insertions and removals that keep the order.

#include <gtest/gtest.h>

#include <cstring>

#include "scan/DeletedEntryArray.h"

namespace {

// Every record built here starts from the same template, so the name set on top of it is what
// tells records apart in these tests.
DeletedEntry Named(const char* name) {
  DeletedEntry record = MakeTemplateRecord();
  SetEntryName(record, name);
  return record;
}

// Copies the names into strings, so one comparison checks contents, order and record count
// together.
std::vector<std::string> Names(const CDeletedEntryArray& entries) {
  std::vector<std::string> names;
  for (const DeletedEntry& record : entries.Records()) names.emplace_back(record.name);
  return names;
}

TEST(DeletedEntryArray, GrowsByAnEighthBetweenFourAndTenTwentyFour) {
  struct Case {
    int32_t size;
    int32_t capacityAfterOneMore;
  };
  // The step is an eighth of the current size, held between 4 and 1024: 1 / 8 = 0 is raised to 4,
  // giving 5; 100 / 8 = 12 gives 112; 10000 / 8 = 1250 is cut to 1024, giving 11024; 20 / 8 = 2 is
  // raised to 4, giving 24.
  for (const Case& c : {Case{1, 5}, Case{100, 112}, Case{10000, 11024}, Case{20, 24}}) {
    CDeletedEntryArray entries;
    ASSERT_TRUE(entries.SetSize(c.size));
    ASSERT_EQ(entries.GetCapacity(), c.size);  // the first block has exactly the room asked for
    ASSERT_TRUE(entries.InsertAt(c.size, Named("next")));
    EXPECT_EQ(entries.GetCapacity(), c.capacityAfterOneMore) << "size " << c.size;
    EXPECT_EQ(entries.GetSize(), c.size + 1);
  }
}

TEST(DeletedEntryArray, InsertsAndRemovesInOrder) {
  CDeletedEntryArray entries;
  ASSERT_TRUE(entries.InsertAt(0, Named("a")));
  EXPECT_EQ(entries.GetCapacity(), 1);
  ASSERT_TRUE(entries.InsertAt(1, Named("b")));
  EXPECT_EQ(entries.GetCapacity(), 5);
  // Size 2 is below capacity 5, so this insertion at the front shifts both records up without
  // growing the block.
  ASSERT_TRUE(entries.InsertAt(0, Named("r")));
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"r", "a", "b"}));
  entries.RemoveAt(1);
  EXPECT_EQ(Names(entries), (std::vector<std::string>{"r", "b"}));
  EXPECT_EQ(entries.GetCapacity(), 5);
  entries.RemoveAt(7);  // outside: nothing happens
  EXPECT_EQ(entries.GetSize(), 2);
}

TEST(DeletedEntryArray, InsertPastTheEndZeroFillsTheGap) {
  CDeletedEntryArray entries;
  ASSERT_TRUE(entries.InsertAt(0, Named("a")));
  // Index 3 with one record present leaves slots 1 and 2 as the gap, and the size becomes 4.
  ASSERT_TRUE(entries.InsertAt(3, Named("d")));
  ASSERT_EQ(entries.GetSize(), 4);
  const DeletedEntry zero{};
  EXPECT_EQ(std::memcmp(&entries[1], &zero, sizeof zero), 0);
  EXPECT_EQ(std::memcmp(&entries[2], &zero, sizeof zero), 0);
  EXPECT_STREQ(entries[3].name, "d");
}

TEST(DeletedEntryArray, SetSizeZeroFreesAndNegativeIndicesAreRefused) {
  CDeletedEntryArray entries;
  ASSERT_TRUE(entries.InsertAt(0, Named("a")));
  ASSERT_TRUE(entries.SetSize(0));
  EXPECT_EQ(entries.GetCapacity(), 0);
  EXPECT_FALSE(entries.InsertAt(-1, Named("x")));
  EXPECT_FALSE(entries.SetSize(-3));
}

TEST(DeletedEntryArray, SerializesTheRecordsAsRawBytes) {
  CDeletedEntryArray entries;
  ASSERT_TRUE(entries.InsertAt(0, Named("one")));
  ASSERT_TRUE(entries.InsertAt(1, Named("two")));
  const std::vector<uint8_t> bytes = entries.Serialize();
  // Four bytes come ahead of the records, which follow at their full in-memory size.
  EXPECT_EQ(bytes.size(), 4 + 2 * sizeof(DeletedEntry));
  CDeletedEntryArray copy;
  ASSERT_TRUE(copy.Deserialize(bytes));
  EXPECT_EQ(Names(copy), (std::vector<std::string>{"one", "two"}));
  // One byte short cuts into the last record, and the input is refused.
  EXPECT_FALSE(copy.Deserialize(std::span<const uint8_t>(bytes).first(bytes.size() - 1)));
}

TEST(DeletedEntry, SizeTextIsUnsignedAndNamesAreCutAtACharacterBoundary) {
  DeletedEntry record = MakeTemplateRecord();
  SetEntrySizeText(record, 0x80000000u);
  EXPECT_STREQ(record.sizeText, "2147483648");
  SetEntrySizeText(record, 0xFFFFFFFFu);
  EXPECT_STREQ(record.sizeText, "4294967295");
  std::string longName;
  for (int i = 0; i < 300; ++i) longName += "\xe6\x97\xa5";  // 900 bytes of three-byte characters
  SetEntryName(record, longName.c_str());
  EXPECT_EQ(std::strlen(record.name), 765u);
  longName.insert(0, "a");  // 765 bytes end inside a character: cut in front of it
  SetEntryName(record, longName.c_str());
  EXPECT_EQ(std::strlen(record.name), 763u);
  EXPECT_EQ(record.kind, ENTRY_PLACEHOLDER);
  EXPECT_EQ(record.startSector, TEMPLATE_START_SECTOR);
}

}  // namespace

namespace {

// Growing for a caller that writes every new record whole: the records there stay, the
// spare room is kept for the next growth, and a size that cannot be held is refused.
TEST(DeletedEntryArray, SetSizeForOverwriteKeepsRecordsAndSpareRoom) {
  CDeletedEntryArray entries;
  ASSERT_TRUE(entries.InsertAt(0, Named("drive")));
  ASSERT_TRUE(entries.SetSizeForOverwrite(100, 1));
  EXPECT_EQ(entries.GetSize(), 100);
  EXPECT_EQ(entries.GetCapacity(), 101);
  EXPECT_STREQ(entries[0].name, "drive");
  // Slots 1 to 99 are new and must be written before they are read.
  for (int32_t i = 1; i < 100; ++i) entries[i] = Named("written");
  // Index 100 equals the size, so this append takes the one spare slot and fills the capacity of
  // 101 exactly.
  ASSERT_TRUE(entries.InsertAt(100, Named("end")));
  EXPECT_EQ(entries.GetCapacity(), 101);
  EXPECT_STREQ(entries[100].name, "end");
  EXPECT_STREQ(entries[99].name, "written");

  // Shrinking this way keeps the block, whereas SetSize(0) releases it.
  ASSERT_TRUE(entries.SetSizeForOverwrite(3));
  EXPECT_EQ(entries.GetSize(), 3);
  EXPECT_EQ(entries.GetCapacity(), 101);
  EXPECT_FALSE(entries.SetSizeForOverwrite(-1));
  // INT32_MAX plus one spare record exceeds the int32_t range; the refusal leaves the size at 3.
  EXPECT_FALSE(entries.SetSizeForOverwrite(INT32_MAX, 1));
  EXPECT_EQ(entries.GetSize(), 3);
}

}  // namespace
