#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "content/ContentSource.h"
#include "content/ContentVerdict.h"
#include "content/MagicType.h"

// The content check of one file's bytes against its own format: the type libmagic finds in
// them, compared with the one the name's extension gives, then the walk of that format's
// structure. It only reads. One object per thread: it keeps libmagic's handle and a buffer
// from file to file.
class ContentCheck {
 public:
  // Larger files are not checked: the check holds a file's bytes while it walks them.
  static constexpr uint64_t kLargestChecked = uint64_t{1} << 30;

  // Reads the file from source, front to back, and checks it. name: the file's name, for
  // its extension.
  ContentVerdict Check(ContentSource& source, std::string_view name);
  // The same for bytes already in memory.
  ContentVerdict CheckBytes(std::span<const uint8_t> bytes, std::string_view name);

 private:
  MagicType magic_;
  std::vector<uint8_t> buffer_;
};
