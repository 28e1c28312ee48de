#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "format/FreeRuns.h"
#include "platform/HostFiles.h"

// What one recover command keeps from one file to the next. The destination directory is
// opened once and every file is created relative to that descriptor, so a destination
// exchanged for a link in the middle of a run cannot redirect what follows; the free runs
// of the FAT are gathered once; and the default-name search of each extension goes on where
// it ended, since within the command every name it passed stays taken.
struct RecoverySession {
  std::string destinationPath;  // the drive-letter path directory was opened from
  std::unique_ptr<HostDirectory> directory;
  // Set when directory is a copy of a caller's descriptor (RecoverTarget) rather than
  // opened from destinationPath: the generation it was copied at.
  std::optional<uint64_t> heldGeneration;
  std::optional<FreeRuns> freeRuns;
  std::map<std::string, unsigned> nextDefaultName;  // by extension: where the search goes on

  // Work done, for tests and benchmarks.
  uint64_t namesProbed = 0;    // names tested or created while looking for an output name
  uint64_t freeSearchSteps = 0;  // jumps to a next free cluster and sectors taken
};
