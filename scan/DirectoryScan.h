#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "format/ChainLengths.h"
#include "format/ClusterMap.h"
#include "format/SectorReader.h"
#include "format/UsedClusters.h"
#include "scan/DeletedEntry.h"
#include "scan/DirectoryWalk.h"
#include "scan/DirectoryWalkPool.h"
#include "scan/LostDirectoryClusters.h"
#include "scan/LostSearchCounts.h"
#include "scan/NotListedCounts.h"
#include "scan/ScanHost.h"
#include "scan/ScanTree.h"

struct ScanOptions {
  bool findLongNames = true;
  bool searchLostClusters = false;  // also look for deleted directories' unlinked clusters
  bool showProgress = false;  // the scanner was asked for a progress display
  bool concurrentReads = false;  // the reader may be called from several threads at once
  // Sectors of the volume that can be read (LostDirectoryClusters::kWholeVolume: not
  // known); the search for lost clusters stops there.
  uint64_t readableSectors = LostDirectoryClusters::kWholeVolume;
  // Threads the scan may take, its own included: with more than 1, and a reader that
  // allows it, threads - 1 walk directories ahead of it. 1: everything on this thread.
  unsigned threads = 1;
  ScanHost* host = nullptr;   // makes the progress display; may be null
};

// The recursive search for deleted entries, shared by the FAT12/16 and FAT32 scanners.
// Directories are walked in memory; found records are kept as a tree of nodes whose
// children are contiguous (a ScanTree), laid out in pre-order once at the end, so the scan
// costs no block moves of the record array however many records it finds. The scan takes
// the directories in pre-order, one walk each (DirectoryWalk); with walk threads, the
// walks are made ahead on them and the scan keeps each one that still holds when it comes
// to it, so the result is always the one a scan on its own would give.
class DirectoryScan {
 public:
  DirectoryScan(const ClusterMap& clusters, const RootDirectory& root, SectorReader read,
                ScanOptions options, DeletedEntry& templateRecord);

  // Scans the tree below the drive record and returns what it found: laid out, the drive
  // record, the directory tree in pre-order without the records that were found empty, and
  // "last D" when the root could be read. dirCount gets the number of root-level
  // directories and progress the display, when one was shown.
  ScanTree Run(const DeletedEntry& drive, uint32_t& dirCount, std::unique_ptr<ScanProgress>& progress);
  const NotListedCounts& NotListed() const { return notListed_; }
  const LostSearchCounts& LostSearch() const { return lostSearch_; }

 private:
  using Found = ScanTree::Found;
  using Node = ScanTree::Node;

  void ScanDirectory(uint32_t index, int32_t depth);
  // Scans the child directory of parent and judges it: parent holds deleted entries when
  // it does, else it is found empty.
  void ScanDescendInto(Node& parent, uint32_t child, int32_t depth);
  // The walk of the directory at index, as the scan stands now: the one made ahead when
  // nothing it claims was taken meanwhile, else one made here.
  DirectoryWalkPool::Walked WalkOf(uint32_t index, const DirectoryWalk::Directory& directory);
  bool MadeAheadStillHolds(const DirectoryWalk::Result& result) const;
  // What the scan keeps of a walk: its claims, its charge and its counts.
  void Keep(const DirectoryWalk::Result& result);
  // The template fields a directory's load sets, and the directory to walk.
  DirectoryWalk::Directory PrepareDirectory(uint32_t index, int32_t depth);
  // Folders of ours under the drive for the lost clusters no directory took.
  void AddLostFolders();
  // A node of its own for record, named name; returns its number.
  uint32_t AddRecord(Found record, std::string_view name);
  int ClaimCluster(uint32_t c);
  void StartProgress(uint32_t directories);
  void MarkHoldsDeleted(Node& directory);

  const ClusterMap& clusters_;
  ChainLengths chainLengths_;
  RootDirectory root_;
  SectorReader read_;
  ScanOptions options_;
  DeletedEntry& templateRecord_;
  DirectoryWalk::Volume volume_;
  DirectoryWalk inStep_;  // walks directories in step with the scan
  ScanTreeNodes nodes_;
  ScanTree::PreOrder preOrder_;  // the records' nodes in pre-order, those found empty left out
  std::vector<bool> visitedMap_;  // a bit a cluster: the first clusters of directories taken
  std::optional<UsedClusters> usedClusters_;  // for the condition test
  // Clusters all directories may still load. A consistent volume gives each directory
  // cluster to one directory, so the clusters of the volume are enough; a crafted one
  // whose directories share their chains cannot make the scan read them again and again.
  uint64_t clusterBudget_ = 0;
  bool rootLoaded_ = false;
  DeletedEntry lastDirectory_{};
  uint32_t dirCount_ = 0;
  NotListedCounts notListed_;
  LostSearchCounts lostSearch_;
  std::unique_ptr<ScanProgress> progress_;
  std::unique_ptr<LostDirectoryClusters> lost_;  // only while a search for them runs
  std::vector<uint32_t> lostFolders_;             // nodes laid out after the root's children
  DeletedEntry rootTemplate_{};                   // the template as the root's load left it
  // While walks are made ahead: the pool, and the task of each directory node queued.
  std::unique_ptr<DirectoryWalkPool> pool_;
  std::unordered_map<uint32_t, DirectoryWalkPool::TaskHandle> taskOf_;
};
