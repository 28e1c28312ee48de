#include "scan/LostDirectoryClusters.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>
#include <utility>

#include "format/DirectoryEntry.h"
#include "format/LittleEndian.h"
#include "format/LongNameSlot.h"
#include "scan/EntryChecks.h"
#include "scan/LongName.h"
#include "scan/ShortName.h"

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
constexpr uint32_t kMaxSectorsPerRead = 0xFFFF;
// Blocks at least this long are read two at a time, side by side: handing a read to the
// other thread costs about what copying this many bytes does.
constexpr size_t kReadBesideBytes = size_t{256} << 10;
// A name has at most 20 long-name slots.
constexpr int kMaxNameSlots = 20;
constexpr uint8_t kSequenceMask = 0x1F;
constexpr uint8_t kSequenceUnusedBits = 0xA0;
constexpr size_t kLongNameType = 12;
constexpr size_t kLongNameCluster = 26;
// Successors looked at for one cluster: a crafted volume of identical-looking clusters
// cannot make linking cost the square of their number.
constexpr uint32_t kMaxTriedPerCluster = 64;
constexpr int kAllocationRounds = 2;
// Marks a cluster whose subdirectories name different parents.
constexpr uint32_t kParentsDisagree = 1;
constexpr uint8_t kDot = 0x2E;
constexpr uint8_t kSpace = 0x20;

bool IsDot(std::span<const uint8_t> entry) {
  if (entry[0] != kDot) return false;
  for (size_t i = 1; i < DIR_NAME_LENGTH; ++i) {
    if (entry[i] != kSpace) return false;
  }
  return true;
}

bool IsDotDot(std::span<const uint8_t> entry) {
  if (entry[0] != kDot || entry[1] != kDot) return false;
  for (size_t i = 2; i < DIR_NAME_LENGTH; ++i) {
    if (entry[i] != kSpace) return false;
  }
  return true;
}

// Bytes a short name never holds: controls, lower case and the characters DOS refuses.
// The first byte may be the deletion mark, or 05h standing for it.
bool ShortNameBytesValid(std::span<const uint8_t> entry) {
  constexpr std::array<uint8_t, 16> kRefused = {'"', '*', '+', ',', '/', ':', ';', '<',
                                                 '=', '>', '?', '[', '\\', ']', '|', 0x7F};
  for (size_t i = 0; i < DIR_NAME_LENGTH; ++i) {
    const uint8_t byte = entry[i];
    if (i == 0 && (byte == DELETED_MARK || byte == 0x05)) continue;
    if (byte < kSpace || (byte >= 'a' && byte <= 'z')) return false;
    if (std::find(kRefused.begin(), kRefused.end(), byte) != kRefused.end()) return false;
  }
  // A name does not start with a space.
  return entry[0] != kSpace;
}
}  // namespace

struct LostDirectoryClusters::Reading {
  bool isFirstCluster = false;
  bool full = false;
  bool hasTrailingName = false;
  uint8_t trailingChecksum = 0;
  bool hasLeadingChecksum = false;
  uint8_t leadingChecksum = 0;
  bool leadingDeletedShort = false;
  bool leadingNameContinues = false;
  uint32_t dotDot = 0;
  uint32_t allocationEnd = 0;
  std::vector<uint32_t> subdirectories;
};

LostDirectoryClusters::LostDirectoryClusters(const ClusterMap& clusters, SectorReader read,
                                             const UsedClusters* usedMap, bool concurrentReads)
    : clusters_(clusters), read_(std::move(read)), usedMap_(usedMap), concurrentReads_(concurrentReads) {}

bool LostDirectoryClusters::LooksLikeDirectory(uint32_t c, std::span<const uint8_t> cluster) const {
  Reading reading;
  return Classify(c, cluster, reading);
}

