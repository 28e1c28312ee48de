#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scan/DeletedEntryArray.h"

// A record's name as one component of a record path: its own "\" becomes "\\" and its
// own "/" becomes "\/", so that a crafted name such as "DOCS/secret.txt" in the root can
// never give the path of the file secret.txt in DOCS.
std::string RecordPathComponent(std::string_view name);
// Appends RecordPathComponent(name) to path.
void AppendRecordPathComponent(std::string& path, std::string_view name);
// The path of every record: the components of its ancestor directory records and its own,
// joined by "/"; "" for the drive record and the sentinels.
std::vector<std::string> RecordPaths(const CDeletedEntryArray& entries);
// The path of the one record at index, its ancestors found by going back through the
// depths; "" for the drive record, the sentinels and an index outside the array.
std::string RecordPathOf(const CDeletedEntryArray& entries, int32_t index);
// The index of every record's parent directory record (the drive record, index 0, for the
// entries of the root directory); -1 for the drive record and the sentinels.
std::vector<int32_t> RecordParents(const CDeletedEntryArray& entries);
