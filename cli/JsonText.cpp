#include "cli/JsonText.h"

#include <charconv>

#include "platform/TextEscape.h"

void AppendJsonString(std::string& out, const std::string& text) {
  out += '"';
  // Most names and paths are printable ASCII with nothing to escape: they go in as they
  // are; anything else takes the full escape with its UTF-8 check.
  bool plain = true;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
      plain = false;
      break;
    }
  }
  out += plain ? text : EscapeForJson(text);
  out += '"';
}

void AppendJsonNumber(std::string& out, uint64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, error == std::errc() ? end : digits);
}

void AppendJsonSigned(std::string& out, int64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, error == std::errc() ? end : digits);
}

void AppendJsonStringOrNull(std::string& out, const std::string& text) {
  if (text.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, text);
  }
}
