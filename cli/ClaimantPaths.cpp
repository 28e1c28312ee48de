#include "cli/ClaimantPaths.h"

#include <algorithm>

#include "cli/RecordPathWalk.h"

namespace {
const std::string kNoPath;
}  // namespace

ClaimantPaths::ClaimantPaths(const ScanRecords& records) {
  std::vector<int32_t> wanted = records.OtherClaimants();
  if (wanted.empty()) return;
  paths_.reserve(wanted.size());
  RecordPathWalk walk;
  size_t next = 0;
  // Paths are walked in index order; the walk stops after the last one wanted.
  records.ForEach(0, wanted.back() + 1, [&](int32_t index, const DeletedEntry& record) {
    const std::string& path = walk.Visit(index, record);
    if (next < wanted.size() && wanted[next] == index) {
      paths_.emplace_back(index, path);
      ++next;
    }
  });
}

const std::string& ClaimantPaths::PathOf(int32_t index) const {
  const auto at = std::lower_bound(paths_.begin(), paths_.end(), index,
                                   [](const auto& entry, int32_t value) { return entry.first < value; });
  return at != paths_.end() && at->first == index ? at->second : kNoPath;
}
