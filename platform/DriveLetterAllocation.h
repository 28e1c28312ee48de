#pragma once

#include <vector>

#include "platform/DriveArgument.h"
#include "platform/DriveTable.h"

// One argument with the drives its path stands for, in the order they were found.
struct ProbedDriveArgument {
  DriveArgument argument;
  std::vector<DriveSlot> slots;
  bool fromMachine = false;  // a disk of the machine: one without a letter is only left out
};

// Gives the probed arguments their letters in result.table. Letters asked for with L= are
// given out first; then, in argument order, the further partitions of such an argument
// take the next free letters after L, and the other volumes the first free letter from
// A: (floppy size) or C:; partitions that find none there take any free letter from A:,
// and those left over are named in result.unlettered. Z: is never given out unasked and
// holds "/" when no argument took it. A taken letter or a volume without one is a line
// in result.errors.
void AllocateDriveLetters(const std::vector<ProbedDriveArgument>& probed, DriveTableResult& result);
