#pragma once

#include <string>
#include <string_view>

// Unicode's simple case mapping, one character to one character, as the system's own
// upper- and lower-casing of names does it. The C library's C.UTF-8 locale holds the
// mapping (kept up to date with Unicode by glibc); without that locale only ASCII letters
// change case.

char32_t SimpleUpperCase(char32_t character);
char32_t SimpleLowerCase(char32_t character);
// The UTF-8 text with every character lower-cased by the simple mapping; bytes that are
// not UTF-8 stay as they are.
std::string SimpleLowerCaseUtf8(std::string_view text);
