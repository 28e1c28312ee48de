/*
 * Checks the conversions between code page 437 bytes, UTF-16 units, Unicode characters and UTF-8
 * text, and the cutting of UTF-8 to a byte limit. One test walks the whole byte range and converts
 * each nonzero byte to text and back, with a small strict decoder standing between the two
 * directions. The other tests compare single inputs with fixed results, mostly through
 * parameterized suites whose tables hold a name, an input and the expected output. The tables
 * concentrate on boundaries: characters missing from the code page, unpaired surrogates, changes
 * in sequence length and limits that fall inside a character.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/CodePage.h"

namespace {

// Decodes text that must be exactly one well-formed UTF-8 character; U+FFFFFFFF otherwise.
char32_t DecodeOne(const std::string& text) {
  // No accepted sequence can produce this value: even four bytes carry only 21 bits, at most
  // 0x1FFFFF.
  constexpr char32_t kBad = 0xFFFFFFFF;
  if (text.empty()) return kBad;
  const auto lead = static_cast<uint8_t>(text[0]);
  size_t length = 0;
  char32_t value = 0;
  // The high bits of the first byte give the sequence length, and the mask keeps its payload bits.
  // A continuation byte (80h-BFh) or a byte from F8h up fits no branch and is refused.
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07u;
  } else {
    return kBad;
  }
  // Refuses both a cut-off sequence and a second character behind the first, and keeps text[i]
  // below within the string.
  if (text.size() != length) return kBad;
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if ((byte & 0xC0) != 0x80) return kBad;
    // Each continuation byte adds six bits. For C3h A9h the lead leaves 3, and (3 << 6) | 29h
    // gives E9h, the letter é.
    value = (value << 6) | (byte & 0x3Fu);
  }
  return value;
}

TEST(Cp437, EveryByteIsOneCharacterThatMapsBack) {
  EXPECT_EQ(OemToCharA(0), "");
  std::set<char32_t> seen;
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
  // Byte 0 is checked apart, since it gives empty text and not a character.
  for (int value = 1; value <= 255; ++value) {
    const auto byte = static_cast<uint8_t>(value);
    const std::string text = OemToCharA(byte);
    const char32_t character = DecodeOne(text);
    // An ASSERT, because the checks below mean nothing for a character that did not decode.
    ASSERT_NE(character, 0xFFFFFFFF) << "byte " << value << " gave \"" << text << "\"";
    // 01h-1Fh and 7Fh are the PC's graphic characters, never C0 or C1 control codes.
    EXPECT_TRUE(character >= 0x20 && (character < 0x7F || character >= 0xA0))
        << "byte " << value << " gave control code " << static_cast<uint32_t>(character);
    // With the PC glyphs for 01h-1Fh and 7Fh the table is one-to-one: no two bytes share
    // a character, so every byte comes back.
    EXPECT_TRUE(seen.insert(character).second) << "byte " << value << " repeats a character";
    EXPECT_EQ(CharToOemA(character), byte) << "byte " << value;
  }
}

// One row of the byte-to-text table. The name becomes part of the test's name, so it must be
// unique within its suite and hold only letters, digits or underscores.
struct OemCase {
  const char* name;
  uint8_t oem;
  const char* utf8;
};

// The empty fixture only gives this table its own suite and parameter type; the other fixtures
// here do the same.
class OemToChar : public testing::TestWithParam<OemCase> {};

TEST_P(OemToChar, GivesTheCp437Character) {
  EXPECT_EQ(OemToCharA(GetParam().oem), GetParam().utf8);
}

// The round trip above would also pass if two characters were swapped in both directions, so these
// rows pin single bytes to known characters. E5h is among them because it marks a deleted entry in
// a FAT directory but is an ordinary letter in a name.
INSTANTIATE_TEST_SUITE_P(
    FixedPoints, OemToChar,
    testing::Values(OemCase{"LetterA", 0x41, "A"}, OemCase{"Space", 0x20, " "},
                    OemCase{"EAcute", 0x82, "\u00E9"}, OemCase{"DeletedMarkSigma", 0xE5, "\u03C3"},
                    OemCase{"SmileyGlyph", 0x01, "\u263A"}, OemCase{"ClubGlyph", 0x05, "\u2663"},
                    OemCase{"HouseGlyph", 0x7F, "\u2302"}, OemCase{"Peseta", 0x9E, "\u20A7"},
                    OemCase{"LightShade", 0xB0, "\u2591"}, OemCase{"SharpS", 0xE1, "\u00DF"},
                    OemCase{"NoBreakSpace", 0xFF, "\u00A0"}),
    [](const auto& info) { return std::string(info.param.name); });

struct CharCase {
  const char* name;
  char32_t character;
  uint8_t oem;
};

class CharToOem : public testing::TestWithParam<CharCase> {};

TEST_P(CharToOem, GivesTheCp437ByteOrUnderscore) {
  EXPECT_EQ(CharToOemA(GetParam().character), GetParam().oem);
}

// This direction is not one-to-one: U+0001 and U+263A both give 01h. A character without a CP437
// byte gives an underscore. The surrogate is built from a number because C++ does not allow one in
// a character literal.
INSTANTIATE_TEST_SUITE_P(Characters, CharToOem,
                         testing::Values(CharCase{"SmallLetterStaysSmall", U'r', 'r'},
                                         CharCase{"ControlCodeIsAscii", U'\u0001', 0x01},
                                         CharCase{"SmileyGlyph", U'\u263A', 0x01},
                                         CharCase{"EAcute", U'\u00E9', 0x82},
                                         CharCase{"CapitalEAcute", U'\u00C9', 0x90},
                                         CharCase{"CapitalSigma", U'\u03A3', 0xE4},
                                         CharCase{"EuroSignIsNotInCp437", U'\u20AC', '_'},
                                         CharCase{"CjkIsNotInCp437", U'\u4E2D', '_'},
                                         CharCase{"EmojiIsNotInCp437", U'\U0001F600', '_'},
                                         CharCase{"LoneSurrogate", char32_t{0xD800}, '_'}),
                         [](const auto& info) { return std::string(info.param.name); });

// The input is given as UTF-16 code units, so a row can hold unpaired surrogates, which a string
// literal could not express.
struct WideCase {
  const char* name;
  std::vector<uint16_t> units;
  const char* utf8;
};

class WideToUtf8 : public testing::TestWithParam<WideCase> {};

TEST_P(WideToUtf8, ConvertsEveryCharacter) {
  EXPECT_EQ(WideCharToMultiByte(GetParam().units), GetParam().utf8);
}

// D83Dh and DE00h combine to 10000h + (3Dh << 10) + 200h = 1F600h. An unpaired surrogate becomes
// one underscore and does not swallow the unit after it: D83Dh before 'a' gives "_a", and a
// reversed pair gives two underscores.
INSTANTIATE_TEST_SUITE_P(
    Units, WideToUtf8,
    testing::Values(WideCase{"Empty", {}, ""}, WideCase{"Ascii", {'A', 'b', '1'}, "Ab1"},
                    WideCase{"Latin1", {0xE9, 0xFC, 0xA0}, "\u00E9\u00FC\u00A0"},
                    WideCase{"BmpCjk", {0x4E2D, 0x6587}, "\u4E2D\u6587"},
                    WideCase{"SurrogatePair", {'a', 0xD83D, 0xDE00, 'b'}, "a\U0001F600b"},
                    WideCase{"HighSurrogateBeforeLetter", {0xD83D, 'a'}, "_a"},
                    WideCase{"HighSurrogateAtEnd", {'a', 0xD83D}, "a_"},
                    WideCase{"LowSurrogateAlone", {0xDE00}, "_"},
                    WideCase{"PairInWrongOrder", {0xDE00, 0xD83D}, "__"}),
    [](const auto& info) { return std::string(info.param.name); });

// U+07FF and U+0800 lie on either side of the step from two to three bytes, and U+10FFFF is the
// last valid character. Surrogates and larger values give U+FFFD here, not the underscore used by
// the conversions above.
TEST(Utf8Of, EncodesScalarsAndReplacesTheRest) {
  const struct {
    char32_t character;
    const char* utf8;
  } cases[] = {
      {U'A', "A"},
      {U'\u00E9', "\u00E9"},
      {U'\u07FF', "\u07FF"},
      {U'\u0800', "\u0800"},
      {U'\U0001F600', "\U0001F600"},
      {U'\U0010FFFF', "\U0010FFFF"},
      {0xD800, "\uFFFD"},
      {0xDFFF, "\uFFFD"},
      {0x110000, "\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8Of(c.character), c.utf8) << std::hex << static_cast<uint32_t>(c.character);
  }
}

// Both maxBytes and expected count bytes, not characters.
struct CutCase {
  const char* name;
  std::string text;
  size_t maxBytes;
  size_t expected;
};

class Utf8Cut : public testing::TestWithParam<CutCase> {};

TEST_P(Utf8Cut, NeverEndsInsideASequence) {
  EXPECT_EQ(Utf8CutLength(GetParam().text, GetParam().maxBytes), GetParam().expected);
}

// A limit inside a character moves back to its start: the two CJK characters take six bytes, so a
// limit of 5 gives 3. Stray continuation bytes have no lead to move back to, so the limit of 2
// stands. In the last row the cut falls before the ASCII letter, already a boundary; its literal
// is split so that the letter is not read as another hex digit.
INSTANTIATE_TEST_SUITE_P(Boundaries, Utf8Cut,
                         testing::Values(CutCase{"ShorterThanLimit", "abc", 5, 3},
                                         CutCase{"ExactlyAtLimit", "abc", 3, 3},
                                         CutCase{"AsciiCut", "abc", 2, 2},
                                         CutCase{"ZeroLimit", "abc", 0, 0},
                                         CutCase{"BeforeTwoByteCharacter", "a\u00E9", 2, 1},
                                         CutCase{"AfterTwoByteCharacter", "a\u00E9b", 3, 3},
                                         CutCase{"InsideThreeByteCharacter", "\u4E2D\u6587", 5, 3},
                                         CutCase{"InsideFourByteCharacter", "a\U0001F600", 4, 1},
                                         CutCase{"AfterFourByteCharacter", "a\U0001F600b", 5, 5},
                                         CutCase{"StrayContinuationBytes", "\x80\x80\x80", 2, 2},
                                         CutCase{"TruncatedSequenceThenAscii",
                                                 "\xE4\xB8"
                                                 "a",
                                                 2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
