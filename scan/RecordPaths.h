#pragma once

#include <string>
#include <vector>

#include "scan/DeletedEntryArray.h"

// The path of every record: the names of its ancestor directory records and its own,
// joined by "/"; "" for the drive record and the sentinels.
std::vector<std::string> RecordPaths(const CDeletedEntryArray& entries);
