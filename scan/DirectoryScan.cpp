#include "scan/DirectoryScan.h"

#include "scan/SharedClusters.h"

#include <algorithm>
#include <string>
#include <utility>

namespace {
constexpr const char* kStatusText = "Searching deleted files...";
constexpr const char* kLastDirectoryName = "last D";
constexpr const char* kLostFolderPrefix = "Lost directory cluster ";
constexpr size_t kLostFolderDigits = 4;

// The cluster number with at least four digits, so the folders sort by cluster.
std::string LostFolderNumber(uint32_t cluster) {
  std::string digits = std::to_string(cluster);
  if (digits.size() < kLostFolderDigits) digits.insert(0, kLostFolderDigits - digits.size(), '0');
  return digits;
}
}  // namespace

DirectoryScan::DirectoryScan(const ClusterMap& clusters, const RootDirectory& root, SectorReader read,
                             ScanOptions options, DeletedEntry& templateRecord)
    : clusters_(clusters),
      chainLengths_(clusters),
      root_(root),
      read_(std::move(read)),
      options_(options),
      templateRecord_(templateRecord),
      volume_{clusters_, root_, read_, nullptr, options_.findLongNames, templateRecord.condition, templateRecord.fileSize},
      inStep_(volume_, chainLengths_) {}

ScanTree DirectoryScan::Run(const DeletedEntry& drive, uint32_t& dirCount,
                            std::unique_ptr<ScanProgress>& progress) {
  visitedMap_.assign(clusters_.Geometry().clusterLimit, false);
  usedClusters_.emplace(clusters_);
  volume_.usedClusters = &*usedClusters_;
  volume_.templateCondition = templateRecord_.condition;
  volume_.templateFileSize = templateRecord_.fileSize;
  clusterBudget_ = clusters_.Geometry().clusterLimit;
  nodes_ = {};
  preOrder_ = {};
  Found driveNode;
  driveNode.kind = drive.kind;
  driveNode.holdsDeleted = drive.holdsDeleted;
  AddRecord(std::move(driveNode), {});
  lostFolders_.clear();
  if (options_.searchLostClusters) {
    // The search reads the volume's free space: its own display, so a long one is seen to move.
    if (options_.showProgress && options_.host != nullptr) progress_ = options_.host->CreateScanProgress();
    if (progress_) progress_->SetStatusText(SCAN_STATUS_LOST_CLUSTERS);
    lost_ = std::make_unique<LostDirectoryClusters>(clusters_, read_, &*usedClusters_, options_.readableSectors);
    lost_->Search(progress_.get());
    lostSearch_ = LostSearchCounts{true, lost_->Done().clustersRead, lost_->Done().clustersPastEnd};
  }
  ScanDirectory(0, 0);
  pool_.reset();
  taskOf_ = {};
  if (lost_) AddLostFolders();
  lost_.reset();
  visitedMap_ = {};
  dirCount = dirCount_;
  progress = std::move(progress_);
  preOrder_.ShrinkToFit();
  ScanTree tree(std::exchange(nodes_, {}), std::exchange(lostFolders_, {}), std::exchange(preOrder_, {}), drive,
                templateRecord_, lastDirectory_, rootLoaded_);
  JudgeSharedClusters(tree, clusters_.Geometry(), *usedClusters_);
  volume_.usedClusters = nullptr;
  usedClusters_.reset();
  return tree;
}

