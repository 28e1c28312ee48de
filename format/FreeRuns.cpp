/*
 * Condenses the free clusters of a FAT into sorted, separate runs and searches them by halving;
 * later changes to the FAT are not seen.
 */
#include "format/FreeRuns.h"

#include <algorithm>

namespace {
constexpr uint32_t kFirstDataCluster = 2;
}  // namespace

FreeRuns::FreeRuns(const ClusterMap& clusters) {
  const uint32_t limit = clusters.Geometry().clusterLimit;
  for (uint32_t c = kFirstDataCluster; c < limit; ++c) {
    if (clusters.Entry(c) != 0) continue;
    // Free clusters 5, 6 and 9 become the runs {5, 7} and {9, 10}.
    if (!runs_.empty() && runs_.back().end == c) {
      ++runs_.back().end;
    } else {
      runs_.push_back(Run{c, c + 1});
    }
  }
  runs_.shrink_to_fit();
}

std::optional<uint32_t> FreeRuns::NextFreeFrom(uint32_t c) const {
  // The first run that ends after c holds c or lies behind it.
  const auto run = std::upper_bound(runs_.begin(), runs_.end(), c, [](uint32_t cluster, const Run& r) {
    return cluster < r.end;
  });
  if (run == runs_.end()) return std::nullopt;
  // With those runs, 6 gives 6, 7 gives 9, and 10 gives nothing.
  return std::max(c, run->first);
}
