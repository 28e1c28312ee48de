#pragma once

#include <cstdint>
#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "format/ChainLengths.h"
#include "format/ClusterMap.h"
#include "format/SectorReader.h"
#include "format/UsedClusters.h"
#include "scan/DeletedEntry.h"
#include "scan/LostDirectoryClusters.h"
#include "scan/NotListedCounts.h"
#include "scan/RecordNames.h"
#include "scan/ScanTree.h"

// Where the root directory lives: the fixed area of FAT12/16, or a cluster chain (FAT32).
struct RootDirectory {
  bool isFixedArea = true;
  uint32_t startSector = 0;   // fixed area: first sector; chain: first sector of startCluster
  uint16_t sectorCount = 0;   // fixed area only
  uint32_t startCluster = 0;  // chain only
};

// Directories nested deeper than this contribute nothing: a crafted volume cannot
// exhaust the stack. Real paths (at most 260 characters) stay far below it.
constexpr int32_t SCAN_MAX_DEPTH = 1024;

// One directory of a scan read and its slots judged: the records it yields as the scan's
// children of that directory. A walk changes nothing the scan shares. The clusters it
// claims (first clusters of directories, a bit each in the scan's visited map) and the
// clusters it charges to the scan's budget are handed back for the scan to take, so a walk
// can run on another thread ahead of the scan, as if none of its claims had been taken
// before; the scan keeps its result only when that turns out true.
class DirectoryWalk {
 public:
  // What stays the same for every walk of one scan.
  struct Volume {
    const ClusterMap& clusters;
    const RootDirectory& root;
    const SectorReader& read;
    const UsedClusters* usedClusters;  // for the condition test; may be null
    bool findLongNames = true;
    // What every record takes from the scan's template before its own values.
    uint8_t templateCondition = 0;
    uint32_t templateFileSize = 0;
  };
  // The directory to walk, from its node's record, and the template fields the scan sets
  // for it, which its records copy.
  struct Directory {
    bool isRoot = false;
    uint32_t startCluster = 0;
    uint32_t startSector = 0;
    bool inDeletedDir = false;
    int32_t depth = 0;
    int32_t inFixedRoot = 0;
    uint32_t dirStartSector = 0;
    uint32_t dirStartCluster = 0;
  };
  // What the scan has taken so far, as the walk sees it.
  struct Taken {
    const std::vector<bool>* visitedMap = nullptr;  // null: walking ahead, nothing counts as taken
    uint64_t clusterBudget = 0;
    LostDirectoryClusters* lost = nullptr;  // only for a walk in step with the scan
  };
  struct Result {
    bool loaded = false;  // false: the directory could not be read or held no directory
    bool found = false;   // the walk yielded records (false when it turned out garbage)
    std::vector<ScanTree::Node> children;
    RecordNames names;  // the children's names
    std::vector<uint32_t> directoryChildren;  // which children are directories, in order
    bool holdsFiles = false;                   // some child is not a directory
    // Clusters the walk claimed that the visited map it saw did not hold, in the order
    // claimed: the scan marks them, and a walk made ahead is kept only when none of them
    // was taken meanwhile.
    std::vector<uint32_t> claims;
    uint64_t clustersCharged = 0;  // taken from the cluster budget
    NotListedCounts notListed;     // startClusterInUse and judgedGarbage
    std::exception_ptr failure;    // set when the walk ran out of memory on another thread
  };

  // One walker walks one directory at a time; it keeps its buffers from walk to walk.
  DirectoryWalk(const Volume& volume, ChainLengths& chainLengths);

  Result Walk(const Directory& directory, const Taken& taken);

  // The directory a child record of a walk stands for, at depth.
  static Directory ChildDirectory(const ScanTree::Found& child, int32_t depth);

 private:
  using Found = ScanTree::Found;

  bool LoadRootArea(std::vector<uint8_t>& buffer);
  bool LoadChain(uint32_t startCluster, uint32_t startSector, bool checkPlausibility,
                 bool inDeletedDir, std::vector<uint8_t>& buffer);
  // A deleted directory whose first cluster the lost-cluster search kept: that cluster
  // and its continuations, from what the search read.
  bool LoadLostChain(uint32_t startCluster, std::vector<uint8_t>& buffer);
  bool ClusterPlausible(std::span<const uint8_t> cluster, bool inDeletedDir, int& faults) const;
  // What one slot gave the walk.
  enum class SlotOutcome { kSkipped, kListed, kGarbage };
  // The directory whose slots are walked, and what its slots add up to so far.
  struct SlotWalk {
    std::span<const uint8_t> buffer;
    bool inDeletedDir = false;
    int32_t depth = 0;
    double accumulatedClusters = 0;  // sizes of the live-looking files of a deleted directory
  };
  // False when the walk must stop: the directory turned out to be garbage.
  bool WalkSlots(bool inDeletedDir, int32_t depth, std::span<const uint8_t> buffer);
  // One slot that is not the end marker: the checks every entry passes, then by kind.
  SlotOutcome TakeSlot(SlotWalk& walk, size_t offset);
  // An entry marked deleted: a deleted directory or a deleted file.
  SlotOutcome TakeDeletedSlot(const SlotWalk& walk, size_t offset);
  // An entry not marked deleted: a live directory, or a live-looking file of a deleted one.
  SlotOutcome TakeLiveSlot(SlotWalk& walk, size_t offset);
  SlotOutcome TakeLiveDirectory(const SlotWalk& walk, size_t offset);
  SlotOutcome TakeUnmarkedFile(SlotWalk& walk, size_t offset);
  void AddRecord(Found record);
  Found NewRecord(std::span<const uint8_t> entry, int32_t kind, int32_t depth, std::string_view name);
  // A deleted entry's name: its long name when one is found and wanted, else the short
  // name with the first character restored (or "#").
  // name holds it; the view is of name.
  // letterLost tells whether the name is the short name with its first letter lost ("#").
  std::string_view DeletedEntryName(std::span<const uint8_t> buffer, size_t offset, std::string& name,
                                    bool& letterLost) const;
  // Gives the deleted short names whose first letter was lost the letter the directory's
  // other names agree on (FirstLetterInference), marked as inferred.
  void InferFirstLetters(std::span<const uint8_t> buffer);
  void AddDeletedFile(std::span<const uint8_t> entry, int32_t depth, std::string_view name);
  int ClaimCluster(uint32_t c);

  const Volume& volume_;
  const ClusterMap& clusters_;
  ChainLengths& chainLengths_;
  Taken taken_;
  const Directory* directory_ = nullptr;  // the one being walked
  std::unordered_set<uint32_t> claimed_;    // this walk's claims
  std::vector<uint8_t> buffer_;             // the directory read
  // The walk's records and names as they are found, and a name being made; kept from walk
  // to walk, so that a walk allocates its result once.
  std::vector<ScanTree::Node> children_;
  RecordNames names_;
  std::string name_;
  // The walk's records whose first letter is lost, with the offset of their entries.
  std::vector<std::pair<uint32_t, size_t>> lostLetters_;
  Result result_;
};
