#pragma once

#include <cstdint>
#include <string>

// What a content check found.
enum class ContentState : uint8_t {
  kNotChecked,  // the format is not known, or the bytes could not be had
  kIntact,      // every check of the format passed
  kDamaged,     // a check failed at offset
};

struct ContentVerdict {
  ContentState state = ContentState::kNotChecked;
  uint64_t offset = 0;  // the first byte where a check failed (kDamaged only)
  std::string format;   // the format checked against ("JPEG", "ZIP", ...); "" when none
  std::string what;     // what failed at offset, or why the file was not checked

  // "intact", "damaged at byte N" or "not checked".
  std::string Text() const;
  // The word of JSON output: "intact", "damaged" or "notChecked".
  const char* Word() const;
};
