#include "scan/DirectoryScan.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "format/LittleEndian.h"
#include "scan/EntryChecks.h"
#include "scan/LongName.h"
#include "scan/ShortName.h"

namespace {
// Slots still looked at after the end-of-directory marker: they can hold the remains of
// earlier entries.
constexpr size_t kSlotsAfterEndMarker = 9;
// The size a deleted directory is tested with as if it were a file.
constexpr uint32_t kDeletedDirectoryProbeSize = 42;
constexpr uint8_t kDot = 0x2E;
constexpr uint8_t kSpace = 0x20;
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

bool IsDotEntry(std::span<const uint8_t> entry) {
  return (entry[0] == kDot && entry[1] == kSpace) ||
         (entry[0] == kDot && entry[1] == kDot && entry[2] == kSpace);
}

bool IsDirectoryAttribute(uint8_t attributes) { return (attributes & ATTR_DIRECTORY) != 0; }
}  // namespace

DirectoryScan::DirectoryScan(const ClusterMap& clusters, const RootDirectory& root, SectorReader read,
                             ScanOptions options, DeletedEntry& templateRecord)
    : clusters_(clusters), chainLengths_(clusters), root_(root), read_(std::move(read)), options_(options),
      templateRecord_(templateRecord) {}

ScanTree DirectoryScan::Run(const DeletedEntry& drive, uint32_t& dirCount,
                            std::unique_ptr<ScanProgress>& progress) {
  visitedMap_.assign(clusters_.Geometry().clusterLimit, false);
  usedClusters_.emplace(clusters_);
  clusterBudget_ = clusters_.Geometry().clusterLimit;
  nodes_.clear();
  names_ = {};
  Found driveNode;
  driveNode.kind = drive.kind;
  driveNode.holdsDeleted = drive.holdsDeleted;
  nodes_.push_back(Node{std::move(driveNode), 0, 0});
  lostFolders_.clear();
  if (options_.searchLostClusters) {
    // The search reads the volume's free space: its own display, so a long one is seen to move.
    if (options_.showProgress && options_.host != nullptr) progress_ = options_.host->CreateScanProgress();
    if (progress_) progress_->SetStatusText(SCAN_STATUS_LOST_CLUSTERS);
    lost_ = std::make_unique<LostDirectoryClusters>(clusters_, read_, &*usedClusters_, options_.concurrentReads);
    lost_->Search(progress_.get());
  }
  ScanDirectory(0, 0);
  if (lost_) AddLostFolders();
  lost_.reset();
  visitedMap_ = {};
  usedClusters_.reset();
  dirCount = dirCount_;
  progress = std::move(progress_);
  return ScanTree(std::exchange(nodes_, {}), std::exchange(names_, {}), std::exchange(lostFolders_, {}), drive,
                  templateRecord_, lastDirectory_, rootLoaded_);
}

void DirectoryScan::ScanDirectory(uint32_t index, int32_t depth) {
  if (depth > SCAN_MAX_DEPTH) return;
  const bool inDeletedDir = nodes_[index].record.kind == ENTRY_DELETED_DIR;
  templateRecord_.inDeletedDir = inDeletedDir ? 1 : 0;

  std::vector<uint8_t> buffer;
  if (!LoadDirectory(index, inDeletedDir, buffer)) {
    ++notListed_.unreadableDirectories;
    return;
  }
  if (index == 0) {
    rootLoaded_ = true;
    rootTemplate_ = templateRecord_;
  }

  const auto firstChild = static_cast<uint32_t>(nodes_.size());
  const bool found = WalkSlots(index, depth, buffer);
  Node& directory = nodes_[index];
  directory.firstChild = firstChild;
  directory.childCount = static_cast<uint32_t>(nodes_.size()) - firstChild;

  if (depth == 0) {
    // "last D" is made from the template as it stands after the root's walk.
    lastDirectory_ = templateRecord_;
    lastDirectory_.depth = DEPTH_LAST_DIRECTORY;
    SetEntryName(lastDirectory_, kLastDirectoryName);
    uint32_t directories = 0;
    for (uint32_t k = 0; k < directory.childCount; ++k) {
      if (IsDirectoryAttribute(nodes_[firstChild + k].record.attributes)) ++directories;
    }
    StartProgress(directories);
  }
  buffer = {};
  if (!found) return;

  // Descend into each child directory; std::deque keeps node references valid while
  // the recursion appends.
  for (uint32_t k = 0; k < directory.childCount; ++k) {
    const uint32_t childIndex = firstChild + k;
    if (!IsDirectoryAttribute(nodes_[childIndex].record.attributes)) {
      MarkHoldsDeleted(directory);
      continue;
    }
    if (depth == 0 && progress_) progress_->StepIt();
    ScanDirectory(childIndex, depth + 1);
    Found& child = nodes_[childIndex].record;
    if (child.holdsDeleted == 1) {
      MarkHoldsDeleted(directory);
    } else {
      child.isEmpty = 1;
    }
  }
}

