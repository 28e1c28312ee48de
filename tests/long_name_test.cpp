#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "format/LittleEndian.h"
#include "scan/DeletedEntry.h"
#include "scan/LongName.h"
#include "scan/ShortName.h"
#include "tests/support/HostFiles.h"
#include "tests/support/RealImage.h"
#include "tests/support/TempDir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Default attribute of AddSlot; a case that needs a slot to look like something else passes its
// own value.
constexpr uint8_t kSlotAttribute = ATTR_LONG_NAME;
constexpr uint8_t kFirstFreeSequence = 0x01;

// A directory being written slot by slot, nearest-last as on disk.
struct Dir {
  Bytes bytes;
  uint8_t checksum = 0;  // the checksum a case hands to AssembleLongName

  // Holds for a buffer with at least one slot, since an empty one would wrap below zero. With two
  // long-name slots and a short entry the buffer has 96 bytes and the result is 64.
  size_t LastOffset() const { return bytes.size() - DIR_ENTRY_SIZE; }
};

// Copies exactly 11 bytes and ignores any terminator, so a literal has to be padded with spaces to
// the full 8 + 3 width; a shorter one would be read past its end.
Bytes NameBytes(const char* name11) {
  Bytes name(DIR_NAME_LENGTH);
  std::memcpy(name.data(), name11, DIR_NAME_LENGTH);
  return name;
}

// For a deleted entry, pass the name as it was before deletion: the slots keep the checksum made
// with the original first byte, not with E5h.
uint8_t ChecksumOf(const char* name11) { return ShortNameChecksum(NameBytes(name11)); }

using Slot32 = std::array<uint8_t, DIR_ENTRY_SIZE>;

// Appended as a range: GCC 12 at -O3 misreads a resize of the byte vector as a copy out
// of bounds (-Warray-bounds).
void Append(Dir& dir, const Slot32& slot) { dir.bytes.insert(dir.bytes.end(), slot.begin(), slot.end()); }

// A short entry with the 11 name bytes as given (byte 0 E5h for a deleted one).
void AddEntry(Dir& dir, const char* name11, uint8_t attributes = ATTR_ARCHIVE) {
  // Starts as all zeros, so cluster, size, times and byte 13, where a long-name slot keeps its
  // checksum, are 0 unless a case changes them.
  Slot32 entry{};
  std::memcpy(entry.data(), name11, DIR_NAME_LENGTH);
  entry[DIR_ATTRIBUTES] = attributes;
  Append(dir, entry);
}

// One long-name slot holding up to 13 units; a shorter run ends with 0 and FFFFh padding.
void AddSlot(Dir& dir, uint8_t sequence, std::u16string_view units, uint8_t checksum,
             uint8_t attributes = kSlotAttribute) {
  // The 13 units lie in three runs of 5, 6 and 2. The gaps leave room for the attribute (11), the
  // byte after it (12), the checksum (13) and the two bytes at 26, which stay 0 here.
  static constexpr size_t kUnitOffsets[LFN_UNITS_PER_SLOT] = {1,  3,  5,  7,  9,  14, 16,
                                                              18, 20, 22, 24, 28, 30};
  Slot32 slot{};
  slot[LFN_SEQUENCE] = sequence;
  slot[DIR_ATTRIBUTES] = attributes;
  slot[LFN_CHECKSUM] = checksum;
  for (size_t i = 0; i < LFN_UNITS_PER_SLOT; ++i) {
    // For u"Docs" units 0 to 3 are the letters, unit 4 is 0 and units 5 to 12 are FFFFh. A run of
    // exactly 13 units gets no terminator at all, and an empty run starts with it.
    const uint16_t unit = i < units.size() ? units[i] : (i == units.size() ? 0 : 0xFFFF);
    // Units are stored low byte first, so U+4E2D becomes 2Dh 4Eh.
    slot[kUnitOffsets[i]] = static_cast<uint8_t>(unit & 0xFF);
    slot[kUnitOffsets[i] + 1] = static_cast<uint8_t>(unit >> 8);
  }
  Append(dir, slot);
}

// The slots of a whole long name, farthest (with the 40h flag) first; a deleted name's
// slots carry E5h in place of the sequence number.
void AddLongName(Dir& dir, std::u16string_view name, uint8_t checksum, bool deleted) {
  // Rounds up: 13 units give 25 / 13 = 1 slot, 15 units give 27 / 13 = 2. An empty name gives no
  // slots, so a case that wants an empty slot calls AddSlot itself.
  const size_t count = (name.size() + LFN_UNITS_PER_SLOT - 1) / LFN_UNITS_PER_SLOT;
  // Counting down puts the end of the name first in the buffer and slot 1 directly in front of the
  // short entry that is appended next.
  for (size_t k = count; k >= 1; --k) {
    // A name of two slots gets 42h and then 01h; a name of one slot gets 41h.
    auto sequence = static_cast<uint8_t>(k | (k == count ? LFN_LAST_SLOT : 0));
    // The number and the 40h flag are both lost here, so for deleted names a reader has just
    // position and checksum to go by.
    if (deleted) sequence = DELETED_MARK;
    // For "Report 2001.doc" slot 2 takes the units from 13 on, "oc", and slot 1 takes "Report
    // 2001.d". substr shortens the last piece by itself.
    AddSlot(dir, sequence, name.substr((k - 1) * LFN_UNITS_PER_SLOT, LFN_UNITS_PER_SLOT), checksum);
  }
}

