#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "scan/DeletedEntry.h"

// The words for why a deleted file is "fair" although its own clusters look free, and for
// a first letter taken from the names beside it: the same in the CLI and the window.

// "cluster 35 holds the entries of the deleted directory Trash Dir", "cluster 35 is also
// claimed by old.txt, written later", "... written at the same time"; "" without a reason.
std::string ConditionReasonText(const DeletedEntry& record, std::string_view otherPath);
// The JSON word of a reason: "deletedDirectory", "newerFile", "sameTimeFile"; null
// without one.
const char* ConditionReasonWord(uint8_t reason);
// "first letter inferred from the names beside it", for a record whose letter was.
std::string_view FirstLetterText(const DeletedEntry& record);
