#include "format/ExFatFileClusters.h"

#include <algorithm>

#include "format/ExFatBootSector.h"

namespace {
constexpr uint32_t kEndOfChain = 0xFFFFFFFF;
}  // namespace

bool ExFatFileClusters::InHeap(uint32_t c) const {
  return c >= EXFAT_FIRST_CLUSTER && c - EXFAT_FIRST_CLUSTER < clusterCount_;
}

int ExFatFileClusters::Runs(uint32_t first, uint64_t clusters, bool noFatChain,
                            std::vector<ExFatClusterRun>& runs) const {
  runs.clear();
  if (!InHeap(first)) return EXFAT_CLUSTERS_NONE;
  if (!noFatChain && clusters > 1 && ChainRuns(first, clusters, runs)) return EXFAT_CLUSTERS_FAT_CHAIN;
  runs.clear();
  const uint64_t room = uint64_t{clusterCount_} - (first - EXFAT_FIRST_CLUSTER);
  runs.push_back({first, static_cast<uint32_t>(std::min(clusters, room))});
  return EXFAT_CLUSTERS_CONTIGUOUS;
}

bool ExFatFileClusters::ChainRuns(uint32_t first, uint64_t clusters, std::vector<ExFatClusterRun>& runs) const {
  // A chain longer than the heap loops; one that ends early or late is not this file's.
  if (clusters > clusterCount_) return false;
  uint32_t c = first;
  for (uint64_t taken = 0; taken < clusters; ++taken) {
    if (!InHeap(c)) return false;
    if (!runs.empty() && runs.back().first + runs.back().count == c) {
      ++runs.back().count;
    } else {
      runs.push_back({c, 1});
    }
    const uint32_t next = Entry(c);
    if (taken + 1 == clusters) return next == kEndOfChain;
    c = next;
  }
  return false;
}

void ExFatFileClusters::ChainFrom(uint32_t first, uint64_t maxClusters, std::vector<ExFatClusterRun>& runs) const {
  runs.clear();
  uint32_t c = first;
  for (uint64_t taken = 0; taken < maxClusters && InHeap(c); ++taken) {
    if (!runs.empty() && runs.back().first + runs.back().count == c) {
      ++runs.back().count;
    } else {
      runs.push_back({c, 1});
    }
    c = Entry(c);
  }
}
