#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "format/DirectoryEntry.h"

// Short (8.3) names of directory entries.

// How the letters of a short name are given.
enum class ShortNameCase {
  kAsShown,   // as Windows NT and Linux show it: a part whose case bit is set in lower case
  kAsStored,  // the bytes as they stand, in upper case
};

// The entry's short name in UTF-8: the base name up to its first space, then "." and the
// extension up to its first space when the extension is not blank. Bytes are CP437.
// An entry shorter than 32 bytes gives "".
std::string FormatShortName(std::span<const uint8_t> entry, ShortNameCase letterCase = ShortNameCase::kAsShown);
// True when the entry's case byte has the base name shown in lower case.
bool ShortNameBaseShownLower(std::span<const uint8_t> entry);

// The VFAT checksum of 11 short-name bytes (a shorter span sums the bytes it has).
uint8_t ShortNameChecksum(std::span<const uint8_t> name11);
