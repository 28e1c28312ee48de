#pragma once

#include <cstdint>

// Deleted entries a scan saw and did not list, and directories it could not read (whose
// deleted entries it never saw).
struct NotListedCounts {
  uint32_t startClusterInUse = 0;      // a deleted file's or directory's first cluster is in use again
  uint32_t judgedGarbage = 0;          // a deleted entry failed the plausibility test
  uint32_t unreadableDirectories = 0;  // a directory's clusters could not be read or held no directory
};
