/*
 * Makes text of uncertain encoding visible for a terminal or a JSON string. Both escapers walk it
 * alike: a run of plain bytes, found by table lookup, is copied whole, then one UTF-8 character is
 * decoded and either escaped or copied unchanged. IsUnsafeCharacter decides which characters need
 * an escape, and HoldsUnsafeCharacter applies the same rule without producing output. A byte that
 * starts no well-formed sequence is handled alone, and the walk resumes at the next byte.
 */
#include "platform/TextEscape.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace {
// Decodes one UTF-8 character at text[i]; returns its length, 0 when the bytes there
// are not a well-formed, shortest-form sequence.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& out) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
  const uint8_t b0 = byte(i);
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (b0 < 0x80) {
    out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    // minimum is the smallest code point that needs this length: C0 80 decodes to 0, below 0x80,
    // and is refused at the end.
    length = 2, value = b0 & 0x1Fu, minimum = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3, value = b0 & 0x0Fu, minimum = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4, value = b0 & 0x07u, minimum = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 80 AE goes 0x2, 0x80, 0x202E.
    value = (value << 6) | (byte(i + k) & 0x3Fu);
  }
  // Refuses overlong forms, values past the Unicode range and UTF-16 surrogates.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  out = value;
  return length;
}


std::string Hex(const char* format, unsigned value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}
}  // namespace

namespace {
// The bytes that stand for themselves in an escape: printable ASCII but the ones given.
// Runs of them are copied at once; only the other bytes are decoded one at a time.
using PlainBytes = std::array<bool, 256>;
constexpr PlainBytes PrintableAsciiBut(std::string_view special) {
  PlainBytes plain{};
  // Bytes from 0x80 up stay false, so they reach the decoder.
  for (size_t byte = 0x20; byte < 0x7F; ++byte) plain[byte] = special.find(static_cast<char>(byte)) == std::string_view::npos;
  return plain;
}
constexpr PlainBytes kPlainForJson = PrintableAsciiBut("\"\\");
constexpr PlainBytes kPlainForTerminal = PrintableAsciiBut("\\");
constexpr PlainBytes kPlainKeepingBackslash = PrintableAsciiBut("");

// The length of the run of plain bytes at text[i].
size_t PlainRun(std::string_view text, size_t i, const PlainBytes& plain) {
  const char* const begin = text.data() + i;
  const char* const end = text.data() + text.size();
  const char* at = begin;
  while (at != end && plain[static_cast<uint8_t>(*at)]) ++at;
  return static_cast<size_t>(at - begin);
}

void AppendEscapedVisibly(std::string& out, std::string_view text, bool doubleBackslash) {
  for (size_t i = 0; i < text.size();) {
    if (const size_t run = PlainRun(text, i, doubleBackslash ? kPlainForTerminal : kPlainKeepingBackslash); run > 0) {
      out.append(text, i, run);
      i += run;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // Only one byte is consumed, so a valid character after a broken lead byte survives: E2 41
      // becomes \xe2A.
      out += Hex("\\x%02x", static_cast<uint8_t>(text[i]));
      ++i;
      continue;
    }
    if (c == '\\' && doubleBackslash) {
      out += "\\\\";
    } else if (c < 0x20 || c == 0x7F) {
      out += Hex("\\x%02x", static_cast<unsigned>(c));
    } else if (IsUnsafeCharacter(c)) {
      out += Hex("\\u%04x", static_cast<unsigned>(c));
    } else {
      out.append(text, i, length);
    }
    i += length;
  }
}
}  // namespace

bool IsUnsafeCharacter(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c == 0x061C || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029) return true;
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

bool HoldsUnsafeCharacter(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length != 0 && IsUnsafeCharacter(c)) return true;
    i += length != 0 ? length : 1;
  }
  return false;
}

std::string EscapeForTerminal(const std::string& text) {
  std::string out;
  AppendEscapedForTerminal(out, text);
  return out;
}

void AppendEscapedForTerminal(std::string& out, std::string_view text) { AppendEscapedVisibly(out, text, true); }

std::string EscapeControlCharacters(const std::string& text) {
  std::string out;
  AppendEscapedVisibly(out, text, false);
  return out;
}

std::string EscapeForJson(const std::string& text) {
  std::string out;
  AppendEscapedForJson(out, text);
  return out;
}

void AppendEscapedForJson(std::string& out, std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    if (const size_t run = PlainRun(text, i, kPlainForJson); run > 0) {
      out.append(text, i, run);
      i += run;
      continue;
    }
    char32_t c = 0;
    const size_t length = DecodeUtf8(text, i, c);
    if (length == 0) {
      // One replacement per bad byte: a text ending in a cut-off E2 80 gives two.
      out += "\\ufffd";
      ++i;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (IsUnsafeCharacter(c)) {
          out += Hex("\\u%04x", static_cast<unsigned>(c));
        } else {
          out.append(text, i, length);
        }
    }
    i += length;
  }
}
