/*
 * Appends single JSON values to the end of a caller's string, leaving commas and brackets to the
 * caller.
 */
#include "cli/JsonText.h"

#include <charconv>

#include "platform/TextEscape.h"

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  AppendEscapedForJson(out, text);
  out += '"';
}

void AppendJsonNumber(std::string& out, uint64_t value) {
  // The longest values, 18446744073709551615 and -9223372036854775808, take 20 characters, so 24
  // always suffice; to_chars adds no NUL.
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, error == std::errc() ? end : digits);
}

void AppendJsonSigned(std::string& out, int64_t value) {
  char digits[24];
  const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, error == std::errc() ? end : digits);
}

void AppendJsonStringOrNull(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, text);
  }
}
