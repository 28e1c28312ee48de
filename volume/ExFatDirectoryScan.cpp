#include "volume/ExFatDirectoryScan.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "format/LittleEndian.h"
#include "platform/CodePage.h"
#include "scan/DirectoryWalk.h"
#include "scan/ScanTree.h"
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
  DeletedEntry drive = volume_.templateRecord;
  SetEntryName(drive, kDriveRecordName);
  drive.depth = 0;
  Node driveNode;
  driveNode.record.kind = drive.kind;
  std::vector<Node> first{driveNode};
  nodes_.AddBlock(std::move(first), RecordNames());

  Directory root;
  root.root = true;
  root.firstCluster = volume_.boot.rootCluster;
  volume_.FileClusters().ChainFrom(root.firstCluster, ClustersFor(kMaxDirectoryBytes, volume_.bytesPerCluster),
                                   root.runs);
  for (const ExFatClusterRun& run : root.runs) root.bytes += uint64_t{run.count} * volume_.bytesPerCluster;
  visited_[root.firstCluster] = true;
  std::vector<uint8_t> probe;
  const bool rootLoaded = volume_.ReadRuns({{root.firstCluster, 1}}, volume_.bytesPerCluster, probe);
  if (rootLoaded && ScanDirectory(root, 0, kRootDepth)) {
    nodes_[0].record.kind = ENTRY_DIRECTORY;
    nodes_[0].record.holdsDeleted = 1;
  }

  DeletedEntry lastDirectory = volume_.templateRecord;
  SetEntryName(lastDirectory, kLastDirectoryName);
  lastDirectory.depth = DEPTH_LAST_DIRECTORY;
  auto tree = std::make_unique<ScanTree>(std::move(nodes_), std::vector<uint32_t>{}, drive, volume_.templateRecord,
                                         lastDirectory, rootLoaded);
  CDeletedEntryArray& entries = *volume_.entries;
  if (!entries.InsertAt(0, drive)) throw std::bad_alloc();
  volume_.recordCount = tree->RecordCount();
  const ScanHost* host = volume_.document;
  if (host != nullptr && host->RecordsForOutputOnly()) {
    volume_.scanTree = std::move(tree);
  } else {
    tree->LayOut(entries);
    volume_.scanTree.reset();
  }
  DeletedEntry endOfList = volume_.templateRecord;
  SetEntryName(endOfList, kEndOfListName);
  endOfList.depth = DEPTH_END_OF_LIST;
  if (!entries.InsertAt(entries.GetSize(), endOfList)) throw std::bad_alloc();
  ++volume_.recordCount;
}

bool ExFatDirectoryScan::ReadDirectory(const Directory& dir, std::vector<uint8_t>& bytes) {
  const uint64_t clusters = ClustersFor(dir.bytes, volume_.bytesPerCluster);
  if (clusters > clusterBudget_) return false;
  clusterBudget_ -= clusters;
  return volume_.ReadRuns(dir.runs, std::min(dir.bytes, kMaxDirectoryBytes), bytes);
}

