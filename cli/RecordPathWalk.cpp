#include "cli/RecordPathWalk.h"

#include <cstring>

#include "scan/RecordPaths.h"

const std::string& RecordPathWalk::Visit(int32_t index, const DeletedEntry& record) {
  // The chain decides which levels of the path before stay (RecordChain, shared with the
  // writers that start a walk mid-way).
  const size_t keep = chain_.Visit(index, record.depth);
  if (record.depth <= 0) {
    path_.clear();
    ends_.clear();
    return path_;
  }
  path_.resize(keep == 0 ? 0 : ends_[keep - 1]);
  ends_.resize(keep);
  if (!path_.empty()) path_ += '/';
  AppendRecordPathComponent(path_, std::string_view(record.name, strnlen(record.name, sizeof record.name)));
  ends_.push_back(path_.size());
  return path_;
}
