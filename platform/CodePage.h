#pragma once

#include <cstdint>
#include <span>
#include <string>

// Character sets of names: short names are code page 437 (OEM), the system's own
// ("ANSI") text is UTF-8.

// The UTF-8 of one CP437 character (1 to 3 bytes). Byte 0 gives "".
std::string OemToCharA(uint8_t oem);
// The CP437 byte of a Unicode character, '_' when CP437 has none.
uint8_t CharToOemA(char32_t character);
// UTF-8 of UTF-16 code units. A surrogate pair counts as one character; an unpaired
// surrogate becomes "_".
std::string WideCharToMultiByte(std::span<const uint16_t> units);
// The same into text, which it replaces: a caller that keeps text makes no heap block for
// the next name.
void WideCharToMultiByte(std::span<const uint16_t> units, std::string& text);
// UTF-16 surrogate halves: a high one (D800h-DBFFh) followed by a low one (DC00h-DFFFh)
// stands for one character beyond FFFFh.
bool IsHighSurrogate(uint16_t unit);
bool IsLowSurrogate(uint16_t unit);
// The UTF-8 of one Unicode scalar value (U+FFFD for values that are not one).
std::string Utf8Of(char32_t character);
// Appends that UTF-8 to text.
void AppendUtf8(std::string& text, char32_t character);
// Bytes of the UTF-8 sequence that starts at position (0 at or past the end). A broken
// sequence (a lead byte without all its continuation bytes, a stray continuation byte)
// counts as one sequence of the bytes it has.
size_t Utf8SequenceLength(std::string_view text, size_t position);
// Length of the longest prefix of text that is at most maxBytes long and does not end
// inside a UTF-8 sequence.
size_t Utf8CutLength(std::string_view text, size_t maxBytes);