void DirectoryScan::MarkHoldsDeleted(Node& directory) {
  directory.record.holdsDeleted = 1;
  if (directory.record.kind != ENTRY_DELETED_DIR) directory.record.kind = ENTRY_DIRECTORY;
}

bool DirectoryScan::LoadDirectory(uint32_t index, bool inDeletedDir, std::vector<uint8_t>& buffer) {
  if (index == 0) {
    if (root_.isFixedArea) return LoadRootArea(buffer);
    templateRecord_.inFixedRoot = 1;
    templateRecord_.dirStartSector = root_.startSector;
    templateRecord_.dirStartCluster = root_.startCluster;
    return LoadChain(root_.startCluster, root_.startSector, false, inDeletedDir, buffer);
  }
  const Found& record = nodes_[index].record;
  templateRecord_.inFixedRoot = 0;
  templateRecord_.dirStartSector = record.startSector;
  templateRecord_.dirStartCluster = record.startCluster;
  return LoadChain(record.startCluster, record.startSector, true, inDeletedDir, buffer);
}

bool DirectoryScan::LoadRootArea(std::vector<uint8_t>& buffer) {
  const VolumeGeometry& geometry = clusters_.Geometry();
  buffer.assign(size_t{root_.sectorCount} * geometry.bytesPerSector, 0);
  templateRecord_.inFixedRoot = 1;
  return read_(root_.startSector, root_.sectorCount, buffer);
}

bool DirectoryScan::LoadChain(uint32_t startCluster, uint32_t startSector, bool checkPlausibility,
                              bool inDeletedDir, std::vector<uint8_t>& buffer) {
  if (lost_ && checkPlausibility && inDeletedDir && lost_->IsKept(startCluster)) {
    return LoadLostChain(startCluster, buffer);
  }
  const VolumeGeometry& geometry = clusters_.Geometry();
  // Only the low 16 bits of the length count; a longer chain reads as a shorter one and
  // fails below when it does not end in time.
  const uint32_t clusterCount = chainLengths_.Of(startCluster) & 0xFFFFu;
  if (clusterCount == 0 || clusterCount > clusterBudget_) return false;
  clusterBudget_ -= clusterCount;
  buffer.assign(size_t{clusterCount} * geometry.bytesPerCluster, 0);

  int faults = 0;
  uint32_t c = startCluster;
  uint32_t sector = startSector;
  uint32_t clustersRead = 0;
  const uint32_t eoc = clusters_.EocThreshold();
  while (c < eoc && c != 0) {
    if (clustersRead >= clusterCount) return false;
    auto part = std::span<uint8_t>(buffer).subspan(size_t{clustersRead} * geometry.bytesPerCluster,
                                                   geometry.bytesPerCluster);
    // A free cluster the search read and held is not read again.
    const std::span<const uint8_t> held =
        lost_ && checkPlausibility && inDeletedDir ? lost_->ReadContent(c) : std::span<const uint8_t>{};
    if (held.size() == part.size()) {
      std::copy(held.begin(), held.end(), part.begin());
    } else if (!read_(sector, geometry.sectorsPerCluster, part)) {
      return false;
    }
    ++clustersRead;
    if (checkPlausibility && !ClusterPlausible(part, inDeletedDir, faults)) return false;
    c = clusters_.NextCluster(c);
    sector = clusters_.FirstSectorOfCluster(c);
  }
  return true;
}