std::u16string Repeat(char16_t unit, size_t count) { return std::u16string(count, unit); }

// The count is in characters, not bytes: 93 copies of a three-byte character make 279 bytes.
std::string RepeatUtf8(const char* character, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += character;
  return text;
}

// A name of `length` letters that runs through the alphabet, so a cut shows where it fell.
std::u16string Alphabet(size_t length) {
  std::u16string name;
  for (size_t i = 0; i < length; ++i) name += static_cast<char16_t>(u'a' + i % 26);
  return name;
}

// Expected-side twin of Alphabet(): these letters take one byte each in UTF-8, so a cut after 130
// units is also a cut after 130 bytes.
std::string AlphabetUtf8(size_t length) {
  std::string name;
  for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
  return name;
}

// ---- Short names -------------------------------------------------------------------

struct ShortCase {
  // Becomes part of the GoogleTest test name, so it has to be unique within the suite and made of
  // letters, digits or underscores. The same holds for the name field of the other case structs.
  const char* name;
  // Eleven raw code page bytes, eight for the base and three for the extension, padded with spaces
  // and without a dot.
  const char* name11;
  const char* expected;
};

class ShortNames : public testing::TestWithParam<ShortCase> {};

TEST_P(ShortNames, FormatsBaseDotExtension) {
  Dir dir;
  AddEntry(dir, GetParam().name11);
  EXPECT_EQ(FormatShortName(dir.bytes), GetParam().expected);
}

