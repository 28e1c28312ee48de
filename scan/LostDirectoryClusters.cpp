#include "scan/LostDirectoryClusters.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "format/DirectoryEntry.h"

namespace {
// Free clusters are read in runs of up to this many bytes. Smaller reads, a block that
// stays in the CPU's cache, measured slower: the device's read-ahead window copies every
// sequential read below its 1 MiB once more, and the kernel's copy out of the page cache
// costs per call. The buffer starts on a page (PageAlignedBuffer).
constexpr size_t kReadBytes = size_t{1} << 20;
// The progress display's range while the search runs.
constexpr uint16_t kProgressSteps = 100;
// Used clusters between two free ones are read along while they come to no more than
// this: about what one more read call costs, measured as the kernel's copy of the same
// bytes out of the page cache. A wider gap is cheaper skipped.
constexpr uint32_t kReadAlongBytes = 4096;
}  // namespace

LostDirectoryClusters::LostDirectoryClusters(const ClusterMap& clusters, SectorReader read,
                                             const UsedClusters* usedMap, uint64_t readableSectors)
    : clusters_(clusters),
      read_(std::move(read)),
      usedMap_(usedMap),
      readableSectors_(readableSectors),
      check_(clusters),
      chains_(clusters.Geometry().bytesPerCluster) {}

bool LostDirectoryClusters::LooksLikeDirectory(uint32_t c, std::span<const uint8_t> cluster) const {
  DirectoryClusterReading reading;
  return check_.Classify(c, cluster, reading);
}

void LostDirectoryClusters::Search(ScanProgress* progress) {
  chains_.Clear();
  held_.clear();
  heldStore_.clear();
  wanted_ = {};
  const VolumeGeometry& geometry = clusters_.Geometry();
  if (geometry.bytesPerCluster == 0 || geometry.sectorsPerCluster == 0) return;

  // The used-cluster map answers how many clusters of a run are in use from two counts:
  // the free total and the wholly free blocks come without a look at each FAT entry.
  std::optional<UsedClusters> ownMap;
  inUse_ = usedMap_ != nullptr ? usedMap_ : &ownMap.emplace(clusters_);
  const uint32_t limit = geometry.clusterLimit;
  const uint32_t end = ReadableEnd();
  progress_ = progress;
  shownPosition_ = -1;
  freeClusters_ = end > 2 ? (end - 2) - UsedIn(2, end) : 0;
  work_.clustersPastEnd = limit > end ? (limit - end) - UsedIn(end, limit) : 0;
  if (progress_ != nullptr) {
    progress_->SetRange(0, kProgressSteps);
    progress_->SetStep(1);
    ShowProgress();
  }
  Subdirectories subdirectories;
  ReadFreeSpace(end, subdirectories);
  progress_ = nullptr;
  inUse_ = nullptr;
  chains_.ShrinkToFit();
  heldStore_.shrink_to_fit();
  wanted_ = {};

  chains_.LinkAll(subdirectories);
  const LostClusterChains::LinkWork& linked = chains_.Done();
  work_.candidates = chains_.Size();
  work_.proposalsTried = linked.proposalsTried;
  work_.nameLinks = linked.nameLinks;
  work_.allocationLinks = linked.allocationLinks;
  work_.parentLinks = linked.parentLinks;
}

uint32_t LostDirectoryClusters::ReadableEnd() const {
  const VolumeGeometry& geometry = clusters_.Geometry();
  if (readableSectors_ == kWholeVolume) return geometry.clusterLimit;
  if (readableSectors_ <= geometry.firstDataSector) return std::min<uint32_t>(2, geometry.clusterLimit);
  const uint64_t whole = (readableSectors_ - geometry.firstDataSector) / geometry.sectorsPerCluster + 2;
  return static_cast<uint32_t>(std::min<uint64_t>(whole, geometry.clusterLimit));
}

void LostDirectoryClusters::ReadFreeSpace(uint32_t end, Subdirectories& subdirectories) {
  const VolumeGeometry& geometry = clusters_.Geometry();
  const uint32_t bySize = static_cast<uint32_t>(std::max<size_t>(1, kReadBytes / geometry.bytesPerCluster));
  const uint32_t chunk = std::max<uint32_t>(1, std::min(bySize, MAX_SECTORS_PER_READ / geometry.sectorsPerCluster));
  PageAlignedBuffer<uint8_t> storage(size_t{chunk} * geometry.bytesPerCluster);
  const auto buffer = std::span<uint8_t>(storage.data(), storage.size());
  FreeSpaceReadPlan plan(clusters_, *inUse_, chunk, kReadAlongBytes / geometry.bytesPerCluster, end);
  FreeSpaceReadPlan::Block block;
  while (plan.Next(block)) {
    ReadRun(block.first, block.count, buffer, subdirectories);
    ShowProgress();
  }
}

uint32_t LostDirectoryClusters::UsedIn(uint32_t from, uint32_t to) const {
  return inUse_->UsedBefore(to) - inUse_->UsedBefore(from);
}

void LostDirectoryClusters::ShowProgress() {
  if (progress_ == nullptr) return;
  // Clusters that failed to read count as done: the position reaches the end either way.
  const uint64_t done = std::min(freeClusters_, work_.clustersRead + work_.clustersUnread);
  const int position = freeClusters_ == 0 ? kProgressSteps
                                          : static_cast<int>(done * kProgressSteps / freeClusters_);
  // The display repaints on every call: only a step it shows is passed on.
  if (position == shownPosition_) return;
  shownPosition_ = position;
  progress_->SetPos(position);
}