bool DirectoryScan::LoadLostChain(uint32_t startCluster, std::vector<uint8_t>& buffer) {
  // Taken already: its entries are listed where that chain is.
  if (lost_->IsTaken(startCluster) || clusterBudget_ == 0) return false;
  int faults = 0;
  if (!ClusterPlausible(lost_->Content(startCluster), true, faults)) return false;
  const std::vector<uint32_t> chain = lost_->TakeChain(startCluster, clusterBudget_);
  clusterBudget_ -= chain.size();
  buffer.clear();
  buffer.reserve(chain.size() * clusters_.Geometry().bytesPerCluster);
  for (const uint32_t c : chain) {
    const std::span<const uint8_t> content = lost_->Content(c);
    buffer.insert(buffer.end(), content.begin(), content.end());
    // No deleted entry elsewhere can make it a directory of its own now.
    ClaimCluster(c);
  }
  return true;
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
    record.name = names_.Add(std::string(kLostFolderPrefix) + LostFolderNumber(head));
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
    const auto index = static_cast<uint32_t>(nodes_.size());
    AddRecord(std::move(record));
    lostFolders_.push_back(index);
    ScanDirectory(index, 1);
    Found& folder = nodes_[index].record;
    if (folder.holdsDeleted == 1) {
      MarkHoldsDeleted(nodes_[0]);
    } else {
      folder.isEmpty = 1;
    }
  }
}

bool DirectoryScan::ClusterPlausible(std::span<const uint8_t> cluster, bool inDeletedDir,
                                     int& faults) const {
  const size_t slots = cluster.size() / DIR_ENTRY_SIZE;
  int count = 0;
  for (size_t slot = 0; slot < slots; ++slot) {
    auto entry = cluster.subspan(slot * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE);
    if (entry[DIR_NAME] != END_OF_DIRECTORY && entry[DIR_ATTRIBUTES] != ATTR_LONG_NAME) ++count;
  }
  for (size_t slot = 0; slot < slots; ++slot) {
    auto entry = cluster.subspan(slot * DIR_ENTRY_SIZE, DIR_ENTRY_SIZE);
    if (entry[DIR_NAME] == END_OF_DIRECTORY || entry[DIR_ATTRIBUTES] == ATTR_LONG_NAME) continue;
    if (EntryFaults(entry, inDeletedDir, clusters_) != 0) {
      ++faults;
      if (faults >= count / 2) return false;
    }
  }
  return true;
}

bool DirectoryScan::WalkSlots(uint32_t index, int32_t depth, std::span<const uint8_t> buffer) {
  const bool inDeletedDir = nodes_[index].record.kind == ENTRY_DELETED_DIR;
  const uint32_t firstChild = static_cast<uint32_t>(nodes_.size());
  const VolumeGeometry& geometry = clusters_.Geometry();
  const uint32_t clusterLimit = geometry.clusterLimit;
  const size_t slots = buffer.size() / DIR_ENTRY_SIZE;
  double accumulatedClusters = 0;
  bool found = false;
  bool endSeen = false;
  size_t endSlot = 0;

  for (size_t slot = 0; slot < slots; ++slot) {
    if (endSeen && slot > endSlot + kSlotsAfterEndMarker) break;
    const size_t offset = slot * DIR_ENTRY_SIZE;
    const auto entry = buffer.subspan(offset, DIR_ENTRY_SIZE);
    if (entry[DIR_NAME] == END_OF_DIRECTORY) {
      if (!endSeen) {
        endSeen = true;
        endSlot = slot;
      }
      continue;
    }
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    const bool isLongNameSlot = attributes == ATTR_LONG_NAME;
    const bool isDirectory = (attributes & ATTR_DIRECTORY) != 0;
    const uint32_t startCluster = EntryStartCluster(entry, clusters_.IsFat32());
    const uint32_t size = le32(entry, DIR_FILE_SIZE);

    if (!isLongNameSlot) {
      if ((attributes & ATTR_VOLUME_LABEL) != 0 && !isDirectory) continue;
      if (EntryFaults(entry, inDeletedDir, clusters_) != 0) {
        if (entry[DIR_NAME] == DELETED_MARK) ++notListed_.judgedGarbage;
        continue;
      }
    }

    if (entry[DIR_NAME] == DELETED_MARK) {
      if (isLongNameSlot) continue;
      if (isDirectory) {
        if (clusters_.StartClusterFree(startCluster, kDeletedDirectoryProbeSize) != 1) {
          ++notListed_.startClusterInUse;
          continue;
        }
        if (ClaimCluster(startCluster) != 1) continue;
        Found record = NewRecord(entry, ENTRY_DELETED_DIR, depth + 1, DeletedEntryName(buffer, offset));
        record.fileSize = TEMPLATE_FILE_SIZE;
        std::copy(entry.begin(), entry.end(), record.rawEntry.begin());
        record.hasRawEntry = true;
        AddRecord(std::move(record));
      } else {
        if (clusters_.StartClusterFree(startCluster, size) != 1) {
          ++notListed_.startClusterInUse;
          continue;
        }
        AddDeletedFile(entry, depth + 1, DeletedEntryName(buffer, offset));
      }
      found = true;
      continue;
    }

    // A live entry. On FAT32 one that points beyond the volume is passed over at once.
    if (clusters_.IsFat32() && startCluster > clusterLimit - 1) continue;
    if (isLongNameSlot) continue;
    if (isDirectory) {
      if (IsDotEntry(entry) || inDeletedDir) continue;
      if (startCluster >= clusterLimit || ClaimCluster(startCluster) != 1) continue;
      std::string name;
      if (!AssembleDirectoryLongName(buffer, offset, name)) name = FormatShortName(entry);
      AddRecord(NewRecord(entry, ENTRY_DIRECTORY, depth + 1, name));
      found = true;
      continue;
    }
    if (!inDeletedDir) continue;
    // Inside a deleted directory a live-looking file is a deleted file whose entry was
    // never marked. Files adding up to more clusters than the volume has mean that the
    // cluster holds no directory at all.
    accumulatedClusters += static_cast<double>(size) / static_cast<double>(geometry.bytesPerCluster);
    if (accumulatedClusters > static_cast<double>(clusterLimit)) {
      nodes_.resize(firstChild);
      return false;
    }
    if (clusters_.StartClusterFree(startCluster, size) != 1) continue;
    std::string name = FormatShortName(entry);
    std::string longName;
    if (options_.findLongNames && HasMatchingLongNameSlot(buffer, offset) &&
        AssembleLongName(buffer, offset, ShortNameChecksum(entry.first(DIR_NAME_LENGTH)), longName) == 1) {
      name = std::move(longName);
    }
    AddDeletedFile(entry, depth + 1, std::move(name));
    found = true;
  }
  return found;
}

