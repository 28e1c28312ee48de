#include "platform/CaseMapping.h"

#include <locale.h>
#include <wctype.h>

#include "platform/CodePage.h"

namespace {

constexpr char32_t kAsciiEnd = 0x80;
constexpr char32_t kCaseDistance = 'a' - 'A';
constexpr char32_t kMaxScalar = 0x10FFFF;

// The locale whose character classes are Unicode's, made once and kept for the process;
// null when the system has none.
locale_t UnicodeLocale() {
  static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

char32_t Mapped(char32_t character, bool upper) {
  if (character < kAsciiEnd) {
    if (upper && character >= 'a' && character <= 'z') return character - kCaseDistance;
    if (!upper && character >= 'A' && character <= 'Z') return character + kCaseDistance;
    return character;
  }
  const locale_t locale = UnicodeLocale();
  if (locale == static_cast<locale_t>(nullptr) || character > kMaxScalar) return character;
  const auto wide = static_cast<wint_t>(character);
  return static_cast<char32_t>(upper ? towupper_l(wide, locale) : towlower_l(wide, locale));
}

// The character of the well-formed UTF-8 sequence of length bytes at text[0], or nothing.
bool DecodeUtf8(std::string_view text, size_t length, char32_t& character) {
  const auto lead = static_cast<uint8_t>(text[0]);
  if (length == 1) {
    character = lead;
    return lead < kAsciiEnd;
  }
  constexpr uint8_t kLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  if (length >= sizeof kLeadBits) return false;
  char32_t value = lead & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    if ((byte & 0xC0) != 0x80) return false;
    value = (value << 6) | (byte & 0x3F);
  }
  // An overlong form stands for no character of its own.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  character = value;
  return value >= kLeast[length];
}

}  // namespace

char32_t SimpleUpperCase(char32_t character) { return Mapped(character, true); }

char32_t SimpleLowerCase(char32_t character) { return Mapped(character, false); }

std::string SimpleLowerCaseUtf8(std::string_view text) {
  std::string lower;
  lower.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    char32_t character = 0;
    if (DecodeUtf8(text.substr(at, length), length, character)) {
      AppendUtf8(lower, SimpleLowerCase(character));
    } else {
      lower.append(text.substr(at, length));
    }
    at += length;
  }
  return lower;
}
