#include "scan/LostClusterChains.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "format/DirectoryEntry.h"
#include "scan/LongName.h"

namespace {
// Successors looked at for one cluster: a crafted volume of identical-looking clusters
// cannot make linking cost the square of their number.
constexpr uint32_t kMaxTriedPerCluster = 64;
constexpr int kAllocationRounds = 2;
// Marks a cluster whose subdirectories name different parents.
constexpr uint32_t kParentsDisagree = 1;
}  // namespace

LostClusterChains::LostClusterChains(uint32_t bytesPerCluster) : bytesPerCluster_(bytesPerCluster) {}

void LostClusterChains::Clear() {
  kept_.clear();
  store_.clear();
  work_ = {};
}

int32_t LostClusterChains::Add(uint32_t c, std::span<const uint8_t> bytes, const DirectoryClusterReading& reading) {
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
  return index;
}

void LostClusterChains::ShrinkToFit() { store_.shrink_to_fit(); }

void LostClusterChains::LinkAll(const std::vector<Subdirectory>& subdirectories) {
  TakeParentEvidence(subdirectories);
  LinkByNames();
  LinkByAllocation();
  LinkByParents();
}

void LostClusterChains::TakeParentEvidence(const std::vector<Subdirectory>& subdirectories) {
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

int32_t LostClusterChains::FirstFitAfter(int32_t p) {
  const auto size = static_cast<int32_t>(kept_.size());
  uint32_t tried = 0;
  for (int32_t x = LowerBound(kept_[static_cast<size_t>(p)].allocationEnd);
       x != kNone && x < size && tried < kMaxTriedPerCluster; ++x, ++tried) {
    ++work_.proposalsTried;
    const Kept& after = kept_[static_cast<size_t>(x)];
    if (after.isFirstCluster || after.previous != kNone || Find(x) == Find(p)) continue;
    if (NamesAgree(p, x) && ParentsAgree(p, x)) return x;
  }
  return kNone;
}

void LostClusterChains::LinkByNames() {
  // A name's 8-bit checksum alone matches one cluster in 256 by chance, so the name is
  // looked for where the directory can have grown to: from the end of its last file's
  // data on, in cluster order.
  for (size_t k = 0; k < kept_.size(); ++k) {
    if (!kept_[k].full || !kept_[k].hasTrailingName) continue;
    const auto p = static_cast<int32_t>(k);
    const int32_t x = FirstFitAfter(p);
    if (x != kNone && Link(p, x)) ++work_.nameLinks;
  }
}

void LostClusterChains::LinkByAllocation() {
  for (int round = 0; round < kAllocationRounds; ++round) {
    // (gap, before, after): the nearest continuation wins where two clusters want one.
    std::vector<std::tuple<uint32_t, int32_t, int32_t>> proposals;
    for (size_t k = 0; k < kept_.size(); ++k) {
      if (!kept_[k].full || kept_[k].next != kNone) continue;
      const auto p = static_cast<int32_t>(k);
      const int32_t x = FirstFitAfter(p);
      if (x == kNone) continue;
      proposals.emplace_back(kept_[static_cast<size_t>(x)].cluster - kept_[k].allocationEnd, p, x);
    }
    if (proposals.empty()) return;
    std::sort(proposals.begin(), proposals.end());
    for (const auto& [gap, p, x] : proposals) {
      if (Link(p, x)) ++work_.allocationLinks;
    }
  }
}

void LostClusterChains::LinkByParents() {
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

bool LostClusterChains::NamesAgree(int32_t p, int32_t x) const {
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

bool LostClusterChains::ParentsAgree(int32_t p, int32_t x) {
  const uint32_t parent = kept_[static_cast<size_t>(x)].parentEvidence;
  if (parent == 0) return true;
  const Kept& head = kept_[static_cast<size_t>(kept_[static_cast<size_t>(Find(p))].head)];
  return !head.isFirstCluster || head.cluster == parent;
}

bool LostClusterChains::Link(int32_t p, int32_t x) {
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

int32_t LostClusterChains::Find(int32_t k) {
  int32_t root = k;
  while (kept_[static_cast<size_t>(root)].set != root) root = kept_[static_cast<size_t>(root)].set;
  while (kept_[static_cast<size_t>(k)].set != root) {
    const int32_t next = kept_[static_cast<size_t>(k)].set;
    kept_[static_cast<size_t>(k)].set = root;
    k = next;
  }
  return root;
}

int32_t LostClusterChains::LowerBound(uint32_t c) const {
  const auto at = std::lower_bound(kept_.begin(), kept_.end(), c,
                                   [](const Kept& kept, uint32_t value) { return kept.cluster < value; });
  return at == kept_.end() ? kNone : static_cast<int32_t>(at - kept_.begin());
}

int32_t LostClusterChains::IndexOf(uint32_t c) const {
  const int32_t at = LowerBound(c);
  return (at != kNone && kept_[static_cast<size_t>(at)].cluster == c) ? at : kNone;
}

bool LostClusterChains::IsKept(uint32_t c) const { return IndexOf(c) != kNone; }

bool LostClusterChains::IsTaken(uint32_t c) const {
  const int32_t at = IndexOf(c);
  return at != kNone && kept_[static_cast<size_t>(at)].taken;
}

std::span<const uint8_t> LostClusterChains::Content(uint32_t c) const {
  const int32_t at = IndexOf(c);
  if (at == kNone) return {};
  return std::span<const uint8_t>(store_).subspan(static_cast<size_t>(at) * bytesPerCluster_, bytesPerCluster_);
}

uint32_t LostClusterChains::Successor(uint32_t c) const {
  const int32_t at = IndexOf(c);
  if (at == kNone || kept_[static_cast<size_t>(at)].next == kNone) return 0;
  return kept_[static_cast<size_t>(kept_[static_cast<size_t>(at)].next)].cluster;
}

std::vector<uint32_t> LostClusterChains::TakeChain(uint32_t c, uint64_t maxClusters) {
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

std::vector<uint32_t> LostClusterChains::UntakenChainHeads() const {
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