std::string DirectoryScan::DeletedEntryName(std::span<const uint8_t> buffer, size_t offset) const {
  const FirstCharacterRestore restore = RestoreFirstCharacter(buffer, offset);
  std::string longName;
  if (options_.findLongNames && restore.longNameFound &&
      AssembleLongName(buffer, offset, restore.checksum, longName) == 1) {
    return longName;
  }
  return RestoredShortName(buffer, offset, restore);
}

void DirectoryScan::AddDeletedFile(std::span<const uint8_t> entry, int32_t depth, std::string name) {
  Found record = NewRecord(entry, ENTRY_DELETED_FILE, depth, name);
  const uint32_t size = le32(entry, DIR_FILE_SIZE);
  record.condition = static_cast<uint8_t>(clusters_.RunInUse(record.startCluster, size, usedClusters_ ? &*usedClusters_ : nullptr));
  record.fileSize = size;
  std::copy(entry.begin(), entry.end(), record.rawEntry.begin());
  record.hasRawEntry = true;
  AddRecord(std::move(record));
}

DirectoryScan::Found DirectoryScan::NewRecord(std::span<const uint8_t> entry, int32_t kind, int32_t depth,
                                              std::string_view name) {
  Found record;
  record.name = names_.Add(name);
  record.kind = kind;
  record.depth = depth;
  record.attributes = entry[DIR_ATTRIBUTES];
  record.startCluster = EntryStartCluster(entry, clusters_.IsFat32());
  record.startSector = clusters_.FirstSectorOfCluster(record.startCluster);
  // What the template holds now, as a copy of it would.
  record.condition = templateRecord_.condition;
  record.fileSize = templateRecord_.fileSize;
  record.inFixedRoot = templateRecord_.inFixedRoot;
  record.dirStartSector = templateRecord_.dirStartSector;
  record.dirStartCluster = templateRecord_.dirStartCluster;
  record.inDeletedDir = templateRecord_.inDeletedDir;
  return record;
}

void DirectoryScan::AddRecord(Found record) { nodes_.push_back(Node{std::move(record), 0, 0}); }

int DirectoryScan::ClaimCluster(uint32_t c) {
  if (clusters_.IsFat32()) c &= FAT32_CLUSTER_MASK;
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