// Where a hex escape is followed by a letter from A to F or a digit, the literal is split:
// "\xE5EADME" would otherwise read E, A and D as further hex digits. The expected strings treat
// the bytes as code page 437, so E5h shows as a sigma and 05h as a club sign rather than being
// turned back into E5h. "A B     C D" shows that base and extension are each cut at their own
// first space.
INSTANTIATE_TEST_SUITE_P(
    Entries, ShortNames,
    testing::Values(ShortCase{"PaddedBaseAndExtension", "FILE    C  ", "FILE.C"},
                    ShortCase{"NoExtensionNoDot", "MAKEFILE   ", "MAKEFILE"},
                    ShortCase{"FullEightThree", "ABCDEFGHIJK", "ABCDEFGH.IJK"},
                    ShortCase{"StopsAtFirstSpace", "A B     C D", "A.C"},
                    ShortCase{"DeletedMarkIsSigma",
                              "\xE5"
                              "EADME  TXT",
                              "\u03C3EADME.TXT"},
                    ShortCase{"LeadingKanjiMarkKept",
                              "\x05"
                              "EADME  TXT",
                              "\u2663EADME.TXT"},
                    ShortCase{"Cp437Letters", "\x90T\x90     TXT", "\u00C9T\u00C9.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// Windows NT and Linux keep a lower-case base or extension in two bits of byte 12.
struct CaseBitsCase {
  const char* name;
  const char* name11;
  uint8_t caseBits;
  const char* shown;
  const char* restored;  // deleted, with no long-name slot in front
};

class ShortNameCaseBits : public testing::TestWithParam<CaseBitsCase> {};

TEST_P(ShortNameCaseBits, ShowTheNameAsThoseSystemsDo) {
  Dir dir;
  AddEntry(dir, GetParam().name11);
  dir.bytes[DIR_NAME_CASE] = GetParam().caseBits;
  EXPECT_EQ(FormatShortName(dir.bytes), GetParam().shown);
  Bytes withoutBits = dir.bytes;
  withoutBits[DIR_NAME_CASE] = 0;
  EXPECT_EQ(FormatShortName(dir.bytes, ShortNameCase::kAsStored), FormatShortName(withoutBits));
  dir.bytes[DIR_NAME] = DELETED_MARK;
  EXPECT_EQ(RestoredShortName(dir.bytes, 0, RestoreFirstCharacter(dir.bytes, 0)), GetParam().restored);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, ShortNameCaseBits,
    testing::Values(CaseBitsCase{"NoBits", "NOTES   TXT", 0x00, "NOTES.TXT", "#OTES.TXT"},
                    CaseBitsCase{"BaseAndExtension", "NOTES   TXT", 0x18, "notes.txt", "#otes.txt"},
                    CaseBitsCase{"BaseOnly", "NOTES   TXT", 0x08, "notes.TXT", "#otes.TXT"},
                    CaseBitsCase{"ExtensionOnly", "NOTES   TXT", 0x10, "NOTES.txt", "#OTES.txt"},
                    CaseBitsCase{"OemLettersByUnicode", "\x90LAN    \x8E  ", 0x18, "\u00E9lan.\u00E4", "#lan.\u00E4"},
                    CaseBitsCase{"DigitsAndMarksUnchanged", "IMG_0217JPG", 0x18, "img_0217.jpg", "#mg_0217.jpg"},
                    // Other bits of the byte say nothing about case.
                    CaseBitsCase{"OtherBitsIgnored", "NOTES   TXT", 0xE7, "NOTES.TXT", "#OTES.TXT"}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the name ShortNames with the parameterised class, because the
// instantiated suite is registered as Entries/ShortNames. The 11 bytes hold a complete name, yet
// the result is empty because the entry is not a full 32 bytes.
TEST(ShortNames, EntryShorterThanASlotGivesNothing) {
  const Bytes entry = NameBytes("README  TXT");
  EXPECT_EQ(FormatShortName(entry), "");
}

// For README the sum starts at 52h for R; E then gives 29h + 45h = 6Eh and A gives 37h + 41h =
// 78h. Carries out of the byte are dropped, and after the last T the sum is 73h.
TEST(ShortNameChecksum, MatchesTheVfatRule) {
  // Values worked out by hand with s = ((s & 1) << 7) + (s >> 1) + b.
  EXPECT_EQ(ChecksumOf("README  TXT"), 0x73);
  EXPECT_EQ(ChecksumOf("FILE    C  "), 0x85);
  // The same name with its first byte overwritten gives DFh instead of 73h. That is why the
  // checksum of a deleted entry cannot be taken from its own 11 bytes and the first character has
  // to be recovered first.
  EXPECT_EQ(ChecksumOf("\xE5"
                       "EADME  TXT"),
            0xDF);
  // Eleven zero bytes keep the sum at 0, which shows that no start value is mixed in.
  EXPECT_EQ(ShortNameChecksum(Bytes(DIR_NAME_LENGTH, 0)), 0x00);
}

// ---- First character of a deleted entry --------------------------------------------

struct RestoreCase {
  const char* name;
  // A plain function pointer, which the lambdas below convert to because they capture nothing. The
  // buffer is built when the test runs, not when the cases are registered.
  Dir (*build)();
  const char* expectedName;
  bool expectedFound;
};

class FirstCharacter : public testing::TestWithParam<RestoreCase> {};

// The two calls work as a pair: the first looks at the slot in front of the entry, the second puts
// what it found in place of the E5h byte. Both need the same buffer and offset.
TEST_P(FirstCharacter, ComesFromTheMatchingSlotElseHash) {
  const Dir dir = GetParam().build();
  const FirstCharacterRestore restore = RestoreFirstCharacter(dir.bytes, dir.LastOffset());
  EXPECT_EQ(restore.longNameFound, GetParam().expectedFound);
  EXPECT_EQ(RestoredShortName(dir.bytes, dir.LastOffset(), restore), GetParam().expectedName);
}

INSTANTIATE_TEST_SUITE_P(
    DeletedEntries, FirstCharacter,
    testing::Values(
        RestoreCase{"SmallLetterOfLongNameUppercased",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"readme.txt", ChecksumOf("README  TXT"), true);
                      AddEntry(dir,
                               "\xE5"
                               "EADME  TXT");
                      return dir;
                    },
                    "README.TXT", true},
        RestoreCase{"NoLongNameSlotInFront",
                    [] {
                      Dir dir;
                      AddEntry(dir, "OTHER   TXT");
                      AddEntry(dir,
                               "\xE5"
                               "EADME  TXT");
                      return dir;
                    },
                    "#EADME.TXT", false},
        RestoreCase{"FirstSlotOfTheBuffer",
                    [] {
                      Dir dir;
                      AddEntry(dir,
                               "\xE5"
                               "EADME  TXT");
                      return dir;
                    },
                    "#EADME.TXT", false},
        RestoreCase{"SlotOverwrittenByAnotherName",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"Other name.txt", ChecksumOf("OTHERN~1TXT"), false);
                      AddEntry(dir,
                               "\xE5"
                               "EADME  TXT");
                      return dir;
                    },
                    "#EADME.TXT", false},
        // The short name holds the upper-case OEM form of a small letter beyond ASCII.
        RestoreCase{"Latin1FirstCharacter",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\u00E9lan vital.txt", ChecksumOf("\x90LANVI~1TXT"), true);
                      AddEntry(dir, "\xE5LANVI~1TXT");
                      return dir;
                    },
                    "\u00C9LANVI~1.TXT", true},
        RestoreCase{"SmallUmlautFirstCharacter",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\u00FCber alles.txt", ChecksumOf("\x9A" "BERAL~1TXT"), true);
                      AddEntry(dir, "\xE5" "BERAL~1TXT");
                      return dir;
                    },
                    "\u00DC" "BERAL~1.TXT", true},
        RestoreCase{"SmallCedillaFirstCharacter",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\u00E7a va.txt", ChecksumOf("\x80" "AVA~1  TXT"), true);
                      AddEntry(dir, "\xE5" "AVA~1  TXT");
                      return dir;
                    },
                    "\u00C7" "AVA~1.TXT", true},
        // A checksum over the small letter's own OEM byte is not what any system writes.
        RestoreCase{"SmallLetterLeftSmallDoesNotMatch",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\u00E9lan vital.txt", ChecksumOf("\x82LANVI~1TXT"), true);
                      AddEntry(dir, "\xE5LANVI~1TXT");
                      return dir;
                    },
                    "#LANVI~1.TXT", false},
        RestoreCase{"GreekFirstCharacter",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\u03A3igma.txt", ChecksumOf("\xE4IGMA   TXT"), true);
                      AddEntry(dir, "\xE5IGMA   TXT");
                      return dir;
                    },
                    "\u03A3IGMA.TXT", true},
        RestoreCase{"CjkFirstCharacterOutsideCp437",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\u4E2D\u6587.txt", ChecksumOf("__      TXT"), true);
                      AddEntry(dir, "\xE5_      TXT");
                      return dir;
                    },
                    "\u4E2D_.TXT", true},
        RestoreCase{"SurrogatePairFirstCharacter",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\U0001F600smile.txt", ChecksumOf("_SMILE  TXT"), true);
                      AddEntry(dir, "\xE5SMILE  TXT");
                      return dir;
                    },
                    "\U0001F600SMILE.TXT", true},
        RestoreCase{"UnpairedSurrogateFirstCharacter",
                    [] {
                      Dir dir;
                      AddLongName(dir, u"\xD83Dx.txt", ChecksumOf("_X      TXT"), true);
                      AddEntry(dir, "\xE5X      TXT");
                      return dir;
                    },
                    "_X.TXT", true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Long names of deleted entries --------------------------------------------------

struct DeletedNameCase {
  const char* name;
  Dir (*build)();
  // 1 when a name was collected, 0 when there was none; expectedName is empty in the cases with 0.
  int expectedResult;
  std::string expectedName;
};

class DeletedLongName : public testing::TestWithParam<DeletedNameCase> {};

TEST_P(DeletedLongName, CollectsSlotsByChecksum) {
  const Dir dir = GetParam().build();
  // A leftover value, so that a call that finds nothing must clear the string and cannot pass by
  // leaving it alone.
  std::string dest = "stale";
  EXPECT_EQ(AssembleLongName(dir.bytes, dir.LastOffset(), dir.checksum, dest),
            GetParam().expectedResult);
  EXPECT_EQ(dest, GetParam().expectedName);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, DeletedLongName,
    testing::Values(DeletedNameCase{"TwoSlotsFromTheBufferStart",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("REPORT~1DOC");
                                      AddLongName(dir, u"Report 2001.doc", dir.checksum, true);
                                      AddEntry(dir,
                                               "\xE5"
                                               "EPORT~1DOC");
                                      return dir;
                                    },
                                    1, "Report 2001.doc"},
                    DeletedNameCase{"OneFullSlotWithoutTerminator",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("THIRTE~1TXT");
                                      AddEntry(dir, "OTHER   TXT");
                                      AddLongName(dir, u"Thirteen.text", dir.checksum, true);
                                      AddEntry(dir, "\xE5HIRTE~1TXT");
                                      return dir;
                                    },
                                    1, "Thirteen.text"},
                    DeletedNameCase{"NameOfMoreThanTenSlotsKeepsItsEnd",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("ABCDEF~1   ");
                                      AddLongName(dir, Alphabet(194), dir.checksum, true);
                                      AddEntry(dir,
                                               "\xE5"
                                               "BCDEF~1   ");
                                      return dir;
                                    },
                                    1, AlphabetUtf8(194)},
                    // 21 slots of the same checksum without a terminator: 20 are taken, and of
                    // them the format's 255 units.
                    DeletedNameCase{"AtMostTwentySlotsOf255Units",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("ABCDEF~1   ");
                                      AddLongName(dir, Alphabet(273), dir.checksum, true);
                                      AddEntry(dir,
                                               "\xE5"
                                               "BCDEF~1   ");
                                      return dir;
                                    },
                                    1, AlphabetUtf8(255)},
                    DeletedNameCase{"CharactersOutsideCp437StayIntact",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("______~1TXT");
                                      AddLongName(dir,
                                                  u"\u041F\u0440\u0438 \u4E2D\u6587 \u2713.txt",
                                                  dir.checksum, true);
                                      AddEntry(dir, "\xE5_____~1TXT");
                                      return dir;
                                    },
                                    1, "\u041F\u0440\u0438 \u4E2D\u6587 \u2713.txt"},
                    DeletedNameCase{"UnpairedSurrogateShowsUnderscore",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("A_B     TXT");
                                      AddLongName(dir,
                                                  u"a\xD800"
                                                  u"b.txt",
                                                  dir.checksum, true);
                                      AddEntry(dir, "\xE5_B     TXT");
                                      return dir;
                                    },
                                    1, "a_b.txt"},
                    DeletedNameCase{"SurrogatePairSplitAcrossSlots",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("XXXXXX~1   ");
                                      AddLongName(dir, Repeat(u'x', 12) + u"\U0001F600y",
                                                  dir.checksum, true);
                                      AddEntry(dir, "\xE5XXXXX~1   ");
                                      return dir;
                                    },
                                    1, RepeatUtf8("x", 12) + "\U0001F600y"},
                    DeletedNameCase{"StopsAtSlotOfAnotherChecksum",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("REPORT~1DOC");
                                      AddSlot(dir, DELETED_MARK, u"1.doc",
                                              static_cast<uint8_t>(dir.checksum + 1));
                                      AddSlot(dir, DELETED_MARK, u"Report 2001 f", dir.checksum);
                                      AddEntry(dir,
                                               "\xE5"
                                               "EPORT~1DOC");
                                      return dir;
                                    },
                                    1, "Report 2001 f"},
                    DeletedNameCase{"NoSlotCarriesTheChecksum",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("REPORT~1DOC");
                                      AddLongName(dir, u"Report 2001.doc",
                                                  static_cast<uint8_t>(dir.checksum + 1), true);
                                      AddEntry(dir,
                                               "\xE5"
                                               "EPORT~1DOC");
                                      return dir;
                                    },
                                    0, ""},
                    DeletedNameCase{"EmptyNameCountsAsNone",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("EMPTY      ");
                                      AddSlot(dir, DELETED_MARK, u"", dir.checksum);
                                      AddEntry(dir, "\xE5MPTY      ");
                                      return dir;
                                    },
                                    0, ""},
                    DeletedNameCase{"FirstSlotOfTheBuffer",
                                    [] {
                                      Dir dir;
                                      dir.checksum = ChecksumOf("REPORT~1DOC");
                                      AddEntry(dir,
                                               "\xE5"
                                               "EPORT~1DOC");
                                      return dir;
                                    },
                                    0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeletedLongName, RestoredChecksumFindsTheWholeName) {
  Dir dir;
  AddLongName(dir, u"\u00E9t\u00E9 2001 rapport.doc",
              ChecksumOf("\x90T\x90"
                         "200~1DOC"),
              true);
  AddEntry(dir,
           "\xE5T\x90"
           "200~1DOC");
  const FirstCharacterRestore restore = RestoreFirstCharacter(dir.bytes, dir.LastOffset());
  ASSERT_TRUE(restore.longNameFound);
  std::string name;
  EXPECT_EQ(AssembleLongName(dir.bytes, dir.LastOffset(), restore.checksum, name), 1);
  EXPECT_EQ(name, "\u00E9t\u00E9 2001 rapport.doc");
}