void DirectoryScan::ScanDirectory(uint32_t index, int32_t depth) {
  if (depth > SCAN_MAX_DEPTH) return;
  // A stopped scan walks nothing more; the directories it leaves read as empty ones.
  if (options_.host != nullptr && options_.host->StopRequested()) return;
  const DirectoryWalk::Directory toWalk = PrepareDirectory(index, depth);
  DirectoryWalkPool::Walked walked = WalkOf(index, toWalk);
  DirectoryWalk::Result& walk = walked.result;
  if (!walk.loaded) {
    ++notListed_.unreadableDirectories;
    return;
  }
  if (index == 0) {
    rootLoaded_ = true;
    rootTemplate_ = templateRecord_;
    // The walks below the root are made ahead when the reader allows it; the search for
    // lost clusters hands out its chains in the order the scan meets them, so not with it.
    if (walk.found && options_.threads > 1 && options_.concurrentReads && !lost_) {
      pool_ = std::make_unique<DirectoryWalkPool>(volume_, clusterBudget_, options_.threads - 1);
      walked.childTasks = pool_->QueueChildren(walk, {}, depth);
    }
  }

  // The walk's records go into the tree as they are; of them the scan looks at its
  // directories only.
  const std::vector<uint32_t> directories = std::move(walk.directoryChildren);
  const bool holdsFiles = walk.holdsFiles;
  const bool found = walk.found;
  const auto childCount = static_cast<uint32_t>(walk.children.size());
  const uint32_t firstChild = nodes_.AddBlock(std::move(walk.children), std::move(walk.names));
  for (size_t k = 0; k < walked.childTasks.size(); ++k) {
    if (walked.childTasks[k]) taskOf_.emplace(firstChild + directories[k], std::move(walked.childTasks[k]));
  }
  walked = {};
  Node& directory = nodes_[index];
  directory.firstChild = firstChild;
  directory.childCount = childCount;

  if (depth == 0) {
    // "last D" is made from the template as it stands after the root's walk.
    lastDirectory_ = templateRecord_;
    lastDirectory_.depth = DEPTH_LAST_DIRECTORY;
    SetEntryName(lastDirectory_, kLastDirectoryName);
    StartProgress(static_cast<uint32_t>(directories.size()));
  }
  if (!found) return;

  // A directory holds deleted entries when it holds a file, or a subdirectory that does.
  if (holdsFiles) MarkHoldsDeleted(directory);
  size_t nextDirectory = 0;
  for (uint32_t k = 0; k < childCount; ++k) {
    const uint32_t childIndex = firstChild + k;
    if (nextDirectory == directories.size() || directories[nextDirectory] != k) {
      preOrder_.Push(childIndex, depth + 1);
      continue;
    }
    ++nextDirectory;
    if (depth == 0 && progress_) progress_->StepIt();
    ScanDescendInto(directory, childIndex, depth + 1);
  }
}

void DirectoryScan::ScanDescendInto(Node& parent, uint32_t child, int32_t depth) {
  // A directory found empty goes with its subtree, which then holds only empty
  // directories: the records from it on are taken back.
  const size_t recordsBefore = preOrder_.Size();
  preOrder_.Push(child, depth);
  ScanDirectory(child, depth);
  Found& record = nodes_[child].record;
  if (record.holdsDeleted == 1) {
    MarkHoldsDeleted(parent);
  } else {
    record.isEmpty = 1;
    preOrder_.Truncate(recordsBefore);
  }
}

DirectoryWalk::Directory DirectoryScan::PrepareDirectory(uint32_t index, int32_t depth) {
  const Found& record = nodes_[index].record;
  const bool inDeletedDir = record.kind == ENTRY_DELETED_DIR;
  templateRecord_.inDeletedDir = inDeletedDir ? 1 : 0;
  DirectoryWalk::Directory directory;
  directory.isRoot = index == 0;
  directory.inDeletedDir = inDeletedDir;
  directory.depth = depth;
  if (index == 0) {
    templateRecord_.inFixedRoot = 1;
    if (!root_.isFixedArea) {
      templateRecord_.dirStartSector = root_.startSector;
      templateRecord_.dirStartCluster = root_.startCluster;
    }
  } else {
    directory.startCluster = record.startCluster;
    directory.startSector = record.startSector;
    templateRecord_.inFixedRoot = 0;
    templateRecord_.dirStartSector = record.startSector;
    templateRecord_.dirStartCluster = record.startCluster;
  }
  directory.inFixedRoot = templateRecord_.inFixedRoot;
  directory.dirStartSector = templateRecord_.dirStartSector;
  directory.dirStartCluster = templateRecord_.dirStartCluster;
  return directory;
}

