#include "cli/RecordPathWalk.h"

#include <algorithm>
#include <cstring>

#include "scan/RecordPaths.h"

const std::string& RecordPathWalk::Visit(int32_t index, const DeletedEntry& record) {
  if (record.depth <= 0) {
    path_.clear();
    ends_.clear();
    chain_.clear();
    return path_;
  }
  // A record deeper than the one before it hangs from the last record seen at each level
  // above; gaps (damaged trees) keep the levels that are there, as RecordPaths does.
  const auto depth = static_cast<size_t>(record.depth);
  const size_t keep = std::min(depth - 1, ends_.size());
  path_.resize(keep == 0 ? 0 : ends_[keep - 1]);
  ends_.resize(keep);
  chain_.resize(keep);
  if (!path_.empty()) path_ += '/';
  AppendRecordPathComponent(path_, std::string_view(record.name, strnlen(record.name, sizeof record.name)));
  ends_.push_back(path_.size());
  chain_.push_back(index);
  return path_;
}