// The longest name the format holds, 255 units of three bytes each in UTF-8, fits the
// record whole.
TEST(DeletedLongName, LongestNameOfCjkCharactersFitsTheRecordWhole) {
  Dir dir;
  dir.checksum = ChecksumOf("________   ");
  AddLongName(dir, Repeat(u'\u4E2D', 255), dir.checksum, true);
  AddEntry(dir, "\xE5_______   ");
  std::string name;
  ASSERT_EQ(AssembleLongName(dir.bytes, dir.LastOffset(), dir.checksum, name), 1);
  ASSERT_EQ(name, RepeatUtf8("\u4E2D", 255));

  DeletedEntry record = MakeTemplateRecord();
  SetEntryName(record, name.c_str());
  EXPECT_EQ(std::string(record.name), name);
}

// Surrogate pairs in a long name, one split across two slots: each comes back as the one
// character it encodes.
TEST(DeletedLongName, SurrogatePairsAreOneCharacterEach) {
  Dir dir;
  dir.checksum = ChecksumOf("PHOTO~1 JPG");
  // 12 units in front of the pair put its halves in slots 1 and 2.
  AddLongName(dir, u"Holiday at t\U0001F3D6\U0001F600.jpg", dir.checksum, true);
  AddEntry(dir, "\xE5HOTO~1 JPG");
  std::string name;
  ASSERT_EQ(AssembleLongName(dir.bytes, dir.LastOffset(), dir.checksum, name), 1);
  EXPECT_EQ(name, "Holiday at t\U0001F3D6\U0001F600.jpg");
}

