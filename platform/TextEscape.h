#pragma once

#include <string>
#include <string_view>

// Text from a scanned volume is outside input: these make it safe to show, and tell which
// names may not become file names. One rule serves both: a character is unsafe when it is
// a C0 or C1 control or DEL, a bidirectional control (U+061C, U+200E, U+200F, U+202A to
// U+202E, U+2066 to U+2069), or a line or paragraph separator (U+2028, U+2029). Such a
// character can act on a terminal or make a name read as another on screen.

bool IsUnsafeCharacter(char32_t c);
// True when text holds an unsafe character; bytes that are not UTF-8 are not looked at.
bool HoldsUnsafeCharacter(std::string_view text);

// For a terminal: unsafe characters and bytes that are not UTF-8 become visible escapes
// (\x1b, \u202e); a backslash is doubled.
std::string EscapeForTerminal(const std::string& text);
void AppendEscapedForTerminal(std::string& out, std::string_view text);
// The same, but a backslash stays as it is: for texts such as "Z:\tmp\out".
std::string EscapeControlCharacters(const std::string& text);
// For a JSON string literal (without the quotes): always valid UTF-8 JSON; unsafe
// characters are escaped (\u202e) and bytes that are not UTF-8 become U+FFFD.
std::string EscapeForJson(const std::string& text);
void AppendEscapedForJson(std::string& out, std::string_view text);
