#include "scan/ScanTree.h"

#include <algorithm>
#include <new>
#include <utility>

ScanTree::ScanTree(ScanTreeNodes nodes, std::vector<uint32_t> lostFolders, const DeletedEntry& drive,
                   const DeletedEntry& templateRecord, const DeletedEntry& lastDirectory, bool rootLoaded)
    : nodes_(std::move(nodes)), lostFolders_(std::move(lostFolders)), drive_(drive), template_(templateRecord),
      lastDirectory_(lastDirectory), rootLoaded_(rootLoaded) {
  // Allocated once: every node but the drive may be a record, and those judged empty are
  // few beside them.
  preOrder_.Reserve(nodes_.empty() ? 0 : nodes_.size() - 1);
  Visit([this](uint32_t node) { preOrder_.Push(node, nodes_[node].record.depth); });
  recordCount_ = static_cast<int32_t>(preOrder_.Size());
}

ScanTree::ScanTree(ScanTreeNodes nodes, std::vector<uint32_t> lostFolders, PreOrder preOrder,
                   const DeletedEntry& drive, const DeletedEntry& templateRecord, const DeletedEntry& lastDirectory,
                   bool rootLoaded)
    : nodes_(std::move(nodes)), lostFolders_(std::move(lostFolders)), drive_(drive), template_(templateRecord),
      lastDirectory_(lastDirectory), rootLoaded_(rootLoaded), preOrder_(std::move(preOrder)) {
  recordCount_ = static_cast<int32_t>(preOrder_.Size());
}

void ScanTree::Visit(const std::function<void(uint32_t node)>& emit) const {
  if (nodes_.empty()) return;
  // The drive's children are the root's entries, then the lost-cluster folders.
  auto childCount = [&](uint32_t node) {
    return nodes_[node].childCount + (node == 0 ? static_cast<uint32_t>(lostFolders_.size()) : 0u);
  };
  auto childAt = [&](uint32_t node, uint32_t k) {
    return k < nodes_[node].childCount ? nodes_[node].firstChild + k : lostFolders_[k - nodes_[node].childCount];
  };
  // Records found empty are left out (their subtrees hold only empty directories, but each
  // node is judged on its own).
  std::vector<std::pair<uint32_t, uint32_t>> stack;  // node, next child
  stack.emplace_back(0, 0);
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == childCount(node)) {
      stack.pop_back();
      continue;
    }
    const uint32_t child = childAt(node, next++);
    if (nodes_[child].record.isEmpty != 1) emit(child);
    stack.emplace_back(child, 0);
  }
}

DeletedEntry ScanTree::DriveRecord() const {
  DeletedEntry drive = drive_;
  if (!nodes_.empty()) {
    drive.kind = nodes_[0].record.kind;
    drive.holdsDeleted = nodes_[0].record.holdsDeleted;
  }
  return drive;
}

DeletedEntry ScanTree::Materialize(uint32_t node, int32_t index) const {
  // The template's other fields stay as the volume open set them for the whole scan.
  DeletedEntry record = template_;
  const Found& found = nodes_[node].record;
  const std::string_view name = nodes_.Name(node);
  SetEntryName(record, name.substr(0, name.find('\0')));  // up to a NUL, as the record keeps it
  record.attributes = found.attributes;
  record.condition = found.condition;
  record.startCluster = found.startCluster;
  record.startSector = found.startSector;
  record.fileSize = found.fileSize;
  record.depth = found.depth;
  record.kind = found.kind;
  record.holdsDeleted = found.holdsDeleted;
  record.isEmpty = found.isEmpty;
  record.inFixedRoot = found.inFixedRoot;
  record.dirStartSector = found.dirStartSector;
  record.dirStartCluster = found.dirStartCluster;
  record.inDeletedDir = found.inDeletedDir;
  record.firstLetter = found.firstLetter;
  if (!losses_.empty()) {
    const auto loss = std::lower_bound(losses_.begin(), losses_.end(), index,
                                       [](const SharedClusterLoss& l, int32_t i) { return l.index < i; });
    if (loss != losses_.end() && loss->index == index) {
      record.conditionReason = loss->reason;
      record.otherClaimant = loss->other;
      record.sharedCluster = loss->cluster;
    }
  }
  const ScanTreeNodes::ExFatExtra extra = nodes_.ExFatExtraOf(node);
  record.exFatFlags = extra.flags;
  record.dataLength = extra.dataLength;
  record.validDataLength = extra.validDataLength;
  if (found.hasRawEntry) std::copy(found.rawEntry.begin(), found.rawEntry.end(), record.rawEntry);
  if (found.kind == ENTRY_DELETED_FILE) SetEntrySizeText(record, found.fileSize);
  return record;
}

void ScanTree::AddSharedClusterLoss(const SharedClusterLoss& loss) {
  losses_.push_back(loss);
  const auto at = std::lower_bound(otherClaimants_.begin(), otherClaimants_.end(), loss.other);
  if (at == otherClaimants_.end() || *at != loss.other) otherClaimants_.insert(at, loss.other);
}

void ScanTree::LayOut(CDeletedEntryArray& entries) const {
  const int32_t size = 1 + recordCount_ + (rootLoaded_ ? 1 : 0);
  // One block for everything, with room for the end-of-list record the scanner appends;
  // each record is written whole, so the block is not zero-filled first.
  if (!entries.SetSizeForOverwrite(size, 1)) throw std::bad_alloc();
  entries[0] = DriveRecord();
  int32_t at = 1;
  Visit([&](uint32_t node) {
    entries[at] = Materialize(node, at);
    ++at;
  });
  if (rootLoaded_) entries[at] = lastDirectory_;
}

void ScanTree::ForEachRecord(const RecordVisitor& visit) const {
  visit(0, DriveRecord());
  int32_t at = 1;
  Visit([&](uint32_t node) {
    visit(at, Materialize(node, at));
    ++at;
  });
  if (rootLoaded_) visit(at, lastDirectory_);
}

int32_t ScanTree::DepthAt(int32_t index) const {
  if (index == 0) return drive_.depth;
  if (index <= recordCount_) return preOrder_.DepthAt(static_cast<size_t>(index - 1));
  return lastDirectory_.depth;
}

void ScanTree::ForEachRecordIn(int32_t first, int32_t last, const RecordVisitor& visit) const {
  const int32_t end = std::min(last, IndexEnd());
  int32_t at = std::max(first, 0);
  if (at == 0 && at < end) visit(at++, DriveRecord());
  for (; at < end && at <= recordCount_; ++at) {
    visit(at, Materialize(preOrder_.NodeAt(static_cast<size_t>(at - 1)), at));
  }
  if (at < end) visit(at, lastDirectory_);
}
