#pragma once

#include <cstdint>
#include <queue>
#include <span>
#include <vector>

#include "format/ClusterMap.h"
#include "format/PageAlignedBuffer.h"
#include "format/SectorReader.h"
#include "format/UsedClusters.h"
#include "scan/DirectoryClusterCheck.h"
#include "scan/FreeSpaceReadPlan.h"
#include "scan/LostClusterChains.h"
#include "scan/ScanHost.h"

// The clusters of deleted directories that the FAT no longer links: free clusters whose
// content is a run of plausible directory slots, and the continuations found between
// them. A deleted directory's chain is gone, so its later clusters can only be found by
// looking at free space and put back on evidence: a long name that runs on across the
// cluster boundary, a subdirectory whose ".." names the directory, and the allocation
// order (a growing directory takes the next free cluster after the data written before).
//
// Every free cluster is read once, in large runs in cluster order; only the clusters that
// pass are kept, so memory follows what is found, not the size of the volume. Of the
// clusters that do not pass, those a deleted directory may begin with are held too (they
// open with a "." entry, or a kept cluster names them as a subdirectory), so that the scan
// walks them from what was read instead of reading them a second time.
class LostDirectoryClusters {
 public:
  // Work done, for the bounds the search keeps.
  struct Work {
    uint64_t clustersRead = 0;
    uint64_t readCalls = 0;
    uint64_t clustersUnread = 0;  // free clusters a failed read left out
    uint64_t clustersPastEnd = 0; // free clusters past the readable end, not tried
    uint64_t failedReads = 0;     // reads that failed (the volume ends early, a bad sector)
    uint64_t candidates = 0;      // clusters kept as directory clusters
    uint64_t held = 0;            // clusters not kept whose content is held for the scan
    uint64_t proposalsTried = 0;  // successor candidates looked at while linking
    uint64_t nameLinks = 0;       // links from a long name across the boundary
    uint64_t allocationLinks = 0;
    uint64_t parentLinks = 0;     // links from a subdirectory's ".."
  };

  // No readable end known: every cluster the boot sector declares is tried.
  static constexpr uint64_t kWholeVolume = UINT64_MAX;

  // usedMap, when given, is the scan's map of the clusters in use (else the search makes
  // its own); it must outlive Search. Clusters that do not lie wholly inside the first
  // readableSectors sectors are not read: an image cut short costs the search what it
  // holds, not what its boot sector declares.
  LostDirectoryClusters(const ClusterMap& clusters, SectorReader read, const UsedClusters* usedMap = nullptr,
                        uint64_t readableSectors = kWholeVolume);

  // Reads the free clusters and links the continuations. Call once. progress, when given,
  // gets a range and a position that moves with the free clusters read.
  void Search(ScanProgress* progress = nullptr);

  // The not yet taken chain from c on (c first), each cluster then taken; at most
  // maxClusters of it. Empty when c is not a kept cluster or is taken already.
  std::vector<uint32_t> TakeChain(uint32_t c, uint64_t maxClusters) { return chains_.TakeChain(c, maxClusters); }
  // True when c is a kept cluster.
  bool IsKept(uint32_t c) const { return chains_.IsKept(c); }
  // True when c is a kept cluster that a chain has taken.
  bool IsTaken(uint32_t c) const { return chains_.IsTaken(c); }
  // The content of a kept cluster (empty otherwise).
  std::span<const uint8_t> Content(uint32_t c) const { return chains_.Content(c); }
  // The content of a free cluster the search read and kept or held (empty otherwise): a
  // deleted directory that starts there needs no read of its own.
  std::span<const uint8_t> ReadContent(uint32_t c) const;
  // The first cluster of the untaken chains, in the order lost folders are made from them:
  // clusters that continue a directory first, then directories' first clusters, each in
  // cluster order.
  std::vector<uint32_t> UntakenChainHeads() const { return chains_.UntakenChainHeads(); }
  // The kept cluster that follows c in its chain, or 0.
  uint32_t Successor(uint32_t c) const { return chains_.Successor(c); }

  const Work& Done() const { return work_; }

  // True when the cluster's bytes are a run of plausible directory slots (exposed for the
  // tests of what is and is not taken).
  // c is the cluster the bytes were read from ("." must name it).
  bool LooksLikeDirectory(uint32_t c, std::span<const uint8_t> cluster) const;

 private:
  using Subdirectories = std::vector<LostClusterChains::Subdirectory>;

  // Reads the free clusters below end block by block in cluster order and keeps what passes.
  void ReadFreeSpace(uint32_t end, Subdirectories& subdirectories);
  // The first cluster that does not lie wholly inside the readable sectors.
  uint32_t ReadableEnd() const;
  // False when some of the block could not be read.
  bool ReadRun(uint32_t first, uint32_t count, std::span<uint8_t> buffer, Subdirectories& subdirectories);
  // Looks at the free clusters of a block that was read whole.
  void LookAt(uint32_t first, uint32_t count, std::span<const uint8_t> bytes, Subdirectories& subdirectories);
  // Holds a cluster that did not pass when a deleted directory may begin with it.
  void HoldIfWanted(uint32_t c, std::span<const uint8_t> cluster);
  // Subdirectories that a cluster names and the search has not reached yet.
  void WantSubdirectories(uint32_t c, const std::vector<uint32_t>& starts);
  void ShowProgress();
  // Clusters in use from from up to to (not included).
  uint32_t UsedIn(uint32_t from, uint32_t to) const;

  const ClusterMap& clusters_;
  SectorReader read_;
  const UsedClusters* usedMap_;
  uint64_t readableSectors_;
  DirectoryClusterCheck check_;
  const UsedClusters* inUse_ = nullptr;  // while Search runs
  LostClusterChains chains_;     // the kept clusters, in cluster order
  std::vector<uint32_t> held_;  // held clusters, in cluster order
  std::vector<uint8_t> heldStore_;
  // First clusters of subdirectories named by clusters read, ahead of the search.
  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<>> wanted_;
  ScanProgress* progress_ = nullptr;
  uint64_t freeClusters_ = 0;
  int shownPosition_ = -1;
  Work work_;
};