bool LostDirectoryClusters::Classify(uint32_t c, std::span<const uint8_t> cluster, Reading& reading) const {
  const size_t slots = cluster.size() / DIR_ENTRY_SIZE;
  if (slots == 0 || cluster[0] == END_OF_DIRECTORY) return false;
  const uint32_t bytesPerCluster = clusters_.Geometry().bytesPerCluster;
  int run = 0;  // long-name slots waiting for their short entry
  uint8_t runChecksum = 0;
  int shortEntries = 0;
  bool endSeen = false;
  uint32_t lastEnd = 0;

  for (size_t slot = 0; slot < slots; ++slot) {
    const size_t offset = slot * DIR_ENTRY_SIZE;
    const auto entry = cluster.subspan(offset, DIR_ENTRY_SIZE);
    const uint8_t first = entry[DIR_NAME];
    if (endSeen) {
      // Behind the end of a directory the slots were never used.
      if (first != END_OF_DIRECTORY) return false;
      continue;
    }
    if (first == END_OF_DIRECTORY) {
      endSeen = true;
      continue;
    }
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    if (attributes == ATTR_LONG_NAME) {
      if (le16(entry, kLongNameCluster) != 0 || entry[kLongNameType] != 0) return false;
      if (first != DELETED_MARK) {
        const uint8_t sequence = first & kSequenceMask;
        if ((first & kSequenceUnusedBits) != 0 || sequence == 0 || sequence > kMaxNameSlots) return false;
      }
      if (run > 0 && entry[LFN_CHECKSUM] != runChecksum) return false;
      if (run == 0) {
        runChecksum = entry[LFN_CHECKSUM];
        if (slot == 0) {
          reading.hasLeadingChecksum = true;
          reading.leadingChecksum = runChecksum;
          reading.leadingNameContinues = first != DELETED_MARK && (first & LFN_LAST_SLOT) == 0;
        }
      }
      if (++run > kMaxNameSlots) return false;
      continue;
    }

    // A short entry.
    if ((attributes & ATTR_VOLUME_LABEL) != 0) return false;
    const bool isDirectory = (attributes & ATTR_DIRECTORY) != 0;
    if (first == kDot) {
      // "." and ".." only open a directory's first cluster, and "." names the cluster.
      if (!isDirectory || run > 0) return false;
      if (slot == 0 && IsDot(entry)) {
        if (EntryStartCluster(entry, clusters_.IsFat32()) != c) return false;
      } else if (slot == 1 && reading.isFirstCluster == false && IsDotDot(entry) && IsDot(cluster.first(DIR_ENTRY_SIZE))) {
        reading.isFirstCluster = true;
        reading.dotDot = EntryStartCluster(entry, clusters_.IsFat32());
      } else {
        return false;
      }
    } else if (!ShortNameBytesValid(entry)) {
      return false;
    }
    if (EntryFaults(entry, true, clusters_) != 0) return false;

    if (run > 0) {
      const bool matches = first == DELETED_MARK
                               ? RestoreFirstCharacter(cluster, offset).longNameFound
                               : ShortNameChecksum(entry.first(DIR_NAME_LENGTH)) == runChecksum;
      if (!matches) return false;
      run = 0;
    } else if (slot == 0) {
      if (first == DELETED_MARK) {
        reading.leadingDeletedShort = true;
      } else {
        reading.hasLeadingChecksum = true;
        reading.leadingChecksum = ShortNameChecksum(entry.first(DIR_NAME_LENGTH));
      }
    }
    ++shortEntries;
    if (first == kDot) continue;
    const uint32_t start = EntryStartCluster(entry, clusters_.IsFat32());
    if (start < 2) continue;
    // In 64 bits: a size near 4 GiB would wrap.
    const uint64_t size = le32(entry, DIR_FILE_SIZE);
    const uint64_t span = isDirectory ? 1 : std::max<uint64_t>(1, (size + bytesPerCluster - 1) / bytesPerCluster);
    lastEnd = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{start} + span, clusters_.Geometry().clusterLimit));
    if (isDirectory) reading.subdirectories.push_back(start);
  }

  if (shortEntries == 0) return false;
  if (run > 0) {
    // A name without its short entry: only at the end of a cluster that runs on.
    if (endSeen) return false;
    reading.hasTrailingName = true;
    reading.trailingChecksum = runChecksum;
  }
  if (IsDot(cluster.first(DIR_ENTRY_SIZE)) && !reading.isFirstCluster) return false;
  reading.full = !endSeen;
  reading.allocationEnd = lastEnd > c ? lastEnd : c + 1;
  return true;
}

