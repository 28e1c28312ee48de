#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "scan/DirectoryClusterCheck.h"

// The directory clusters found in free space, kept in cluster order with their contents,
// and the chains they are linked into. A deleted directory's chain is gone from the FAT,
// so a cluster is put behind another only on evidence: a long name that runs on across
// the boundary, the allocation order (a growing directory takes the next free cluster
// after the data written before), and the ".." of its subdirectories. The chains are kept
// as disjoint sets (union-find), so that no link can close a loop.
class LostClusterChains {
 public:
  // Linking done, for the bounds it keeps.
  struct LinkWork {
    uint64_t proposalsTried = 0;  // successor candidates looked at
    uint64_t nameLinks = 0;       // links from a long name across the boundary
    uint64_t allocationLinks = 0;
    uint64_t parentLinks = 0;     // links from a subdirectory's ".."
  };
  // A subdirectory's first cluster, and the index of the kept cluster that names it.
  using Subdirectory = std::pair<uint32_t, int32_t>;

  explicit LostClusterChains(uint32_t bytesPerCluster);

  void Clear();
  // Keeps cluster c (above every cluster kept so far) with its bytes and what they tell;
  // returns its index.
  int32_t Add(uint32_t c, std::span<const uint8_t> bytes, const DirectoryClusterReading& reading);
  // Gives back the room kept for contents not added.
  void ShrinkToFit();
  // Links the kept clusters: the evidence of subdirectories' "..", then by names, by
  // allocation order and by parents. Call once, after the last Add.
  void LinkAll(const std::vector<Subdirectory>& subdirectories);

  // The not yet taken chain from c on (c first), each cluster then taken; at most
  // maxClusters of it. Empty when c is not a kept cluster or is taken already.
  std::vector<uint32_t> TakeChain(uint32_t c, uint64_t maxClusters);
  bool IsKept(uint32_t c) const;
  bool IsTaken(uint32_t c) const;
  // The content of a kept cluster (empty otherwise).
  std::span<const uint8_t> Content(uint32_t c) const;
  // The first cluster of the untaken chains: clusters that continue a directory first,
  // then directories' first clusters, each in cluster order.
  std::vector<uint32_t> UntakenChainHeads() const;
  // The kept cluster that follows c in its chain, or 0.
  uint32_t Successor(uint32_t c) const;
  size_t Size() const { return kept_.size(); }

  const LinkWork& Done() const { return work_; }

 private:
  static constexpr int32_t kNone = -1;

  struct Kept {
    uint32_t cluster = 0;
    uint32_t allocationEnd = 0;   // first cluster after the data of the last entry
    uint32_t parentEvidence = 0;  // the ".." of its subdirectories agree on this, else 0
    uint32_t dotDot = 0;          // first clusters: the ".." entry's cluster
    int32_t next = kNone;
    int32_t previous = kNone;
    int32_t set = kNone;          // union-find parent, so no link can close a loop
    int32_t tail = kNone;         // valid at a set's representative
    int32_t head = kNone;         // valid at a set's representative
    uint8_t trailingChecksum = 0;
    uint8_t leadingChecksum = 0;
    bool isFirstCluster = false;  // starts with "." and ".."
    bool full = false;            // no end-of-directory slot
    bool hasTrailingName = false; // ends in long-name slots without their short entry
    bool hasLeadingChecksum = false;
    bool leadingDeletedShort = false;  // slot 0 a deleted short entry
    bool leadingNameContinues = false; // slot 0 a live long-name slot that does not start a name
    bool taken = false;
  };

  void TakeParentEvidence(const std::vector<Subdirectory>& subdirectories);
  void LinkByNames();
  void LinkByAllocation();
  void LinkByParents();
  // The first kept cluster from the allocation end of p on that may follow p, among the
  // next few kept clusters; kNone when there is none.
  int32_t FirstFitAfter(int32_t p);
  // True when the name at the end of p may run on into x (or neither holds a split name).
  bool NamesAgree(int32_t p, int32_t x) const;
  // True when x's subdirectories do not name another directory than p's chain starts.
  bool ParentsAgree(int32_t p, int32_t x);
  bool Link(int32_t p, int32_t x);
  int32_t Find(int32_t k);
  int32_t IndexOf(uint32_t c) const;
  // The first kept index whose cluster is c or above.
  int32_t LowerBound(uint32_t c) const;

  size_t bytesPerCluster_;
  std::vector<Kept> kept_;      // in cluster order
  std::vector<uint8_t> store_;  // their contents, one cluster after another
  LinkWork work_;
};
