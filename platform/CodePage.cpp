/*
 * Converts names between code page 437, UTF-16 and UTF-8, and measures UTF-8 text so that it can
 * be cut between characters. One table serves both directions of the code page: it is indexed by
 * byte on the way to Unicode and searched on the way back. Multi-byte UTF-8 is produced in
 * AppendUtf8 alone, which is also where values that are no Unicode scalar are replaced. The
 * measuring functions accept broken UTF-8 and still move on by at least one byte while text is
 * left. Nothing is remembered between calls.
 */
#include "platform/CodePage.h"

#include <algorithm>
#include <array>

namespace {

// Code page 437 as the IBM PC shows it: 01h-1Fh and 7Fh are the graphic characters of
// the PC's character ROM, not control codes, so every byte but 0 is a visible character.
constexpr std::array<char32_t, 256> kCp437 = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00h
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08h
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10h
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18h
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20h
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28h
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30h
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38h
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40h
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48h
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50h
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58h
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60h
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68h
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70h
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78h
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80h
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88h
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90h
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98h
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0h
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8h
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0h
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8h
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0h
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8h
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0h
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8h
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0h
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8h
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0h
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8h
};

// An ordinary ASCII character, so a caller cannot tell a replaced character from a real underscore
// in the result.
constexpr uint8_t kNoOemCharacter = '_';
constexpr char kNoCharacter[] = "_";
constexpr char32_t kAsciiEnd = 0x80;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kMaxScalar = 0x10FFFF;
constexpr uint16_t kHighSurrogateFirst = 0xD800;
constexpr uint16_t kLowSurrogateFirst = 0xDC00;
constexpr uint16_t kSurrogateEnd = 0xE000;

// Continuation bytes have the form 10xxxxxx (80h to BFh), so the top two bits decide.
bool IsContinuationByte(char byte) { return (static_cast<uint8_t>(byte) & 0xC0) == 0x80; }

// Bytes a UTF-8 sequence announces by its lead byte; 1 for bytes that lead nothing.
size_t AnnouncedLength(char lead) {
  const auto byte = static_cast<uint8_t>(lead);
  // C0h and C1h could only begin overlong forms, and F5h and above would pass 10FFFFh, so these
  // bytes get 1 below, as ASCII and stray continuation bytes do.
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 1;
}

}  // namespace

bool IsHighSurrogate(uint16_t unit) {
  return unit >= kHighSurrogateFirst && unit < kLowSurrogateFirst;
}

bool IsLowSurrogate(uint16_t unit) { return unit >= kLowSurrogateFirst && unit < kSurrogateEnd; }

std::string OemToCharA(uint8_t oem) {
  // The table holds U+0000 here, which would put a NUL byte into the name instead of leaving it
  // empty.
  if (oem == 0) return "";
  return Utf8Of(kCp437[oem]);
}

uint8_t CharToOemA(char32_t character) {
  // ASCII keeps its value, control codes included: 0 gives 0, and 01h gives 01h although the table
  // shows a graphic there.
  if (character < kAsciiEnd) return static_cast<uint8_t>(character);
  // The low half is left for the second loop, so an upper byte wins when both could match. U+00E9,
  // for example, is found at 82h.
  for (size_t byte = kAsciiEnd; byte < kCp437.size(); ++byte) {
    if (kCp437[byte] == character) return static_cast<uint8_t>(byte);
  }
  // The graphic characters of the low bytes map back to their bytes as well.
  for (size_t byte = 1; byte < kAsciiEnd; ++byte) {
    // U+263A comes back as 01h and U+2302 as 7Fh; the ASCII entries in between cannot match,
    // because character is at least 80h here.
    if (kCp437[byte] == character) return static_cast<uint8_t>(byte);
  }
  return kNoOemCharacter;
}

std::string WideCharToMultiByte(std::span<const uint16_t> units) {
  std::string text;
  WideCharToMultiByte(units, text);
  return text;
}

void WideCharToMultiByte(std::span<const uint16_t> units, std::string& text) {
  text.clear();
  // Most names are ASCII: their units are their bytes.
  if (std::all_of(units.begin(), units.end(), [](uint16_t unit) { return unit < 0x80; })) {
    // An empty span comes this way as well, since all_of holds when there are no units, and leaves
    // text empty.
    text.resize(units.size());
    std::transform(units.begin(), units.end(), text.begin(), [](uint16_t unit) { return static_cast<char>(unit); });
    return;
  }
  // Only a lower estimate: a unit of 80h or more can take two or three bytes, so text may still
  // grow.
  text.reserve(units.size());
  for (size_t i = 0; i < units.size(); ++i) {
    const uint16_t unit = units[i];
    // The bound is tested before the next unit is read, so a high half at the very end falls
    // through to the placeholder branch.
    if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      const auto high = static_cast<char32_t>(unit - kHighSurrogateFirst);
      const auto low = static_cast<char32_t>(units[i + 1] - kLowSurrogateFirst);
      // Each half carries 10 bits above the base 10000h. D83Dh DE00h gives high 3Dh and low 200h,
      // so 10000h + F400h + 200h = 1F600h.
      AppendUtf8(text, 0x10000 + (high << 10) + low);
      // The low half is used up as well; without this step the next round would take it for an
      // unpaired one and add "_".
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      // Only this one unit is replaced and the next is judged on its own, so a high half followed
      // by "A" gives "_A".
      text += kNoCharacter;
    } else {
      AppendUtf8(text, unit);
    }
  }
}

std::string Utf8Of(char32_t character) {
  std::string text;
  AppendUtf8(text, character);
  return text;
}

void AppendUtf8(std::string& text, char32_t character) {
  // This must come before the length is chosen: a surrogate value would otherwise be written as a
  // three-byte sequence that is not valid UTF-8.
  if (character > kMaxScalar || (character >= kHighSurrogateFirst && character < kSurrogateEnd)) {
    character = kReplacementCharacter;
  }
  if (character < 0x80) {
    text += static_cast<char>(character);
  } else if (character < 0x800) {
    // Two bytes hold 5 + 6 bits: E9h gives C0h | 3 = C3h, then 80h | 29h = A9h.
    text += static_cast<char>(0xC0 | (character >> 6));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else if (character < 0x10000) {
    text += static_cast<char>(0xE0 | (character >> 12));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (character >> 18));
    text += static_cast<char>(0x80 | ((character >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (character & 0x3F));
  }
}

size_t Utf8SequenceLength(std::string_view text, size_t position) {
  if (position >= text.size()) return 0;
  const size_t announced = AnnouncedLength(text[position]);
  size_t next = position + 1;
  // Stops at the announced length, at the end of text or at the first byte that continues nothing.
  // E2h 82h followed by "A" therefore counts as 2, and "A" starts a sequence of its own.
  while (next < text.size() && next - position < announced && IsContinuationByte(text[next])) {
    ++next;
  }
  return next - position;
}

size_t Utf8CutLength(std::string_view text, size_t maxBytes) {
  size_t length = 0;
  while (length < text.size()) {
    const size_t next = length + Utf8SequenceLength(text, length);
    // With maxBytes 3 and an "a" before a three-byte character, next is 1 and then 4, so the
    // result is 1.
    if (next > maxBytes) break;
    length = next;
  }
  return length;
}
