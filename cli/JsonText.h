#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appending JSON values to a text in place: one stream call per value would cost more
// than the scan.
void AppendJsonString(std::string& out, std::string_view text);
void AppendJsonNumber(std::string& out, uint64_t value);
void AppendJsonSigned(std::string& out, int64_t value);
// A string, or null when text is empty.
void AppendJsonStringOrNull(std::string& out, std::string_view text);
