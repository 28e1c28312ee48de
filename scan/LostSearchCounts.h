#pragma once

#include <cstdint>

// What the search for lost directory clusters went through, for the scan's summary.
struct LostSearchCounts {
  bool searched = false;
  uint64_t freeClustersRead = 0;
  // Free clusters the boot sector declares past the volume's readable end (an image cut
  // short): the search does not try them.
  uint64_t freeClustersPastEnd = 0;
};
