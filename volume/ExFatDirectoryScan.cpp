#include "volume/ExFatDirectoryScan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "format/LittleEndian.h"
#include "platform/CodePage.h"
#include "scan/DirectoryWalk.h"
#include "scan/VolumeRecords.h"
#include "volume/ExFatVolume.h"

namespace {
constexpr const char* kDriveRecordName = "drive";
constexpr const char* kLastDirectoryName = "last D";
constexpr const char* kEndOfListName = "scan2 d";
constexpr uint64_t kMaxDirectoryBytes = uint64_t{256} << 20;  // the largest directory exFAT allows
constexpr int32_t kRootDepth = 1;

uint64_t ClustersFor(uint64_t bytes, uint32_t bytesPerCluster) {
  return bytesPerCluster == 0 ? 0 : (bytes + bytesPerCluster - 1) / bytesPerCluster;
}
}  // namespace

ExFatDirectoryScan::ExFatDirectoryScan(CExFatVolume& volume)
    : volume_(volume), visited_(volume.clusterLimit, false), clusterBudget_(volume.boot.clusterCount) {}

void ExFatDirectoryScan::Run() {
  volume_.templateRecord = MakeTemplateRecord();
  Directory root;
  root.root = true;
  root.firstCluster = volume_.boot.rootCluster;
  volume_.FileClusters().ChainFrom(root.firstCluster, ClustersFor(kMaxDirectoryBytes, volume_.bytesPerCluster),
                                   root.runs);
  for (const ExFatClusterRun& run : root.runs) root.bytes += uint64_t{run.count} * volume_.bytesPerCluster;
  visited_[root.firstCluster] = true;
  std::vector<uint8_t> probe;
  const bool rootLoaded = volume_.ReadRuns({{root.firstCluster, 1}}, volume_.bytesPerCluster, probe);
  if (rootLoaded) ScanDirectory(root, kRootDepth);
  LayOut(rootLoaded);
}

bool ExFatDirectoryScan::ReadDirectory(const Directory& dir, std::vector<uint8_t>& bytes) {
  const uint64_t clusters = ClustersFor(dir.bytes, volume_.bytesPerCluster);
  if (clusters > clusterBudget_) return false;
  clusterBudget_ -= clusters;
  return volume_.ReadRuns(dir.runs, std::min(dir.bytes, kMaxDirectoryBytes), bytes);
}

bool ExFatDirectoryScan::ScanDirectory(const Directory& dir, int32_t depth) {
  std::vector<uint8_t> bytes;
  if (!ReadDirectory(dir, bytes)) {
    ++volume_.notListed.unreadableDirectories;
    return false;
  }
  if (dir.root) {
    volume_.dirCount = 0;
  }
  bool listed = false;
  const std::span<const uint8_t> all(bytes);
  for (size_t at = 0; at + EXFAT_ENTRY_SIZE <= all.size();) {
    const uint8_t type = le8(all, at + EXFAT_ENTRY_TYPE);
    if (type == EXFAT_TYPE_END) break;
    if (type != EXFAT_TYPE_FILE && type != EXFAT_TYPE_DELETED_FILE) {
      at += EXFAT_ENTRY_SIZE;
      continue;
    }
    ExFatEntrySet set;
    const int status = ReadExFatEntrySet(all.subspan(at), set);
    if (status != EXFAT_SET_OK) {
      // A live set that does not hold together is the file system's damage, not a
      // finding; a deleted one is counted as seen and not listed.
      if (type == EXFAT_TYPE_DELETED_FILE || dir.deleted) ++volume_.notListed.judgedGarbage;
      at += EXFAT_ENTRY_SIZE;
      continue;
    }
    if (dir.root && set.IsDirectory() && !set.deleted) ++volume_.dirCount;
    listed = TakeSet(dir, set, depth) || listed;
    at += (size_t{set.secondaryCount} + 1) * EXFAT_ENTRY_SIZE;
  }
  return listed;
}

bool ExFatDirectoryScan::TakeSet(const Directory& dir, const ExFatEntrySet& set, int32_t depth) {
  const bool deleted = set.deleted || dir.deleted;
  if (set.IsDirectory()) return TakeDirectory(dir, set, depth, deleted);
  if (!deleted) return false;
  const ExFatFileClusters clusters = volume_.FileClusters();
  if (set.validDataLength > set.dataLength || (set.dataLength > 0 && !clusters.InHeap(set.firstCluster))) {
    ++volume_.notListed.judgedGarbage;
    return false;
  }
  if (set.dataLength > 0 && volume_.Bitmap().InUse(set.firstCluster)) {
    ++volume_.notListed.startClusterInUse;
    return false;
  }
  DeletedEntry record = RecordOf(dir, set, depth, ENTRY_DELETED_FILE);
  record.condition = set.dataLength > 0 ? ConditionOf(set) : 0;
  SetEntrySizeText(record, record.fileSize);
  records_.push_back(record);
  return true;
}