bool LostDirectoryClusters::ReadRun(uint32_t first, uint32_t count, std::span<uint8_t> buffer,
                                    Subdirectories& subdirectories) {
  const VolumeGeometry& geometry = clusters_.Geometry();
  const auto bytes = buffer.first(size_t{count} * geometry.bytesPerCluster);
  ++work_.readCalls;
  if (!read_(clusters_.FirstSectorOfCluster(first), static_cast<uint16_t>(count * geometry.sectorsPerCluster),
             bytes)) {
    ++work_.failedReads;
    // An image that ends inside the block: what lies in front of the end is read by
    // halves, a few reads, and nothing behind a half that fails.
    if (count == 1) {
      work_.clustersUnread += clusters_.Entry(first) == 0 ? 1 : 0;
      return false;
    }
    const uint32_t half = count / 2;
    if (ReadRun(first, half, buffer, subdirectories)) return ReadRun(first + half, count - half, buffer, subdirectories);
    for (uint32_t k = half; k < count; ++k) work_.clustersUnread += clusters_.Entry(first + k) == 0 ? 1 : 0;
    return false;
  }
  LookAt(first, count, bytes, subdirectories);
  return true;
}

void LostDirectoryClusters::LookAt(uint32_t first, uint32_t count, std::span<const uint8_t> bytes,
                                   Subdirectories& subdirectories) {
  const VolumeGeometry& geometry = clusters_.Geometry();
  DirectoryClusterReading reading;
  const bool allFree = UsedIn(first, first + count) == 0;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t c = first + k;
    if (!allFree && clusters_.Entry(c) != 0) continue;
    ++work_.clustersRead;
    const auto cluster = std::span<const uint8_t>(bytes).subspan(size_t{k} * geometry.bytesPerCluster,
                                                                 geometry.bytesPerCluster);
    while (!wanted_.empty() && wanted_.top() < c) wanted_.pop();
    // Most free clusters hold zeros or file data: the first slot settles them.
    if (cluster[DIR_NAME] == END_OF_DIRECTORY && (wanted_.empty() || wanted_.top() != c)) continue;
    reading = DirectoryClusterReading{};
    if (check_.Classify(c, cluster, reading)) {
      const int32_t index = chains_.Add(c, cluster, reading);
      for (const uint32_t start : reading.subdirectories) subdirectories.emplace_back(start, index);
      WantSubdirectories(c, reading.subdirectories);
    } else {
      HoldIfWanted(c, cluster);
    }
  }
}

void LostDirectoryClusters::HoldIfWanted(uint32_t c, std::span<const uint8_t> cluster) {
  const bool named = !wanted_.empty() && wanted_.top() == c;
  const auto first = cluster.first(DIR_ENTRY_SIZE);
  // A directory's first cluster opens with "." naming that cluster; file data seldom does.
  const bool opensDirectory = DotEntryKind(first, DOT_TEST_WHOLE_NAME) == DOT_ENTRY_SELF &&
                              (first[DIR_ATTRIBUTES] & ATTR_DIRECTORY) != 0 &&
                              first[DIR_ATTRIBUTES] != ATTR_LONG_NAME &&
                              clusters_.Operations().StartCluster(first) == c;
  if (!named && !opensDirectory) return;
  held_.push_back(c);
  heldStore_.insert(heldStore_.end(), cluster.begin(), cluster.end());
  ++work_.held;
  std::vector<uint32_t> starts;
  for (size_t offset = 0; offset + DIR_ENTRY_SIZE <= cluster.size(); offset += DIR_ENTRY_SIZE) {
    const auto entry = cluster.subspan(offset, DIR_ENTRY_SIZE);
    if (entry[DIR_NAME] == END_OF_DIRECTORY) break;
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    if (attributes == ATTR_LONG_NAME || (attributes & ATTR_DIRECTORY) == 0 || entry[DIR_NAME] == DOT_NAME_BYTE) {
      continue;
    }
    starts.push_back(clusters_.Operations().StartCluster(entry));
  }
  WantSubdirectories(c, starts);
}

void LostDirectoryClusters::WantSubdirectories(uint32_t c, const std::vector<uint32_t>& starts) {
  // Only clusters still ahead and free can be held when the search comes to them; a
  // cluster holds at most one directory cluster's slots, so the queue stays in
  // proportion to what is kept and held.
  for (const uint32_t start : starts) {
    if (start > c && start < clusters_.Geometry().clusterLimit && clusters_.Entry(start) == 0) wanted_.push(start);
  }
}

std::span<const uint8_t> LostDirectoryClusters::ReadContent(uint32_t c) const {
  const std::span<const uint8_t> kept = Content(c);
  if (!kept.empty()) return kept;
  const auto at = std::lower_bound(held_.begin(), held_.end(), c);
  if (at == held_.end() || *at != c) return {};
  const size_t bytes = clusters_.Geometry().bytesPerCluster;
  return std::span<const uint8_t>(heldStore_).subspan(static_cast<size_t>(at - held_.begin()) * bytes, bytes);
}