// ---- Live-looking files inside a deleted directory ---------------------------------

struct MatchCase {
  const char* name;
  Dir (*build)();
  bool expected;
};

class MatchingSlot : public testing::TestWithParam<MatchCase> {};

// The entries here are not deleted, so their 11 name bytes are intact and the expected checksum
// can be worked out from the entry itself; that is why no checksum is passed in.
TEST_P(MatchingSlot, NeedsALongNameSlotWithTheIntactChecksum) {
  const Dir dir = GetParam().build();
  EXPECT_EQ(HasMatchingLongNameSlot(dir.bytes, dir.LastOffset()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Slots, MatchingSlot,
                         testing::Values(MatchCase{"SlotCarriesTheChecksum",
                                                   [] {
                                                     Dir dir;
                                                     AddLongName(dir, u"Notes 2001.txt",
                                                                 ChecksumOf("NOTES2~1TXT"), false);
                                                     AddEntry(dir, "NOTES2~1TXT");
                                                     return dir;
                                                   },
                                                   true},
                                         MatchCase{"SlotOfAnotherName",
                                                   [] {
                                                     Dir dir;
                                                     // The two short names differ in a single digit, and
                                                     // that is enough for the slot to be rejected.
                                                     AddLongName(dir, u"Notes 2001.txt",
                                                                 ChecksumOf("NOTES2~2TXT"), false);
                                                     AddEntry(dir, "NOTES2~1TXT");
                                                     return dir;
                                                   },
                                                   false},
                                         MatchCase{"FileEntryInFrontWithTheSameByte13",
                                                   [] {
                                                     Dir dir;
                                                     AddEntry(dir, "OTHER   TXT");
                                                     // The first entry starts at 0, so this sets its own
                                                     // byte 13, where a slot would keep its checksum. The
                                                     // byte now matches, and the attribute is what has to
                                                     // rule the entry out.
                                                     dir.bytes[LFN_CHECKSUM] =
                                                         ChecksumOf("NOTES2~1TXT");
                                                     AddEntry(dir, "NOTES2~1TXT");
                                                     return dir;
                                                   },
                                                   false},
                                         MatchCase{"FirstSlotOfTheBuffer",
                                                   [] {
                                                     Dir dir;
                                                     AddEntry(dir, "NOTES2~1TXT");
                                                     return dir;
                                                   },
                                                   false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Long names of live directories -------------------------------------------------

struct DirectoryCase {
  const char* name;
  Dir (*build)();
  bool expected;
  std::string expectedName;
};

class DirectoryLongName : public testing::TestWithParam<DirectoryCase> {};

// Unlike the deleted names, live ones still have sequence numbers, and these decide how far the
// walk goes; no checksum is handed over.
TEST_P(DirectoryLongName, FollowsTheSequenceNumbers) {
  const Dir dir = GetParam().build();
  std::string dest = "stale";
  EXPECT_EQ(AssembleDirectoryLongName(dir.bytes, dir.LastOffset(), dest), GetParam().expected);
  EXPECT_EQ(dest, GetParam().expectedName);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, DirectoryLongName,
    testing::Values(DirectoryCase{"ApplicationData",
                                  [] {
                                    Dir dir;
                                    // The checksum of "APPLIC~1   " works out to CEh, yet slots
                                    // carrying 11h are accepted: the function does not compare the
                                    // two.
                                    AddLongName(dir, u"Application Data", 0x11, false);
                                    AddEntry(dir, "APPLIC~1   ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  true, "Application Data"},
                    DirectoryCase{"SecondSlotOutOfSequence",
                                  [] {
                                    Dir dir;
                                    // After slot 1 the walk expects number 2 and meets 3, so it
                                    // stops. What was gathered up to there is kept and the result
                                    // is still true.
                                    AddSlot(dir, 0x03, u"ata", 0x11);
                                    AddSlot(dir, 0x01, u"Application D", 0x11);
                                    AddEntry(dir, "APPLIC~1   ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  true, "Application D"},
                    DirectoryCase{"NothingTakenAfterTheLastSlot",
                                  [] {
                                    Dir dir;
                                    // Number 2 would continue the sequence, but the nearer slot is
                                    // 41h, number 1 with the last-slot flag, which ends the name
                                    // before this one is looked at.
                                    AddSlot(dir, 0x02, u"junk", 0x11);
                                    AddSlot(dir, 0x41, u"Docs", 0x11);
                                    AddEntry(dir, "DOCS       ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  true, "Docs"},
                    DirectoryCase{"NeitherAttributeNorChecksumOfLaterSlots",
                                  [] {
                                    Dir dir;
                                    // 42h is the expected number 2 with the last-slot flag. That
                                    // is enough to take the slot, although its attribute is that
                                    // of a file and its checksum differs from the first slot's.
                                    AddSlot(dir, 0x42, u"ata", 0x22, ATTR_ARCHIVE);
                                    AddSlot(dir, 0x01, u"Application D", 0x11);
                                    AddEntry(dir, "APPLIC~1   ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  true, "Application Data"},
                    DirectoryCase{"NoSlotLimit",
                                  [] {
                                    Dir dir;
                                    // 250 letters take 20 slots, twice the ten at which
                                    // AssembleLongName stops, and all of them must arrive.
                                    AddLongName(dir, Alphabet(250), 0x11, false);
                                    AddEntry(dir, "ABCDEF~1   ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  true, AlphabetUtf8(250)},
                    DirectoryCase{"NearestSlotIsNotTheFirst",
                                  [] {
                                    Dir dir;
                                    // The nearest slot must carry number 1. Starting at 2 is a
                                    // failure with an empty name, not a partial name.
                                    AddSlot(dir, 0x42, u"n Data", 0x11);
                                    AddSlot(dir, 0x02, u"Application D", 0x11);
                                    AddEntry(dir, "APPLIC~1   ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  false, ""},
                    DirectoryCase{"DeletedSlotInFront",
                                  [] {
                                    Dir dir;
                                    // E5h in place of the number means that the nearest slot is
                                    // not number 1, so a live directory does not pick up the
                                    // remains of a deleted name.
                                    AddLongName(dir, u"Application Data", 0x11, true);
                                    AddEntry(dir, "APPLIC~1   ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  false, ""},
                    DirectoryCase{"FileEntryInFront",
                                  [] {
                                    Dir dir;
                                    // The file name begins with 01h, so byte 0 looks like sequence
                                    // number 1. The nearest slot is thus checked for its
                                    // attribute, even though later ones are not.
                                    AddEntry(dir,
                                             "\x01"
                                             "OTHER  TXT");
                                    AddEntry(dir, "DOCS       ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  false, ""},
                    DirectoryCase{"FirstSlotOfTheBuffer",
                                  [] {
                                    Dir dir;
                                    AddEntry(dir, "DOCS       ", ATTR_DIRECTORY);
                                    return dir;
                                  },
                                  false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Offsets that do not hold a whole entry -----------------------------------------

TEST(LongNameBounds, EntryNotWhollyInTheBufferHasNoSlotInFront) {
  // The slots of a live name end the buffer, so each offset below has a matching 0Fh slot
  // (sequence 01h) right in front of it, but no whole entry of its own.
  Dir slotsOnly;
  AddLongName(slotsOnly, u"Report 2001.doc", ChecksumOf("REPORT~1DOC"), false);
  Dir partialEntry = slotsOnly;
  // Adds 16 bytes, half an entry, so the offset lies inside the buffer while the entry it names
  // does not fit.
  partialEntry.bytes.resize(partialEntry.bytes.size() + DIR_ENTRY_SIZE / 2, ' ');
  const struct {
    const char* name;
    const Dir& dir;
    // In the Huge case the offset is SIZE_MAX - 31, and adding the 32 bytes of an entry wraps to
    // 0. A bounds check written as offset + size <= length would let it through, so the sum must
    // be avoided.
    size_t offset;
  } cases[] = {
      {"AtTheEnd", slotsOnly, slotsOnly.bytes.size()},
      {"HalfAnEntry", partialEntry, slotsOnly.bytes.size()},
      {"PastTheEnd", slotsOnly, slotsOnly.bytes.size() + DIR_ENTRY_SIZE},
      {"Huge", slotsOnly, SIZE_MAX - DIR_ENTRY_SIZE + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FirstCharacterRestore restore = RestoreFirstCharacter(c.dir.bytes, c.offset);
    EXPECT_FALSE(restore.longNameFound);
    EXPECT_EQ(restore.displayCharacter, "#");
    // Given a value again for each case, so that the empty string expected after the call proves
    // that it was cleared.
    std::string name = "stale";
    // Passes the checksum that the slots really carry, so the offset is the one thing that can
    // make the call return 0.
    EXPECT_EQ(AssembleLongName(c.dir.bytes, c.offset, ChecksumOf("REPORT~1DOC"), name), 0);
    EXPECT_EQ(name, "");
    EXPECT_FALSE(AssembleDirectoryLongName(c.dir.bytes, c.offset, name));
    EXPECT_FALSE(HasMatchingLongNameSlot(c.dir.bytes, c.offset));
  }
}

// ---- Names on a volume written by mkfs.fat and mtools -------------------------------

// The root directory of a FAT12/16 image, located from its boot sector.
Bytes ReadRootDirectory(const std::string& imagePath) {
  const Bytes image = ReadFileBytes(imagePath);
  // The fields sit at fixed offsets in the boot sector, which is the first sector of the image,
  // and are little-endian.
  const uint16_t bytesPerSector = le16(image, 11);
  const uint16_t reservedSectors = le16(image, 14);
  const uint8_t fatCount = le8(image, 16);
  const uint16_t rootEntries = le16(image, 17);
  const uint16_t sectorsPerFat = le16(image, 22);
  // The root directory follows the reserved sectors and all copies of the FAT. With 512-byte
  // sectors, 1 reserved sector and two FATs of 9 sectors it starts at (1 + 18) * 512 = 9728. FAT32
  // keeps its root in a cluster chain, so this does not apply there.
  const size_t start =
      static_cast<size_t>(reservedSectors + fatCount * sectorsPerFat) * bytesPerSector;
  const size_t length = static_cast<size_t>(rootEntries) * DIR_ENTRY_SIZE;
  // A sector size of 0 or a directory reaching past the image yields an empty result, which the
  // caller treats as a failed test.
  if (bytesPerSector == 0 || start + length > image.size()) return {};
  return Bytes(image.begin() + static_cast<std::ptrdiff_t>(start),
               image.begin() + static_cast<std::ptrdiff_t>(start + length));
}

TEST(RealVolumeNames, ShowTheNamesMtoolsWrote) {
  TempDir temp;
  const std::string image = (temp / "names.img").string();
  const std::string content = (temp / "content").string();
  const std::string text = "some text\n";
  WriteFileBytes(content, Bytes(text.begin(), text.end()));
  RealImage volume(image);
  ASSERT_TRUE(volume.Format(FatType::kFat12, 1474560));
  const std::vector<std::string> deleted = {"Readme.txt", "\u4E2D\u6587\u540D\u5B57.txt",
                                            "A rather long report name 2001.doc",
                                            "\u00C9lan Vital.txt", "\u00E9lan.txt", "\u00FCber.txt",
                                            "\u00E7a va.txt", "\u00E9t\u00E9 2001 rapport.doc",
                                            "\u00FCbersicht der Fotos.txt", std::string(194, 'a') + ".txt"};
  for (const std::string& name : deleted) ASSERT_TRUE(volume.CopyIn(content, "::" + name));
  ASSERT_TRUE(volume.CopyIn(content, "::Keep me.txt"));
  ASSERT_TRUE(volume.MakeDir("::Application Data"));
  for (const std::string& name : deleted) ASSERT_TRUE(volume.Delete("::" + name));

  const Bytes root = ReadRootDirectory(image);
  ASSERT_FALSE(root.empty());
  std::set<std::string> longNames;
  std::set<std::string> shortNames;
  for (size_t offset = 0; offset + DIR_ENTRY_SIZE <= root.size(); offset += DIR_ENTRY_SIZE) {
    const auto entry = std::span<const uint8_t>(root).subspan(offset, DIR_ENTRY_SIZE);
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    if (entry[0] == END_OF_DIRECTORY) break;
    if (attributes == ATTR_LONG_NAME || (attributes & ATTR_VOLUME_LABEL) != 0) continue;
    std::string name;
    if (entry[0] == DELETED_MARK) {
      const FirstCharacterRestore restore = RestoreFirstCharacter(root, offset);
      shortNames.insert(RestoredShortName(root, offset, restore));
      if (restore.longNameFound) {
        EXPECT_EQ(AssembleLongName(root, offset, restore.checksum, name), 1);
      }
    } else if ((attributes & ATTR_DIRECTORY) != 0) {
      EXPECT_TRUE(AssembleDirectoryLongName(root, offset, name));
    } else {
      ASSERT_TRUE(HasMatchingLongNameSlot(root, offset));
      EXPECT_EQ(
          AssembleLongName(root, offset, ShortNameChecksum(entry.first(DIR_NAME_LENGTH)), name), 1);
    }
    longNames.insert(name);
  }
  // élan.txt and über.txt fit 8.3 in lower case and get no long-name slot, so their
  // first characters are lost; the case bits show the rest in lower case.
  EXPECT_EQ(longNames,
            (std::set<std::string>{"", "Readme.txt", "\u4E2D\u6587\u540D\u5B57.txt",
                                   "A rather long report name 2001.doc", "\u00C9lan Vital.txt",
                                   "\u00E7a va.txt", "\u00E9t\u00E9 2001 rapport.doc",
                                   "\u00FCbersicht der Fotos.txt", std::string(194, 'a') + ".txt",
                                   "Keep me.txt", "Application Data"}));
  EXPECT_TRUE(shortNames.count("README.TXT")) << "restored from the slot's small r";
  EXPECT_TRUE(shortNames.count("\u00C7AVA~1.TXT")) << "restored from the slot's small \u00E7";
  EXPECT_TRUE(shortNames.count("#lan.txt")) << "no slot in front";
  EXPECT_TRUE(shortNames.count("#ber.txt")) << "no slot in front";
}

}  // namespace
