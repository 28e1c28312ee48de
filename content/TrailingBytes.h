#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// What may follow the end of a format's data in a whole file: a little padding of zeros or
// FFh bytes, less than a sector. Anything more after the end marker is another file's
// bytes gathered where the file's own were taken by a later file.
constexpr size_t kLongestPadding = 512;

inline bool IsShortPadding(std::span<const uint8_t> rest) {
  if (rest.size() >= kLongestPadding) return false;
  for (const uint8_t c : rest) {
    if (c != 0x00 && c != 0xFF) return false;
  }
  return true;
}
