#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/ExFatBitmap.h"

// The clusters of an exFAT file, in order, as runs of adjacent clusters.
struct ExFatClusterRun {
  uint32_t first = 0;
  uint32_t count = 0;
};

// How a file's clusters were found.
constexpr int EXFAT_CLUSTERS_CONTIGUOUS = 0;  // NoFatChain, or no chain left in the FAT
constexpr int EXFAT_CLUSTERS_FAT_CHAIN = 1;   // followed through the FAT
constexpr int EXFAT_CLUSTERS_NONE = 2;        // the first cluster is no cluster of the heap

// The FAT of an exFAT volume: entry n of cluster n, FFFFFFFFh ending a chain.
class ExFatFileClusters {
 public:
  ExFatFileClusters(std::span<const uint32_t> fat, uint32_t clusterCount) : fat_(fat), clusterCount_(clusterCount) {}

  // The runs that hold clusters clusters of a file from first on: the contiguous run when
  // noFatChain, else its FAT chain when the FAT still holds one of that many clusters
  // (links inside the heap, no loop, ending where the file ends), else the contiguous run.
  // Returns one of EXFAT_CLUSTERS_*; runs is filled except for EXFAT_CLUSTERS_NONE. A
  // contiguous run is cut where it leaves the heap.
  int Runs(uint32_t first, uint64_t clusters, bool noFatChain, std::vector<ExFatClusterRun>& runs) const;
  // The chain from first up to its end mark, at most maxClusters clusters: what a live
  // directory holds, whose length no entry gives. Ends early where a link leaves the heap.
  void ChainFrom(uint32_t first, uint64_t maxClusters, std::vector<ExFatClusterRun>& runs) const;
  // The FAT entry of cluster c; 0 when c has none in the table.
  uint32_t Entry(uint32_t c) const { return c < fat_.size() ? fat_[c] : 0; }
  bool InHeap(uint32_t c) const;

 private:
  bool ChainRuns(uint32_t first, uint64_t clusters, std::vector<ExFatClusterRun>& runs) const;

  std::span<const uint32_t> fat_;
  uint32_t clusterCount_;
};
