#include "scan/DirectoryWalk.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "format/DirectoryEntry.h"
#include "format/LittleEndian.h"
#include "scan/EntryChecks.h"
#include "scan/FirstLetterInference.h"
#include "scan/LongName.h"
#include "scan/ShortName.h"

namespace {
// Slots still looked at after the end-of-directory marker: they can hold the remains of
// earlier entries.
constexpr size_t kSlotsAfterEndMarker = 9;
// The size a deleted directory is tested with as if it were a file.
constexpr uint32_t kDeletedDirectoryProbeSize = 42;
// A walk's read buffer and record vectors are kept for the next walk up to this size.
constexpr size_t kBufferKeptBytes = size_t{1} << 20;
}  // namespace

DirectoryWalk::DirectoryWalk(const Volume& volume, ChainLengths& chainLengths)
    : volume_(volume), clusters_(volume.clusters), chainLengths_(chainLengths) {}

DirectoryWalk::Directory DirectoryWalk::ChildDirectory(const Found& child, int32_t depth) {
  Directory directory;
  directory.startCluster = child.startCluster;
  directory.startSector = child.startSector;
  directory.inDeletedDir = child.kind == ENTRY_DELETED_DIR;
  directory.depth = depth;
  directory.inFixedRoot = 0;
  directory.dirStartSector = child.startSector;
  directory.dirStartCluster = child.startCluster;
  return directory;
}

DirectoryWalk::Result DirectoryWalk::Walk(const Directory& directory, const Taken& taken) {
  taken_ = taken;
  result_ = {};
  claimed_.clear();
  children_.clear();
  names_.Clear();
  directory_ = &directory;
  std::vector<uint8_t>& buffer = buffer_;
  if (directory.isRoot) {
    const RootDirectory& root = volume_.root;
    result_.loaded = root.isFixedArea ? LoadRootArea(buffer)
                                      : LoadChain(root.startCluster, root.startSector, false, directory.inDeletedDir, buffer);
  } else {
    result_.loaded = LoadChain(directory.startCluster, directory.startSector, true, directory.inDeletedDir, buffer);
  }
  lostLetters_.clear();
  if (result_.loaded) result_.found = WalkSlots(directory.inDeletedDir, directory.depth, buffer);
  if (result_.found && !lostLetters_.empty()) InferFirstLetters(buffer);
  // The children stay in the scan tree as they are: copied out with no room to spare, the
  // walk's own vectors kept for the next walk.
  result_.children.assign(children_.begin(), children_.end());
  result_.names = names_;
  directory_ = nullptr;
  // The next walk reads into the same buffer, unless this one was out of the ordinary.
  if (buffer.capacity() > kBufferKeptBytes) buffer = {};
  if (children_.capacity() * sizeof(ScanTree::Node) > kBufferKeptBytes) {
    children_ = {};
    names_ = {};
  }
  return std::move(result_);
}

bool DirectoryWalk::LoadRootArea(std::vector<uint8_t>& buffer) {
  const RootDirectory& root = volume_.root;
  // Every byte is read into, or the load fails.
  buffer.resize(size_t{root.sectorCount} * clusters_.Geometry().bytesPerSector);
  return volume_.read(root.startSector, root.sectorCount, buffer);
}

bool DirectoryWalk::LoadChain(uint32_t startCluster, uint32_t startSector, bool checkPlausibility,
                              bool inDeletedDir, std::vector<uint8_t>& buffer) {
  LostDirectoryClusters* lost = taken_.lost;
  if (lost != nullptr && checkPlausibility && inDeletedDir && lost->IsKept(startCluster)) {
    return LoadLostChain(startCluster, buffer);
  }
  const VolumeGeometry& geometry = clusters_.Geometry();
  // Only the low 16 bits of the length count; a longer chain reads as a shorter one and
  // fails below when it does not end in time.
  const uint32_t clusterCount = chainLengths_.Of(startCluster) & 0xFFFFu;
  if (clusterCount == 0 || clusterCount > taken_.clusterBudget) return false;
  result_.clustersCharged = clusterCount;
  // Every byte is read into (the chain has clusterCount clusters), or the load fails.
  buffer.resize(size_t{clusterCount} * geometry.bytesPerCluster);

  int faults = 0;
  uint32_t c = startCluster;
  uint32_t sector = startSector;
  uint32_t clustersRead = 0;
  while (!clusters_.Operations().EndsChain(c) && c != 0) {
    if (clustersRead >= clusterCount) return false;
    auto part = std::span<uint8_t>(buffer).subspan(size_t{clustersRead} * geometry.bytesPerCluster,
                                                   geometry.bytesPerCluster);
    // A free cluster the search read and held is not read again.
    const std::span<const uint8_t> held =
        lost != nullptr && checkPlausibility && inDeletedDir ? lost->ReadContent(c) : std::span<const uint8_t>{};
    if (held.size() == part.size()) {
      std::copy(held.begin(), held.end(), part.begin());
    } else if (!volume_.read(sector, geometry.sectorsPerCluster, part)) {
      return false;
    }
    ++clustersRead;
    if (checkPlausibility && !ClusterPlausible(part, inDeletedDir, faults)) return false;
    c = clusters_.NextCluster(c);
    sector = clusters_.FirstSectorOfCluster(c);
  }
  return true;
}

