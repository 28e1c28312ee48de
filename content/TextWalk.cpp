#include "content/TextWalk.h"

#include <optional>

namespace {
constexpr uint8_t kTab = 0x09;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kEscape = 0x1B;
constexpr uint8_t kCtrlZ = 0x1A;

bool IsAllowedControl(uint8_t c) { return (c >= kTab && c <= kCarriageReturn) || c == kEscape; }

// The length of the UTF-8 sequence at at, or 0 when none starts there (overlong forms,
// surrogates and code points above 10FFFFh are not UTF-8).
size_t Utf8Length(std::span<const uint8_t> b, size_t at) {
  const uint8_t c = b[at];
  size_t length = 0;
  uint32_t low = 0;
  uint32_t value = 0;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, low = 0x80, value = c & 0x1Fu;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, low = 0x800, value = c & 0x0Fu;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, low = 0x10000, value = c & 0x07u;
  } else {
    return 0;
  }
  if (b.size() - at < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((b[at + i] & 0xC0) != 0x80) return 0;
    value = (value << 6) | (b[at + i] & 0x3Fu);
  }
  if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  return length;
}
}  // namespace

WalkResult WalkText(std::span<const uint8_t> bytes) {
  std::optional<size_t> firstInvalid;  // where UTF-8 broke first
  bool sawUtf8 = false;
  for (size_t at = 0; at < bytes.size();) {
    const uint8_t c = bytes[at];
    if (c < 0x20 && !IsAllowedControl(c)) {
      if (c == kCtrlZ && at + 1 == bytes.size()) break;
      return FaultAt(at, c == 0 ? "a NUL byte in text" : "a control character in text");
    }
    if (c == 0x7F) return FaultAt(at, "a control character in text");
    if (c < 0x80) {
      ++at;
      continue;
    }
    if (const size_t length = Utf8Length(bytes, at); length != 0) {
      sawUtf8 = true;
      if (firstInvalid) return FaultAt(*firstInvalid, "a byte that is not UTF-8 in UTF-8 text");
      at += length;
      continue;
    }
    if (sawUtf8) return FaultAt(at, "a byte that is not UTF-8 in UTF-8 text");
    if (!firstInvalid) firstInvalid = at;
    ++at;
  }
  return std::nullopt;
}
