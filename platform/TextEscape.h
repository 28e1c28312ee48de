#pragma once

#include <string>

// Text from a scanned volume is outside input: these make it safe to show.

// For a terminal: control characters (C0, DEL, C1), bidirectional overrides and bytes
// that are not UTF-8 become visible escapes (\x1b, \u202e); a backslash is doubled.
std::string EscapeForTerminal(const std::string& text);
// The same, but a backslash stays as it is: for texts such as "Z:\tmp\out".
std::string EscapeControlCharacters(const std::string& text);
// For a JSON string literal (without the quotes): always valid UTF-8 JSON; bytes that
// are not UTF-8 become U+FFFD.
std::string EscapeForJson(const std::string& text);