bool DirectoryWalk::LoadLostChain(uint32_t startCluster, std::vector<uint8_t>& buffer) {
  LostDirectoryClusters& lost = *taken_.lost;
  // Taken already: its entries are listed where that chain is.
  if (lost.IsTaken(startCluster) || taken_.clusterBudget == 0) return false;
  int faults = 0;
  if (!ClusterPlausible(lost.Content(startCluster), true, faults)) return false;
  const std::vector<uint32_t> chain = lost.TakeChain(startCluster, taken_.clusterBudget);
  result_.clustersCharged = chain.size();
  buffer.clear();
  buffer.reserve(chain.size() * clusters_.Geometry().bytesPerCluster);
  for (const uint32_t c : chain) {
    const std::span<const uint8_t> content = lost.Content(c);
    buffer.insert(buffer.end(), content.begin(), content.end());
    // No deleted entry elsewhere can make it a directory of its own now.
    ClaimCluster(c);
  }
  return true;
}

bool DirectoryWalk::ClusterPlausible(std::span<const uint8_t> cluster, bool inDeletedDir, int& faults) const {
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

bool DirectoryWalk::WalkSlots(bool inDeletedDir, int32_t depth, std::span<const uint8_t> buffer) {
  const size_t slots = buffer.size() / DIR_ENTRY_SIZE;
  SlotWalk walk{buffer, inDeletedDir, depth};
  bool found = false;
  bool endSeen = false;
  size_t endSlot = 0;

  for (size_t slot = 0; slot < slots; ++slot) {
    if (endSeen && slot > endSlot + kSlotsAfterEndMarker) break;
    const size_t offset = slot * DIR_ENTRY_SIZE;
    if (buffer[offset + DIR_NAME] == END_OF_DIRECTORY) {
      if (!endSeen) {
        endSeen = true;
        endSlot = slot;
      }
      continue;
    }
    const SlotOutcome outcome = TakeSlot(walk, offset);
    if (outcome == SlotOutcome::kGarbage) {
      children_.clear();
      result_.directoryChildren.clear();
      result_.holdsFiles = false;
      return false;
    }
    if (outcome == SlotOutcome::kListed) found = true;
  }
  return found;
}

DirectoryWalk::SlotOutcome DirectoryWalk::TakeSlot(SlotWalk& walk, size_t offset) {
  const auto entry = walk.buffer.subspan(offset, DIR_ENTRY_SIZE);
  const uint8_t attributes = entry[DIR_ATTRIBUTES];
  if (attributes != ATTR_LONG_NAME) {
    if ((attributes & ATTR_VOLUME_LABEL) != 0 && (attributes & ATTR_DIRECTORY) == 0) return SlotOutcome::kSkipped;
    if (EntryFaults(entry, walk.inDeletedDir, clusters_) != 0) {
      if (entry[DIR_NAME] == DELETED_MARK) ++result_.notListed.judgedGarbage;
      return SlotOutcome::kSkipped;
    }
  }
  if (entry[DIR_NAME] == DELETED_MARK) return TakeDeletedSlot(walk, offset);
  return TakeLiveSlot(walk, offset);
}

DirectoryWalk::SlotOutcome DirectoryWalk::TakeDeletedSlot(const SlotWalk& walk, size_t offset) {
  const auto entry = walk.buffer.subspan(offset, DIR_ENTRY_SIZE);
  const uint8_t attributes = entry[DIR_ATTRIBUTES];
  if (attributes == ATTR_LONG_NAME) return SlotOutcome::kSkipped;
  const uint32_t startCluster = clusters_.Operations().StartCluster(entry);
  const bool isDirectory = (attributes & ATTR_DIRECTORY) != 0;
  const uint32_t probeSize = isDirectory ? kDeletedDirectoryProbeSize : le32(entry, DIR_FILE_SIZE);
  if (clusters_.StartClusterFree(startCluster, probeSize) != 1) {
    ++result_.notListed.startClusterInUse;
    return SlotOutcome::kSkipped;
  }
  bool letterLost = false;
  if (!isDirectory) {
    AddDeletedFile(entry, walk.depth + 1, DeletedEntryName(walk.buffer, offset, name_, letterLost));
    if (letterLost) lostLetters_.emplace_back(static_cast<uint32_t>(children_.size() - 1), offset);
    return SlotOutcome::kListed;
  }
  if (ClaimCluster(startCluster) != 1) return SlotOutcome::kSkipped;
  Found record =
      NewRecord(entry, ENTRY_DELETED_DIR, walk.depth + 1, DeletedEntryName(walk.buffer, offset, name_, letterLost));
  record.fileSize = TEMPLATE_FILE_SIZE;
  std::copy(entry.begin(), entry.end(), record.rawEntry.begin());
  record.hasRawEntry = true;
  AddRecord(std::move(record));
  if (letterLost) lostLetters_.emplace_back(static_cast<uint32_t>(children_.size() - 1), offset);
  return SlotOutcome::kListed;
}

DirectoryWalk::SlotOutcome DirectoryWalk::TakeLiveSlot(SlotWalk& walk, size_t offset) {
  const auto entry = walk.buffer.subspan(offset, DIR_ENTRY_SIZE);
  const uint8_t attributes = entry[DIR_ATTRIBUTES];
  const uint32_t clusterLimit = clusters_.Geometry().clusterLimit;
  const uint32_t startCluster = clusters_.Operations().StartCluster(entry);
  // On FAT32 one that points beyond the volume is passed over at once.
  if (clusters_.Operations().liveEntryInsideVolumeFirst && startCluster > clusterLimit - 1) {
    return SlotOutcome::kSkipped;
  }
  if (attributes == ATTR_LONG_NAME) return SlotOutcome::kSkipped;
  if ((attributes & ATTR_DIRECTORY) != 0) return TakeLiveDirectory(walk, offset);
  if (!walk.inDeletedDir) return SlotOutcome::kSkipped;
  return TakeUnmarkedFile(walk, offset);
}

DirectoryWalk::SlotOutcome DirectoryWalk::TakeLiveDirectory(const SlotWalk& walk, size_t offset) {
  const auto entry = walk.buffer.subspan(offset, DIR_ENTRY_SIZE);
  if (DotEntryKind(entry) != DOT_ENTRY_NONE || walk.inDeletedDir) return SlotOutcome::kSkipped;
  const uint32_t startCluster = clusters_.Operations().StartCluster(entry);
  if (startCluster >= clusters_.Geometry().clusterLimit || ClaimCluster(startCluster) != 1) {
    return SlotOutcome::kSkipped;
  }
  std::string name;
  if (!AssembleDirectoryLongName(walk.buffer, offset, name)) name = FormatShortName(entry);
  AddRecord(NewRecord(entry, ENTRY_DIRECTORY, walk.depth + 1, name));
  return SlotOutcome::kListed;
}

DirectoryWalk::SlotOutcome DirectoryWalk::TakeUnmarkedFile(SlotWalk& walk, size_t offset) {
  // Inside a deleted directory a live-looking file is a deleted file whose entry was
  // never marked. Files adding up to more clusters than the volume has mean that the
  // cluster holds no directory at all.
  const auto entry = walk.buffer.subspan(offset, DIR_ENTRY_SIZE);
  const VolumeGeometry& geometry = clusters_.Geometry();
  const uint32_t size = le32(entry, DIR_FILE_SIZE);
  walk.accumulatedClusters += static_cast<double>(size) / static_cast<double>(geometry.bytesPerCluster);
  if (walk.accumulatedClusters > static_cast<double>(geometry.clusterLimit)) return SlotOutcome::kGarbage;
  if (clusters_.StartClusterFree(clusters_.Operations().StartCluster(entry), size) != 1) {
    return SlotOutcome::kSkipped;
  }
  if (!volume_.findLongNames || !HasMatchingLongNameSlot(walk.buffer, offset) ||
      AssembleLongName(walk.buffer, offset, ShortNameChecksum(entry.first(DIR_NAME_LENGTH)), name_) != 1) {
    name_ = FormatShortName(entry);
  }
  AddDeletedFile(entry, walk.depth + 1, name_);
  return SlotOutcome::kListed;
}

std::string_view DirectoryWalk::DeletedEntryName(std::span<const uint8_t> buffer, size_t offset, std::string& name,
                                                 bool& letterLost) const {
  const FirstCharacterRestore restore = RestoreFirstCharacter(buffer, offset);
  letterLost = !restore.longNameFound;
  if (!volume_.findLongNames || !restore.longNameFound || AssembleLongName(buffer, offset, restore.checksum, name) != 1) {
    name = RestoredShortName(buffer, offset, restore);
  }
  return name;
}

void DirectoryWalk::InferFirstLetters(std::span<const uint8_t> buffer) {
  FirstLetterInference inference;
  const size_t slots = buffer.size() / DIR_ENTRY_SIZE;
  for (size_t slot = 0; slot < slots; ++slot) {
    const size_t offset = slot * DIR_ENTRY_SIZE;
    const auto entry = buffer.subspan(offset, DIR_ENTRY_SIZE);
    if (entry[DIR_NAME] == END_OF_DIRECTORY) break;
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    if (attributes == ATTR_LONG_NAME || (attributes & ATTR_VOLUME_LABEL) != 0 ||
        DotEntryKind(entry) != DOT_ENTRY_NONE || EntryFaults(entry, directory_->inDeletedDir, clusters_) != 0) {
      continue;
    }
    if (entry[DIR_NAME] != DELETED_MARK) {
      inference.AddNeighbour(entry.first(DIR_NAME_LENGTH));
      continue;
    }
    const FirstCharacterRestore restore = RestoreFirstCharacter(buffer, offset);
    if (!restore.longNameFound) continue;
    std::array<uint8_t, DIR_NAME_LENGTH> restored{};
    std::copy_n(entry.begin(), DIR_NAME_LENGTH, restored.begin());
    restored[0] = restore.oemCharacter;
    inference.AddNeighbour(restored);
  }
  if (inference.Empty()) return;
  for (const auto& [child, offset] : lostLetters_) {
    const auto entry = buffer.subspan(offset, DIR_ENTRY_SIZE);
    const std::optional<uint8_t> letter = inference.LetterFor(entry.first(DIR_NAME_LENGTH));
    if (!letter) continue;
    std::array<uint8_t, DIR_ENTRY_SIZE> named{};
    std::copy(entry.begin(), entry.end(), named.begin());
    named[DIR_NAME] = *letter;
    Found& record = children_[child].record;
    record.name = names_.Add(FormatShortName(named));
    record.firstLetter = FIRST_LETTER_INFERRED;
  }
}

void DirectoryWalk::AddDeletedFile(std::span<const uint8_t> entry, int32_t depth, std::string_view name) {
  Found record = NewRecord(entry, ENTRY_DELETED_FILE, depth, name);
  const uint32_t size = le32(entry, DIR_FILE_SIZE);
  record.condition = static_cast<uint8_t>(clusters_.RunInUse(record.startCluster, size, volume_.usedClusters));
  record.fileSize = size;
  std::copy(entry.begin(), entry.end(), record.rawEntry.begin());
  record.hasRawEntry = true;
  AddRecord(std::move(record));
}

DirectoryWalk::Found DirectoryWalk::NewRecord(std::span<const uint8_t> entry, int32_t kind, int32_t depth,
                                              std::string_view name) {
  const Directory& directory = *directory_;
  Found record;
  record.name = names_.Add(name);
  record.kind = kind;
  record.depth = depth;
  record.attributes = entry[DIR_ATTRIBUTES];
  record.startCluster = clusters_.Operations().StartCluster(entry);
  record.startSector = clusters_.FirstSectorOfCluster(record.startCluster);
  // What the template holds now, as a copy of it would.
  record.condition = volume_.templateCondition;
  record.fileSize = volume_.templateFileSize;
  record.inFixedRoot = directory.inFixedRoot;
  record.dirStartSector = directory.dirStartSector;
  record.dirStartCluster = directory.dirStartCluster;
  record.inDeletedDir = directory.inDeletedDir ? 1 : 0;
  return record;
}

void DirectoryWalk::AddRecord(Found record) {
  if ((record.attributes & ATTR_DIRECTORY) != 0) {
    result_.directoryChildren.push_back(static_cast<uint32_t>(children_.size()));
  } else {
    result_.holdsFiles = true;
  }
  children_.push_back(ScanTree::Node{std::move(record), 0, 0});
}

int DirectoryWalk::ClaimCluster(uint32_t c) {
  c = clusters_.Operations().Cluster(c);
  if (c >= clusters_.Geometry().clusterLimit) return 0;
  if (taken_.visitedMap != nullptr && (*taken_.visitedMap)[c]) return 0;
  if (!claimed_.insert(c).second) return 0;
  result_.claims.push_back(c);
  return 1;
}
