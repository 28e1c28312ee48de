#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "format/ExFatEntrySet.h"
#include "format/ExFatFileClusters.h"
#include "scan/DeletedEntry.h"

class CExFatVolume;

// The search for deleted files on an exFAT volume: every directory from the root down,
// read whole across its clusters, its entry sets taken one by one. Deleted sets that hold
// together are listed at their place in the tree; deleted directories are followed into
// their clusters while those are free. The rules of the FAT scans hold: each directory's
// first cluster is taken once, the depth is bounded, the directories read together take
// no more clusters than the volume has, and what is seen but not listed is counted.
class ExFatDirectoryScan {
 public:
  explicit ExFatDirectoryScan(CExFatVolume& volume);

  // Scans and lays out the scanner's records: "drive", the tree in pre-order, "last D"
  // when the root could be read, "scan2 d"; recordCount, dirCount and notListed set.
  void Run();

 private:
  struct Directory {
    std::vector<ExFatClusterRun> runs;
    uint64_t bytes = 0;  // what its clusters hold, as far as its entry gives it
    uint32_t firstCluster = 0;
    bool deleted = false;  // a deleted directory, or one inside a deleted directory
    bool root = false;
  };

  // Scans dir's entries at depth: true when anything was listed in or below it.
  bool ScanDirectory(const Directory& dir, int32_t depth);
  // Takes one set that holds together; true when it listed something.
  bool TakeSet(const Directory& dir, const ExFatEntrySet& set, int32_t depth);
  // A directory record and, when its first cluster is not taken yet, its content.
  bool TakeDirectory(const Directory& dir, const ExFatEntrySet& set, int32_t depth, bool deleted);
  bool ReadDirectory(const Directory& dir, std::vector<uint8_t>& bytes);
  // Condition of a deleted file whose first cluster is free: 0 when all its clusters are.
  uint8_t ConditionOf(const ExFatEntrySet& set) const;
  DeletedEntry RecordOf(const Directory& dir, const ExFatEntrySet& set, int32_t depth, int32_t kind);
  void LayOut(bool rootLoaded);

  CExFatVolume& volume_;
  std::vector<DeletedEntry> records_;  // the tree in pre-order, below the drive record
  std::vector<bool> visited_;          // a bit a cluster: first clusters of directories taken
  uint64_t clusterBudget_ = 0;
  std::string nameText_;
};