bool ExFatDirectoryScan::TakeDirectory(const Directory& dir, const ExFatEntrySet& set, int32_t depth, bool deleted) {
  const ExFatFileClusters clusters = volume_.FileClusters();
  if (!clusters.InHeap(set.firstCluster)) {
    if (deleted) ++volume_.notListed.judgedGarbage;
    return false;
  }
  if (deleted && volume_.Bitmap().InUse(set.firstCluster)) {
    ++volume_.notListed.startClusterInUse;
    return false;
  }
  if (visited_[set.firstCluster] || depth >= SCAN_MAX_DEPTH) return false;
  visited_[set.firstCluster] = true;

  Directory child;
  child.firstCluster = set.firstCluster;
  child.deleted = deleted;
  child.bytes = std::min(set.dataLength, kMaxDirectoryBytes);
  clusters.Runs(set.firstCluster, ClustersFor(child.bytes, volume_.bytesPerCluster), set.NoFatChain(), child.runs);

  const size_t at = records_.size();
  records_.push_back(RecordOf(dir, set, depth, deleted ? ENTRY_DELETED_DIR : ENTRY_DIRECTORY));
  if (!deleted) std::memcpy(records_[at].rawEntry, volume_.templateRecord.rawEntry, DIR_ENTRY_SIZE);
  if (!ScanDirectory(child, depth + 1)) {
    // Nothing listed in or below it: the directory goes, as an empty one does on FAT.
    records_.resize(at);
    return false;
  }
  records_[at].holdsDeleted = 1;
  return true;
}

uint8_t ExFatDirectoryScan::ConditionOf(const ExFatEntrySet& set) const {
  std::vector<ExFatClusterRun> runs;
  const uint64_t wanted = ClustersFor(set.dataLength, volume_.bytesPerCluster);
  volume_.FileClusters().Runs(set.firstCluster, wanted, set.NoFatChain(), runs);
  const ExFatBitmap bits = volume_.Bitmap();
  uint64_t found = 0;
  for (const ExFatClusterRun& run : runs) {
    if (!bits.RunFree(run.first, run.count)) return 1;
    found += run.count;
  }
  // A run cut short by the end of the heap cannot hold the whole file.
  return found < wanted ? 1 : 0;
}

DeletedEntry ExFatDirectoryScan::RecordOf(const Directory& dir, const ExFatEntrySet& set, int32_t depth,
                                          int32_t kind) {
  DeletedEntry record = volume_.templateRecord;
  record.inFixedRoot = dir.root ? 1 : 0;
  record.dirStartCluster = dir.firstCluster;
  record.dirStartSector = (dir.firstCluster - 2) * volume_.sectorsPerCluster + volume_.firstDataSector;
  record.inDeletedDir = dir.deleted ? 1 : 0;
  // exFAT keeps the whole name, first character included.
  WideCharToMultiByte(set.Name(), nameText_);
  SetEntryName(record, nameText_);
  record.attributes = static_cast<uint8_t>(set.attributes & 0xFF);
  record.startCluster = set.firstCluster;
  record.startSector = (set.firstCluster - 2) * volume_.sectorsPerCluster + volume_.firstDataSector;
  if (kind == ENTRY_DELETED_FILE) {
    record.fileSize = static_cast<uint32_t>(std::min<uint64_t>(set.dataLength, std::numeric_limits<uint32_t>::max()));
  }
  record.depth = depth;
  record.kind = kind;
  std::memcpy(record.rawEntry, set.fileEntry.data(), DIR_ENTRY_SIZE);
  record.exFatFlags = RECORD_EXFAT | (set.checksumMatched ? RECORD_EXFAT_CHECKSUM_MATCHED : 0) |
                      (set.NoFatChain() ? RECORD_EXFAT_NO_FAT_CHAIN : 0);
  record.dataLength = set.dataLength;
  record.validDataLength = set.validDataLength;
  return record;
}

void ExFatDirectoryScan::LayOut(bool rootLoaded) {
  DeletedEntry drive = volume_.templateRecord;
  SetEntryName(drive, kDriveRecordName);
  drive.depth = 0;
  if (!records_.empty()) {
    drive.holdsDeleted = 1;
    drive.kind = ENTRY_DIRECTORY;
  }
  DeletedEntry lastDirectory = volume_.templateRecord;
  SetEntryName(lastDirectory, kLastDirectoryName);
  lastDirectory.depth = DEPTH_LAST_DIRECTORY;
  DeletedEntry endOfList = volume_.templateRecord;
  SetEntryName(endOfList, kEndOfListName);
  endOfList.depth = DEPTH_END_OF_LIST;

  const size_t total = records_.size() + (rootLoaded ? 3 : 2);
  if (total > static_cast<size_t>(std::numeric_limits<int32_t>::max())) throw std::bad_alloc();
  CDeletedEntryArray& entries = *volume_.entries;
  if (!entries.SetSize(0) || !entries.SetSize(static_cast<int32_t>(total))) throw std::bad_alloc();
  int32_t at = 0;
  entries[at++] = drive;
  for (const DeletedEntry& record : records_) entries[at++] = record;
  if (rootLoaded) entries[at++] = lastDirectory;
  entries[at] = endOfList;
  volume_.recordCount = static_cast<int32_t>(records_.size()) + 1;
  records_.clear();
  records_.shrink_to_fit();
}
