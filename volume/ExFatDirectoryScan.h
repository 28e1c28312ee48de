#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/ExFatEntrySet.h"
#include "format/ExFatFileClusters.h"
#include "scan/DeletedEntry.h"
#include "scan/ScanTreeNodes.h"

class CExFatVolume;

// The search for deleted files on an exFAT volume: every directory from the root down,
// read whole across its clusters, its entry sets taken one by one. Deleted sets that hold
// together are listed at their place in the tree; deleted directories are followed into
// their clusters while those are free. The rules of the FAT scans hold: each directory's
// first cluster is taken once, the depth is bounded, the directories read together take
// no more clusters than the volume has, and what is seen but not listed is counted. What
// is found is kept as a scan tree (each directory's entries one block of small nodes), so
// that the records are laid out once, or handed out one at a time for output.
class ExFatDirectoryScan {
 public:
  explicit ExFatDirectoryScan(CExFatVolume& volume);

  // Scans and leaves the scanner's records: "drive", the tree in pre-order, "last D" when
  // the root could be read, "scan2 d" (or the tree kept for output, as on FAT);
  // recordCount, dirCount and notListed set.
  void Run();

 private:
  using Node = ScanTreeNodes::Node;
  struct Directory {
    std::vector<ExFatClusterRun> runs;
    uint64_t bytes = 0;  // what its clusters hold, as far as its entry gives it
    uint32_t firstCluster = 0;
    bool deleted = false;  // a deleted directory, or one inside a deleted directory
    bool root = false;
  };
  // A directory of the block being gathered, to be scanned once the block is in the tree.
  struct Pending {
    uint32_t child = 0;  // index in the block
    Directory directory;
  };

  // Scans dir, whose node is node, at depth: true when anything was listed in or below it.
  bool ScanDirectory(const Directory& dir, uint32_t node, int32_t depth);
  // Takes one set that holds together into children; true when it listed a file.
  bool TakeSet(const Directory& dir, const ExFatEntrySet& set, int32_t depth, std::vector<Node>& children,
               RecordNames& names, std::vector<Pending>& pending);
  // A directory's node, when its first cluster is not taken yet; pending gets its content.
  void TakeDirectory(const Directory& dir, const ExFatEntrySet& set, int32_t depth, bool deleted,
                     std::vector<Node>& children, RecordNames& names, std::vector<Pending>& pending);
  bool ReadDirectory(const Directory& dir, std::vector<uint8_t>& bytes);
  // Condition of a deleted file whose first cluster is free: 0 when all its clusters are.
  uint8_t ConditionOf(const ExFatEntrySet& set) const;
  Node NodeOf(const Directory& dir, const ExFatEntrySet& set, int32_t depth, int32_t kind, RecordNames& names);

  CExFatVolume& volume_;
  ScanTreeNodes nodes_;
  std::vector<bool> visited_;  // a bit a cluster: first clusters of directories taken
  uint64_t clusterBudget_ = 0;
  std::string nameText_;
};
