#include "scan/RecordPaths.h"

#include <algorithm>
#include <cstring>

std::string RecordPathComponent(std::string_view name) {
  std::string component;
  AppendRecordPathComponent(component, name);
  return component;
}

void AppendRecordPathComponent(std::string& path, std::string_view name) {
  for (size_t at = 0; at < name.size();) {
    // Without a separator the search gives npos, which min turns into the end of the name.
    const size_t stop = std::min(name.find_first_of("\\/", at), name.size());
    path.append(name, at, stop - at);
    if (stop == name.size()) break;
    path += '\\';
    path += name[stop];
    at = stop + 1;
  }
}

std::vector<std::string> RecordPaths(const CDeletedEntryArray& entries) {
  std::vector<std::string> paths(static_cast<size_t>(entries.GetSize()));
  std::vector<std::string> ancestors;  // ancestors[d - 1]: path of the last record at depth d
  for (int32_t i = 0; i < entries.GetSize(); ++i) {
    const DeletedEntry& record = entries[i];
    if (record.depth <= 0) continue;
    const auto depth = static_cast<size_t>(record.depth);
    // Drops the paths of a deeper branch just left; levels skipped on the way down become empty
    // strings.
    ancestors.resize(depth);
    const std::string parent = depth >= 2 ? ancestors[depth - 2] : std::string();
    const std::string component = RecordPathComponent(record.name);
    ancestors[depth - 1] = parent.empty() ? component : parent + "/" + component;
    paths[static_cast<size_t>(i)] = ancestors[depth - 1];
  }
  return paths;
}

std::string RecordPathOf(const CDeletedEntryArray& entries, int32_t index) {
  if (index <= 0 || index >= entries.GetSize() || entries[index].depth <= 0) return {};
  std::vector<int32_t> chain{index};
  int32_t depth = entries[index].depth;
  for (int32_t i = index - 1; i > 0 && depth > 1; --i) {
    if (entries[i].depth == depth - 1) {
      chain.push_back(i);
      --depth;
    }
  }
  std::string path;
  for (auto at = chain.rbegin(); at != chain.rend(); ++at) {
    if (!path.empty()) path += '/';
    const DeletedEntry& record = entries[*at];
    AppendRecordPathComponent(path, std::string_view(record.name, strnlen(record.name, sizeof record.name)));
  }
  return path;
}

std::vector<int32_t> RecordParents(const CDeletedEntryArray& entries) {
  std::vector<int32_t> parents(static_cast<size_t>(entries.GetSize()), -1);
  std::vector<int32_t> lastAtDepth{0};  // lastAtDepth[d]: the last record seen at depth d
  for (int32_t i = 0; i < entries.GetSize(); ++i) {
    const int32_t depth = entries[i].depth;
    if (depth <= 0) continue;
    const auto level = static_cast<size_t>(depth);
    // A record deeper than any directory before it has no parent to hang from.
    if (level > lastAtDepth.size()) continue;
    parents[static_cast<size_t>(i)] = lastAtDepth[level - 1];
    // Forgets deeper records: after depths 1, 2, 1 the size is 2, so a record at depth 3 gets no
    // parent.
    lastAtDepth.resize(level + 1);
    lastAtDepth[level] = i;
  }
  return parents;
}
