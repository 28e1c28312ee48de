#include "recovery/RecoverResult.h"

#include <array>

namespace {
constexpr int kBothDefaults = RECOVER_DEFAULT_NAME + RECOVER_DEFAULT_EXT;

constexpr std::array<RecoverResultInfo, 10> kResults = {{
    {RECOVER_OK, RecoverOutcome::kRecovered, false, false, true, "recovered", ""},
    {RECOVER_SPACE_IN_USE, RecoverOutcome::kSpaceInUse, true, false, false, "failed",
     "the disk space of the file is already allocated"},
    {RECOVER_READ_FAILED, RecoverOutcome::kReadFailed, true, false, true, "failed",
     "a sector could not be read from the volume"},
    {RECOVER_DEST_NOT_WRITABLE, RecoverOutcome::kDestNotWritable, false, true, false, "failed",
     "the destination takes no new files"},
    {RECOVER_NAME_EXISTS, RecoverOutcome::kNameExists, false, false, false, "exists",
     "a file or link of this name is already there; it was left untouched"},
    {RECOVER_WRITE_FAILED, RecoverOutcome::kWriteFailed, false, true, true, "failed",
     "the file could not be written (is the destination full?)"},
    {RECOVER_INCOMPLETE, RecoverOutcome::kIncomplete, false, false, true, "incomplete",
     "fragmented: not every cluster of the file could be gathered"},
    {RECOVER_NAME_INVALID, RecoverOutcome::kNameInvalid, false, false, false, "failed",
     "no usable file name was left for it"},
    {RECOVER_INTERRUPTED, RecoverOutcome::kInterrupted, false, true, true, "failed",
     "interrupted while it was written"},
    {RECOVER_NO_MEMORY, RecoverOutcome::kNoMemory, false, true, true, "failed",
     "memory ran out while it was written"},
}};

constexpr RecoverResultInfo kUnknown = {0, RecoverOutcome::kNone, false, false, false, "failed", "not recovered"};
}  // namespace

RecoverResult SplitRecoverResult(int result) {
  RecoverResult split;
  if (result >= kBothDefaults) {
    split.defaultName = split.defaultExt = true;
    result -= kBothDefaults;
  } else if (result >= RECOVER_DEFAULT_EXT) {
    split.defaultExt = true;
    result -= RECOVER_DEFAULT_EXT;
  } else if (result >= RECOVER_DEFAULT_NAME) {
    split.defaultName = true;
    result -= RECOVER_DEFAULT_NAME;
  }
  split.base = result;
  return split;
}

const RecoverResultInfo& DescribeRecoverResult(int base) {
  for (const RecoverResultInfo& row : kResults) {
    if (row.code == base) return row;
  }
  return kUnknown;
}