DirectoryWalkPool::Walked DirectoryScan::WalkOf(uint32_t index, const DirectoryWalk::Directory& directory) {
  if (pool_) {
    if (const auto task = taskOf_.find(index); task != taskOf_.end()) {
      DirectoryWalkPool::Walked walked = pool_->Take(task->second);
      taskOf_.erase(task);
      if (walked.result.failure) std::rethrow_exception(walked.result.failure);
      if (MadeAheadStillHolds(walked.result)) {
        Keep(walked.result);
        return walked;
      }
      // Something the walk claimed was taken meanwhile, or the budget ran short: from here
      // on the scan walks each directory itself, in step.
      pool_.reset();
      taskOf_.clear();
    }
  }
  DirectoryWalkPool::Walked walked;
  walked.result = inStep_.Walk(directory, DirectoryWalk::Taken{&visitedMap_, clusterBudget_, lost_.get()});
  Keep(walked.result);
  return walked;
}

bool DirectoryScan::MadeAheadStillHolds(const DirectoryWalk::Result& result) const {
  if (result.clustersCharged > clusterBudget_) return false;
  return std::none_of(result.claims.begin(), result.claims.end(), [this](uint32_t c) { return visitedMap_[c]; });
}

void DirectoryScan::Keep(const DirectoryWalk::Result& result) {
  for (const uint32_t c : result.claims) visitedMap_[c] = true;
  clusterBudget_ -= result.clustersCharged;
  notListed_.startClusterInUse += result.notListed.startClusterInUse;
  notListed_.judgedGarbage += result.notListed.judgedGarbage;
}

void DirectoryScan::MarkHoldsDeleted(Node& directory) {
  directory.record.holdsDeleted = 1;
  if (directory.record.kind != ENTRY_DELETED_DIR) directory.record.kind = ENTRY_DIRECTORY;
}

void DirectoryScan::AddLostFolders() {
  if (!rootLoaded_) {
    // No walk follows the search: its display goes, as none is shown without it.
    progress_.reset();
    return;
  }
  for (const uint32_t head : lost_->UntakenChainHeads()) {
    // A folder walked before may have taken it as a subdirectory or continuation.
    if (lost_->IsTaken(head) || ClaimCluster(head) != 1) continue;
    Found record;
    record.kind = ENTRY_DELETED_DIR;
    record.depth = 1;
    record.attributes = ATTR_DIRECTORY;
    record.startCluster = head;
    record.startSector = clusters_.FirstSectorOfCluster(head);
    record.condition = rootTemplate_.condition;
    record.fileSize = TEMPLATE_FILE_SIZE;
    // Placed as an entry of the root would be.
    record.inFixedRoot = rootTemplate_.inFixedRoot;
    record.dirStartSector = rootTemplate_.dirStartSector;
    record.dirStartCluster = rootTemplate_.dirStartCluster;
    record.inDeletedDir = rootTemplate_.inDeletedDir;
    const uint32_t index = AddRecord(std::move(record), std::string(kLostFolderPrefix) + LostFolderNumber(head));
    lostFolders_.push_back(index);
    ScanDescendInto(nodes_[0], index, 1);
  }
}

uint32_t DirectoryScan::AddRecord(Found record, std::string_view name) {
  RecordNames names;
  record.name = names.Add(name);
  std::vector<Node> block;
  block.push_back(Node{std::move(record), 0, 0});
  return nodes_.AddBlock(std::move(block), std::move(names));
}

int DirectoryScan::ClaimCluster(uint32_t c) {
  c = clusters_.Operations().Cluster(c);
  if (c >= visitedMap_.size() || visitedMap_[c]) return 0;
  visitedMap_[c] = true;
  return 1;
}

void DirectoryScan::StartProgress(uint32_t directories) {
  dirCount_ = directories;
  if (!options_.showProgress || dirCount_ <= 1 || options_.host == nullptr) {
    // The search's display, if it had one, goes: the walk shows none here.
    progress_.reset();
    return;
  }
  // The search's display goes on for the walk.
  if (!progress_) progress_ = options_.host->CreateScanProgress();
  if (!progress_) return;
  progress_->SetRange(0, static_cast<uint16_t>(dirCount_));
  progress_->SetStep(1);
  progress_->SetPos(0);
  progress_->SetStatusText(kStatusText);
}