void LostDirectoryClusters::Search(ScanProgress* progress) {
  kept_.clear();
  store_.clear();
  held_.clear();
  heldStore_.clear();
  wanted_ = {};
  const VolumeGeometry& geometry = clusters_.Geometry();
  if (geometry.bytesPerCluster == 0 || geometry.sectorsPerCluster == 0) return;
  const uint32_t bySize = static_cast<uint32_t>(std::max<size_t>(1, kReadBytes / geometry.bytesPerCluster));
  const uint32_t chunk = std::max<uint32_t>(1, std::min(bySize, kMaxSectorsPerRead / geometry.sectorsPerCluster));
  PageAlignedBuffer<uint8_t> storage(size_t{chunk} * geometry.bytesPerCluster);
  const auto buffer = std::span<uint8_t>(storage.data(), storage.size());
  // Two blocks at a time where the reader allows it: one read here, one beside it.
  std::optional<BackgroundRead> beside;
  PageAlignedBuffer<uint8_t> secondStorage(concurrentReads_ ? storage.size() : 0);
  if (concurrentReads_) beside.emplace(read_);
  const auto secondBuffer = std::span<uint8_t>(secondStorage.data(), secondStorage.size());
  const uint32_t maxUsedBetween = kReadAlongBytes / geometry.bytesPerCluster;
  std::vector<std::pair<uint32_t, int32_t>> subdirectories;  // subdirectory start, kept index

  // The used-cluster map answers how many clusters of a run are in use from two counts:
  // the free total and the wholly free blocks come without a look at each FAT entry.
  std::optional<UsedClusters> ownMap;
  inUse_ = usedMap_ != nullptr ? usedMap_ : &ownMap.emplace(clusters_);
  const uint32_t limit = geometry.clusterLimit;
  progress_ = progress;
  shownPosition_ = -1;
  freeClusters_ = limit > 2 ? (limit - 2) - UsedIn(2, limit) : 0;
  if (progress_ != nullptr) {
    progress_->SetRange(0, kProgressSteps);
    progress_->SetStep(1);
    ShowProgress();
  }

  // Blocks of free clusters in cluster order; a few used clusters between two free ones
  // are read along, which costs less than another read.
  uint32_t blockStart = 0;
  uint32_t blockLength = 0;
  uint32_t usedSince = 0;  // used clusters behind the block's last free one
  std::optional<Block> waiting;  // a block waiting for a second to be read beside it
  auto readWaiting = [&] {
    if (!waiting) return;
    ReadRun(waiting->first, waiting->count, buffer, subdirectories);
    ShowProgress();
    waiting.reset();
  };
  auto flush = [&] {
    if (blockLength > 0) {
      const Block block{blockStart, blockLength};
      if (!beside || size_t{block.count} * geometry.bytesPerCluster < kReadBesideBytes) {
        readWaiting();
        ReadRun(block.first, block.count, buffer, subdirectories);
        ShowProgress();
      } else if (!waiting) {
        waiting = block;
      } else {
        ReadTwo(*waiting, block, buffer, secondBuffer, *beside, subdirectories);
        waiting.reset();
      }
    }
    blockLength = 0;
    usedSince = 0;
  };
  for (uint32_t c = 2; c < limit;) {
    if (blockLength == 0) {
      const uint32_t whole = std::min(chunk, limit - c);
      if (UsedIn(c, c + whole) == 0) {
        blockStart = c;
        blockLength = whole;
        flush();
        c += whole;
        continue;
      }
    }
    if (clusters_.Entry(c) != 0) {
      if (blockLength > 0 && ++usedSince > maxUsedBetween) flush();
      ++c;
      continue;
    }
    if (blockLength > 0 && blockLength + usedSince + 1 > chunk) flush();
    if (blockLength == 0) {
      blockStart = c;
      blockLength = 1;
    } else {
      blockLength += usedSince + 1;
    }
    usedSince = 0;
    ++c;
  }
  flush();
  readWaiting();
  beside.reset();
  progress_ = nullptr;
  inUse_ = nullptr;
  store_.shrink_to_fit();
  heldStore_.shrink_to_fit();
  wanted_ = {};

  TakeParentEvidence(subdirectories);
  LinkByNames();
  LinkByAllocation();
  LinkByParents();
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
                                    std::vector<std::pair<uint32_t, int32_t>>& subdirectories) {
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

void LostDirectoryClusters::ReadTwo(Block a, Block b, std::span<uint8_t> bufferA, std::span<uint8_t> bufferB,
                                    BackgroundRead& beside,
                                    std::vector<std::pair<uint32_t, int32_t>>& subdirectories) {
  const VolumeGeometry& geometry = clusters_.Geometry();
  const auto bytesA = bufferA.first(size_t{a.count} * geometry.bytesPerCluster);
  const auto bytesB = bufferB.first(size_t{b.count} * geometry.bytesPerCluster);
  beside.Start(clusters_.FirstSectorOfCluster(b.first), static_cast<uint16_t>(b.count * geometry.sectorsPerCluster),
               bytesB);
  const bool readA =
      read_(clusters_.FirstSectorOfCluster(a.first), static_cast<uint16_t>(a.count * geometry.sectorsPerCluster), bytesA);
  const bool readB = beside.Wait();
  // A block that did not read whole goes the way of a single read: again, then by halves.
  for (const auto& [block, bytes, read] : {std::tuple{a, bytesA, readA}, std::tuple{b, bytesB, readB}}) {
    if (read) {
      ++work_.readCalls;
      LookAt(block.first, block.count, bytes, subdirectories);
    } else {
      ReadRun(block.first, block.count, bytes, subdirectories);
    }
    ShowProgress();
  }
}

void LostDirectoryClusters::LookAt(uint32_t first, uint32_t count, std::span<const uint8_t> bytes,
                                   std::vector<std::pair<uint32_t, int32_t>>& subdirectories) {
  const VolumeGeometry& geometry = clusters_.Geometry();
  Reading reading;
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
    reading = Reading{};
    if (Classify(c, cluster, reading)) {
      Keep(c, cluster, reading, subdirectories);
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
  const bool opensDirectory = IsDot(first) && (first[DIR_ATTRIBUTES] & ATTR_DIRECTORY) != 0 &&
                              first[DIR_ATTRIBUTES] != ATTR_LONG_NAME &&
                              EntryStartCluster(first, clusters_.IsFat32()) == c;
  if (!named && !opensDirectory) return;
  held_.push_back(c);
  heldStore_.insert(heldStore_.end(), cluster.begin(), cluster.end());
  ++work_.held;
  std::vector<uint32_t> starts;
  for (size_t offset = 0; offset + DIR_ENTRY_SIZE <= cluster.size(); offset += DIR_ENTRY_SIZE) {
    const auto entry = cluster.subspan(offset, DIR_ENTRY_SIZE);
    if (entry[DIR_NAME] == END_OF_DIRECTORY) break;
    const uint8_t attributes = entry[DIR_ATTRIBUTES];
    if (attributes == ATTR_LONG_NAME || (attributes & ATTR_DIRECTORY) == 0 || entry[DIR_NAME] == kDot) continue;
    starts.push_back(EntryStartCluster(entry, clusters_.IsFat32()));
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

void LostDirectoryClusters::Keep(uint32_t c, std::span<const uint8_t> bytes, const Reading& reading,
                                 std::vector<std::pair<uint32_t, int32_t>>& subdirectories) {
  const auto index = static_cast<int32_t>(kept_.size());
  Kept kept;
  kept.cluster = c;
  kept.allocationEnd = reading.allocationEnd;
  kept.dotDot = reading.dotDot;
  kept.set = index;
  kept.tail = index;
  kept.head = index;
  kept.trailingChecksum = reading.trailingChecksum;
  kept.leadingChecksum = reading.leadingChecksum;
  kept.isFirstCluster = reading.isFirstCluster;
  kept.full = reading.full;
  kept.hasTrailingName = reading.hasTrailingName;
  kept.hasLeadingChecksum = reading.hasLeadingChecksum;
  kept.leadingDeletedShort = reading.leadingDeletedShort;
  kept.leadingNameContinues = reading.leadingNameContinues;
  kept_.push_back(kept);
  store_.insert(store_.end(), bytes.begin(), bytes.end());
  for (const uint32_t start : reading.subdirectories) subdirectories.emplace_back(start, index);
  ++work_.candidates;
}

void LostDirectoryClusters::TakeParentEvidence(const std::vector<std::pair<uint32_t, int32_t>>& subdirectories) {
  for (const auto& [start, index] : subdirectories) {
    const int32_t sub = IndexOf(start);
    if (sub == kNone || !kept_[static_cast<size_t>(sub)].isFirstCluster) continue;
    const uint32_t parent = kept_[static_cast<size_t>(sub)].dotDot;
    Kept& holder = kept_[static_cast<size_t>(index)];
    if (parent < 2 || parent == holder.cluster) continue;
    if (holder.parentEvidence == 0) {
      holder.parentEvidence = parent;
    } else if (holder.parentEvidence != parent) {
      holder.parentEvidence = kParentsDisagree;
    }
  }
  for (Kept& kept : kept_) {
    if (kept.parentEvidence == kParentsDisagree) kept.parentEvidence = 0;
  }
}

bool LostDirectoryClusters::NamesAgree(int32_t p, int32_t x) const {
  const Kept& before = kept_[static_cast<size_t>(p)];
  const Kept& after = kept_[static_cast<size_t>(x)];
  if (!before.hasTrailingName) return !after.leadingNameContinues;
  if (after.hasLeadingChecksum) return after.leadingChecksum == before.trailingChecksum;
  if (!after.leadingDeletedShort) return false;
  // The deleted short entry lost its first character; the long name at the end of the
  // cluster before gives it back, and then the checksum must match.
  const std::span<const uint8_t> previous = Content(before.cluster);
  const std::span<const uint8_t> next = Content(after.cluster);
  std::array<uint8_t, 2 * DIR_ENTRY_SIZE> joined{};
  std::copy_n(previous.end() - static_cast<std::ptrdiff_t>(DIR_ENTRY_SIZE), DIR_ENTRY_SIZE, joined.begin());
  std::copy_n(next.begin(), DIR_ENTRY_SIZE, joined.begin() + DIR_ENTRY_SIZE);
  return RestoreFirstCharacter(joined, DIR_ENTRY_SIZE).longNameFound;
}

bool LostDirectoryClusters::ParentsAgree(int32_t p, int32_t x) {
  const uint32_t parent = kept_[static_cast<size_t>(x)].parentEvidence;
  if (parent == 0) return true;
  const Kept& head = kept_[static_cast<size_t>(kept_[static_cast<size_t>(Find(p))].head)];
  return !head.isFirstCluster || head.cluster == parent;
}

bool LostDirectoryClusters::Link(int32_t p, int32_t x) {
  Kept& before = kept_[static_cast<size_t>(p)];
  Kept& after = kept_[static_cast<size_t>(x)];
  if (before.next != kNone || after.previous != kNone || after.isFirstCluster || !before.full) return false;
  const int32_t setBefore = Find(p);
  const int32_t setAfter = Find(x);
  if (setBefore == setAfter) return false;
  before.next = x;
  after.previous = p;
  Kept& joined = kept_[static_cast<size_t>(setBefore)];
  kept_[static_cast<size_t>(setAfter)].set = setBefore;
  joined.tail = kept_[static_cast<size_t>(setAfter)].tail;
  return true;
}

void LostDirectoryClusters::LinkByNames() {
  // A name's 8-bit checksum alone matches one cluster in 256 by chance, so the name is
  // looked for where the directory can have grown to: from the end of its last file's
  // data on, in cluster order.
  for (size_t k = 0; k < kept_.size(); ++k) {
    const auto p = static_cast<int32_t>(k);
    if (!kept_[k].full || !kept_[k].hasTrailingName) continue;
    uint32_t tried = 0;
    for (int32_t x = LowerBound(kept_[k].allocationEnd);
         x != kNone && x < static_cast<int32_t>(kept_.size()) && tried < kMaxTriedPerCluster; ++x, ++tried) {
      ++work_.proposalsTried;
      const Kept& after = kept_[static_cast<size_t>(x)];
      if (after.isFirstCluster || after.previous != kNone || Find(x) == Find(p)) continue;
      if (!NamesAgree(p, x) || !ParentsAgree(p, x)) continue;
      if (Link(p, x)) ++work_.nameLinks;
      break;
    }
  }
}

void LostDirectoryClusters::LinkByAllocation() {
  for (int round = 0; round < kAllocationRounds; ++round) {
    // (gap, before, after): the nearest continuation wins where two clusters want one.
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> proposals;
    for (size_t k = 0; k < kept_.size(); ++k) {
      const auto p = static_cast<int32_t>(k);
      if (!kept_[k].full || kept_[k].next != kNone) continue;
      const uint32_t end = kept_[k].allocationEnd;
      uint32_t tried = 0;
      for (int32_t x = LowerBound(end); x != kNone && x < static_cast<int32_t>(kept_.size()) &&
                                         tried < kMaxTriedPerCluster;
           ++x, ++tried) {
        ++work_.proposalsTried;
        const Kept& after = kept_[static_cast<size_t>(x)];
        if (after.isFirstCluster || after.previous != kNone || Find(x) == Find(p)) continue;
        if (!NamesAgree(p, x) || !ParentsAgree(p, x)) continue;
        proposals.emplace_back(after.cluster - end, p, x);
        break;
      }
    }
    if (proposals.empty()) return;
    std::sort(proposals.begin(), proposals.end());
    for (const auto& [gap, p, x] : proposals) {
      if (Link(p, x)) ++work_.allocationLinks;
    }
  }
}

void LostDirectoryClusters::LinkByParents() {
  // What is left with a parent named by its subdirectories goes to that directory's end.
  for (size_t k = 0; k < kept_.size(); ++k) {
    const Kept& after = kept_[k];
    if (after.parentEvidence == 0 || after.previous != kNone || after.isFirstCluster) continue;
    const int32_t parent = IndexOf(after.parentEvidence);
    if (parent == kNone || !kept_[static_cast<size_t>(parent)].isFirstCluster) continue;
    const int32_t tail = kept_[static_cast<size_t>(Find(parent))].tail;
    ++work_.proposalsTried;
    if (NamesAgree(tail, static_cast<int32_t>(k)) && Link(tail, static_cast<int32_t>(k))) ++work_.parentLinks;
  }
}

int32_t LostDirectoryClusters::Find(int32_t k) {
  int32_t root = k;
  while (kept_[static_cast<size_t>(root)].set != root) root = kept_[static_cast<size_t>(root)].set;
  while (kept_[static_cast<size_t>(k)].set != root) {
    const int32_t next = kept_[static_cast<size_t>(k)].set;
    kept_[static_cast<size_t>(k)].set = root;
    k = next;
  }
  return root;
}

int32_t LostDirectoryClusters::LowerBound(uint32_t c) const {
  const auto at = std::lower_bound(kept_.begin(), kept_.end(), c,
                                   [](const Kept& kept, uint32_t value) { return kept.cluster < value; });
  return at == kept_.end() ? kNone : static_cast<int32_t>(at - kept_.begin());
}

int32_t LostDirectoryClusters::IndexOf(uint32_t c) const {
  const int32_t at = LowerBound(c);
  return (at != kNone && kept_[static_cast<size_t>(at)].cluster == c) ? at : kNone;
}

bool LostDirectoryClusters::IsKept(uint32_t c) const { return IndexOf(c) != kNone; }

bool LostDirectoryClusters::IsTaken(uint32_t c) const {
  const int32_t at = IndexOf(c);
  return at != kNone && kept_[static_cast<size_t>(at)].taken;
}

std::span<const uint8_t> LostDirectoryClusters::Content(uint32_t c) const {
  const int32_t at = IndexOf(c);
  if (at == kNone) return {};
  const size_t bytes = clusters_.Geometry().bytesPerCluster;
  return std::span<const uint8_t>(store_).subspan(static_cast<size_t>(at) * bytes, bytes);
}

std::span<const uint8_t> LostDirectoryClusters::ReadContent(uint32_t c) const {
  const std::span<const uint8_t> kept = Content(c);
  if (!kept.empty()) return kept;
  const auto at = std::lower_bound(held_.begin(), held_.end(), c);
  if (at == held_.end() || *at != c) return {};
  const size_t bytes = clusters_.Geometry().bytesPerCluster;
  return std::span<const uint8_t>(heldStore_).subspan(static_cast<size_t>(at - held_.begin()) * bytes, bytes);
}

uint32_t LostDirectoryClusters::Successor(uint32_t c) const {
  const int32_t at = IndexOf(c);
  if (at == kNone || kept_[static_cast<size_t>(at)].next == kNone) return 0;
  return kept_[static_cast<size_t>(kept_[static_cast<size_t>(at)].next)].cluster;
}

std::vector<uint32_t> LostDirectoryClusters::TakeChain(uint32_t c, uint64_t maxClusters) {
  std::vector<uint32_t> chain;
  int32_t at = IndexOf(c);
  while (at != kNone && chain.size() < maxClusters) {
    Kept& kept = kept_[static_cast<size_t>(at)];
    if (kept.taken) break;
    kept.taken = true;
    chain.push_back(kept.cluster);
    at = kept.next;
  }
  return chain;
}

std::vector<uint32_t> LostDirectoryClusters::UntakenChainHeads() const {
  std::vector<uint32_t> heads;
  for (const bool firstClusters : {false, true}) {
    for (const Kept& kept : kept_) {
      if (kept.taken || kept.isFirstCluster != firstClusters) continue;
      if (kept.previous != kNone && !kept_[static_cast<size_t>(kept.previous)].taken) continue;
      heads.push_back(kept.cluster);
    }
  }
  return heads;
}
