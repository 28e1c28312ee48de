#include "scan/RecordPaths.h"

std::vector<std::string> RecordPaths(const CDeletedEntryArray& entries) {
  std::vector<std::string> paths(static_cast<size_t>(entries.GetSize()));
  std::vector<std::string> ancestors;  // ancestors[d - 1]: path of the last record at depth d
  for (int32_t i = 0; i < entries.GetSize(); ++i) {
    const DeletedEntry& record = entries[i];
    if (record.depth <= 0) continue;
    const auto depth = static_cast<size_t>(record.depth);
    ancestors.resize(depth);
    const std::string parent = depth >= 2 ? ancestors[depth - 2] : std::string();
    ancestors[depth - 1] = parent.empty() ? std::string(record.name) : parent + "/" + record.name;
    paths[static_cast<size_t>(i)] = ancestors[depth - 1];
  }
  return paths;
}
