// The rule that makes a name read from a volume safe to show: on a terminal, in the window
// and in JSON, a crafted name can neither act on the display nor reorder what follows it.

#include <gtest/gtest.h>

#include <string>

#include "platform/TextEscape.h"

namespace {

// One input and the exact text each of the three escapers must give for it, kept in one row so
// that their differences show: the single backslash of "Z:\tmp" stays as it is in `shown` but is
// doubled in `terminal` and `json`.
struct EscapeCase {
  const char* name;
  std::string text;
  std::string terminal;  // EscapeForTerminal
  std::string shown;     // EscapeControlCharacters
  std::string json;      // EscapeForJson
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name; without it a
// failure would dump the struct's raw bytes.
void PrintTo(const EscapeCase& c, std::ostream* out) { *out << c.name; }

class NameEscape : public testing::TestWithParam<EscapeCase> {};

TEST_P(NameEscape, EachFormGivesItsEscapes) {
  const EscapeCase& c = GetParam();
  EXPECT_EQ(EscapeForTerminal(c.text), c.terminal);
  EXPECT_EQ(EscapeControlCharacters(c.text), c.shown);
  EXPECT_EQ(EscapeForJson(c.text), c.json);
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameEscape,
    testing::Values(
        EscapeCase{"PlainText", "Report 2001.doc", "Report 2001.doc", "Report 2001.doc", "Report 2001.doc"},
        EscapeCase{"Utf8Kept", "Fotos \xc3\xa4\xe2\x82\xac.jpg", "Fotos \xc3\xa4\xe2\x82\xac.jpg",
                   "Fotos \xc3\xa4\xe2\x82\xac.jpg", "Fotos \xc3\xa4\xe2\x82\xac.jpg"},
        EscapeCase{"TerminalEscapeSequence", "x\x1b[31my", "x\\x1b[31my", "x\\x1b[31my", "x\\u001b[31my"},
        EscapeCase{"LineBreakAndTab", "a\nb\tc", "a\\x0ab\\x09c", "a\\x0ab\\x09c", "a\\nb\\tc"},
        EscapeCase{"Delete", "a\x7f", "a\\x7f", "a\\x7f", "a\\u007f"},
        EscapeCase{"C1Control", "a\xc2\x9b" "b", "a\\u009bb", "a\\u009bb", "a\\u009bb"},
        EscapeCase{"LeftToRightMark", "a\xe2\x80\x8e", "a\\u200e", "a\\u200e", "a\\u200e"},
        EscapeCase{"ArabicLetterMark", "a\xd8\x9c", "a\\u061c", "a\\u061c", "a\\u061c"},
        EscapeCase{"LineSeparator", "a\xe2\x80\xa8" "b", "a\\u2028b", "a\\u2028b", "a\\u2028b"},
        EscapeCase{"RightToLeftOverride", "txt.\xe2\x80\xae" "exe", "txt.\\u202eexe", "txt.\\u202eexe",
                   "txt.\\u202eexe"},
        EscapeCase{"IsolateControl", "a\xe2\x81\xa6" "b", "a\\u2066b", "a\\u2066b", "a\\u2066b"},
        EscapeCase{"Backslash", "Z:\\tmp", "Z:\\\\tmp", "Z:\\tmp", "Z:\\\\tmp"},
        EscapeCase{"Quote", "say \"hi\"", "say \"hi\"", "say \"hi\"", "say \\\"hi\\\""},
        EscapeCase{"NotUtf8", "a\xff" "b", "a\\xffb", "a\\xffb", "a\\ufffdb"},
        EscapeCase{"OverlongSlash", "a\xc0\xaf" "b", "a\\xc0\\xafb", "a\\xc0\\xafb", "a\\ufffd\\ufffdb"},
        EscapeCase{"CutSequence", "a\xe2\x82", "a\\xe2\\x82", "a\\xe2\\x82", "a\\ufffd\\ufffd"}),
    [](const testing::TestParamInfo<EscapeCase>& info) { return std::string(info.param.name); });

}  // namespace
