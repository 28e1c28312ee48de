#pragma once

#include <cstdint>
#include <optional>
#include <string>

// Where a format walk found the bytes to break its format, and what it found there. A walk
// returns no fault when every check it makes has passed.
struct WalkFault {
  uint64_t offset = 0;
  std::string what;
};

using WalkResult = std::optional<WalkFault>;

inline WalkResult FaultAt(uint64_t offset, std::string what) { return WalkFault{offset, std::move(what)}; }
