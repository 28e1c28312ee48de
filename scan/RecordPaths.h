#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scan/DeletedEntryArray.h"

// The path of every record: the names of its ancestor directory records and its own,
// joined by "/"; "" for the drive record and the sentinels.
std::vector<std::string> RecordPaths(const CDeletedEntryArray& entries);
// The index of every record's parent directory record (the drive record, index 0, for the
// entries of the root directory); -1 for the drive record and the sentinels.
std::vector<int32_t> RecordParents(const CDeletedEntryArray& entries);
