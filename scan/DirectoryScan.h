#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "format/ChainLengths.h"
#include "format/ClusterMap.h"
#include "format/SectorReader.h"
#include "format/UsedClusters.h"
#include "scan/DeletedEntry.h"
#include "scan/LostDirectoryClusters.h"
#include "scan/NotListedCounts.h"
#include "scan/ScanHost.h"
#include "scan/ScanTree.h"

// Where the root directory lives: the fixed area of FAT12/16, or a cluster chain (FAT32).
struct RootDirectory {
  bool isFixedArea = true;
  uint32_t startSector = 0;   // fixed area: first sector; chain: first sector of startCluster
  uint16_t sectorCount = 0;   // fixed area only
  uint32_t startCluster = 0;  // chain only
};

struct ScanOptions {
  bool findLongNames = true;
  bool searchLostClusters = false;  // also look for deleted directories' unlinked clusters
  bool showProgress = false;  // the scanner was asked for a progress display
  bool concurrentReads = false;  // the reader may be called from two threads at once
  ScanHost* host = nullptr;   // makes the progress display; may be null
};

// Directories nested deeper than this contribute nothing: a crafted volume cannot
// exhaust the stack. Real paths (at most 260 characters) stay far below it.
constexpr int32_t SCAN_MAX_DEPTH = 1024;

// The recursive search for deleted entries, shared by the FAT12/16 and FAT32 scanners.
// Directories are walked in memory; found records are kept as a tree of nodes whose
// children are contiguous (a ScanTree), laid out in pre-order once at the end, so the scan
// costs no block moves of the record array however many records it finds.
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

 private:
  using Found = ScanTree::Found;
  using Node = ScanTree::Node;

  void ScanDirectory(uint32_t index, int32_t depth);
  bool LoadDirectory(uint32_t index, bool inDeletedDir, std::vector<uint8_t>& buffer);
  bool LoadRootArea(std::vector<uint8_t>& buffer);
  bool LoadChain(uint32_t startCluster, uint32_t startSector, bool checkPlausibility,
                 bool inDeletedDir, std::vector<uint8_t>& buffer);
  // A deleted directory whose first cluster the lost-cluster search kept: that cluster
  // and its continuations, from what the search read.
  bool LoadLostChain(uint32_t startCluster, std::vector<uint8_t>& buffer);
  // Folders of ours under the drive for the lost clusters no directory took.
  void AddLostFolders();
  bool ClusterPlausible(std::span<const uint8_t> cluster, bool inDeletedDir, int& faults) const;
  // False when the walk must stop: the directory turned out to be garbage.
  bool WalkSlots(uint32_t index, int32_t depth, std::span<const uint8_t> buffer);
  void AddRecord(Found record);
  Found NewRecord(std::span<const uint8_t> entry, int32_t kind, int32_t depth, std::string_view name);
  // A deleted entry's name: its long name when one is found and wanted, else the short
  // name with the first character restored (or "#").
  std::string DeletedEntryName(std::span<const uint8_t> buffer, size_t offset) const;
  void AddDeletedFile(std::span<const uint8_t> entry, int32_t depth, std::string name);
  int ClaimCluster(uint32_t c);
  void StartProgress(uint32_t directories);
  void MarkHoldsDeleted(Node& directory);

  const ClusterMap& clusters_;
  ChainLengths chainLengths_;
  RootDirectory root_;
  SectorReader read_;
  ScanOptions options_;
  DeletedEntry& templateRecord_;
  std::deque<Node> nodes_;
  RecordNames names_;  // the names of nodes_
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
  std::unique_ptr<ScanProgress> progress_;
  std::unique_ptr<LostDirectoryClusters> lost_;  // only while a search for them runs
  std::vector<uint32_t> lostFolders_;             // nodes laid out after the root's children
  DeletedEntry rootTemplate_{};                   // the template as the root's load left it
};