bool ExFatDirectoryScan::ScanDirectory(const Directory& dir, uint32_t node, int32_t depth) {
  std::vector<uint8_t> bytes;
  if (!ReadDirectory(dir, bytes)) {
    ++volume_.notListed.unreadableDirectories;
    return false;
  }
  if (dir.root) volume_.dirCount = 0;
  bool listed = false;
  std::vector<Node> children;
  RecordNames names;
  std::vector<Pending> pending;
  std::vector<ScanTreeNodes::ExFatExtra> extras;  // of each child, kept beside the nodes
  const std::span<const uint8_t> all(bytes);
  for (size_t at = 0; at + EXFAT_ENTRY_SIZE <= all.size();) {
    const uint8_t type = le8(all, at + EXFAT_ENTRY_TYPE);
    if (type == EXFAT_TYPE_END) break;
    if (type != EXFAT_TYPE_FILE && type != EXFAT_TYPE_DELETED_FILE) {
      at += EXFAT_ENTRY_SIZE;
      continue;
    }
    // A live file of a live directory is no finding: passed over without reading its set.
    const uint8_t secondaries = le8(all, at + EXFAT_FILE_SECONDARY_COUNT);
    if (type == EXFAT_TYPE_FILE && !dir.deleted && (le16(all, at + EXFAT_FILE_ATTRIBUTES) & EXFAT_ATTRIBUTE_DIRECTORY) == 0 &&
        secondaries >= EXFAT_MIN_SECONDARY_COUNT && secondaries <= EXFAT_MAX_SECONDARY_COUNT) {
      at += (size_t{secondaries} + 1) * EXFAT_ENTRY_SIZE;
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
    listed = TakeSet(dir, set, depth, children, names, pending) || listed;
    if (extras.size() < children.size()) {
      extras.push_back({set.dataLength, set.validDataLength,
                        RECORD_EXFAT | (set.checksumMatched ? RECORD_EXFAT_CHECKSUM_MATCHED : 0) |
                            (set.NoFatChain() ? RECORD_EXFAT_NO_FAT_CHAIN : 0)});
    }
    at += (size_t{set.secondaryCount} + 1) * EXFAT_ENTRY_SIZE;
  }
  bytes = {};
  if (children.empty()) return false;
  const auto count = static_cast<uint32_t>(children.size());
  const uint32_t first = nodes_.AddBlock(std::move(children), std::move(names));
  nodes_[node].firstChild = first;
  nodes_[node].childCount = count;
  for (uint32_t k = 0; k < count; ++k) nodes_.SetExFatExtra(first + k, extras[k]);
  for (const Pending& p : pending) {
    // Nothing listed in or below it: the directory goes, as an empty one does on FAT.
    const bool inner = ScanDirectory(p.directory, first + p.child, depth + 1);
    Node& child = nodes_[first + p.child];
    child.record.holdsDeleted = inner ? 1 : 0;
    child.record.isEmpty = inner ? 0 : 1;
    listed = listed || inner;
  }
  return listed;
}

bool ExFatDirectoryScan::TakeSet(const Directory& dir, const ExFatEntrySet& set, int32_t depth,
                                 std::vector<Node>& children, RecordNames& names, std::vector<Pending>& pending) {
  const bool deleted = set.deleted || dir.deleted;
  if (set.IsDirectory()) {
    TakeDirectory(dir, set, depth, deleted, children, names, pending);
    return false;
  }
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
  Node file = NodeOf(dir, set, depth, ENTRY_DELETED_FILE, names);
  file.record.condition = set.dataLength > 0 ? ConditionOf(set) : 0;
  children.push_back(file);
  return true;
}

void ExFatDirectoryScan::TakeDirectory(const Directory& dir, const ExFatEntrySet& set, int32_t depth, bool deleted,
                                       std::vector<Node>& children, RecordNames& names,
                                       std::vector<Pending>& pending) {
  const ExFatFileClusters clusters = volume_.FileClusters();
  if (!clusters.InHeap(set.firstCluster)) {
    if (deleted) ++volume_.notListed.judgedGarbage;
    return;
  }
  if (deleted && volume_.Bitmap().InUse(set.firstCluster)) {
    ++volume_.notListed.startClusterInUse;
    return;
  }
  if (visited_[set.firstCluster] || depth >= SCAN_MAX_DEPTH) return;
  visited_[set.firstCluster] = true;

  Pending next;
  next.child = static_cast<uint32_t>(children.size());
  next.directory.firstCluster = set.firstCluster;
  next.directory.deleted = deleted;
  next.directory.bytes = std::min(set.dataLength, kMaxDirectoryBytes);
  clusters.Runs(set.firstCluster, ClustersFor(next.directory.bytes, volume_.bytesPerCluster), set.NoFatChain(),
                next.directory.runs);
  Node directory = NodeOf(dir, set, depth, deleted ? ENTRY_DELETED_DIR : ENTRY_DIRECTORY, names);
  // A live directory keeps the template's raw entry, as on FAT.
  directory.record.hasRawEntry = deleted;
  children.push_back(directory);
  pending.push_back(std::move(next));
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

ExFatDirectoryScan::Node ExFatDirectoryScan::NodeOf(const Directory& dir, const ExFatEntrySet& set, int32_t depth,
                                                    int32_t kind, RecordNames& names) {
  Node node;
  ScanTreeNodes::Found& record = node.record;
  record.inFixedRoot = dir.root ? 1 : 0;
  record.dirStartCluster = dir.firstCluster;
  record.dirStartSector = (dir.firstCluster - 2) * volume_.sectorsPerCluster + volume_.firstDataSector;
  record.inDeletedDir = dir.deleted ? 1 : 0;
  // exFAT keeps the whole name, first character included.
  WideCharToMultiByte(set.Name(), nameText_);
  record.name = names.Add(std::string_view(nameText_).substr(0, Utf8CutLength(nameText_, ENTRY_NAME_SIZE - 1)));
  record.attributes = static_cast<uint8_t>(set.attributes & 0xFF);
  record.startCluster = set.firstCluster;
  record.startSector = (set.firstCluster - 2) * volume_.sectorsPerCluster + volume_.firstDataSector;
  // Directories keep the template's size, as on FAT.
  record.fileSize = kind == ENTRY_DELETED_FILE ? static_cast<uint32_t>(std::min<uint64_t>(
                                                     set.dataLength, std::numeric_limits<uint32_t>::max()))
                                               : volume_.templateRecord.fileSize;
  record.depth = depth;
  record.kind = kind;
  std::copy(set.fileEntry.begin(), set.fileEntry.end(), record.rawEntry.begin());
  record.hasRawEntry = true;
  return node;
}
