#include "scan/ClusterClaims.h"

#include <algorithm>
#include <queue>
#include <set>
#include <utility>

namespace {
constexpr uint32_t kFirstDataCluster = 2;
}  // namespace

ClusterClaims::ClusterClaims(const VolumeGeometry& geometry, const UsedClusters& used)
    : geometry_(geometry), used_(used) {}

uint32_t ClusterClaims::NextFree(uint32_t c) const {
  const uint32_t limit = std::min(geometry_.clusterLimit, used_.ClusterLimit());
  if (c >= limit) return geometry_.clusterLimit;
  // The clusters [c, e) are all in use exactly while UsedBefore(e) - UsedBefore(c) = e - c:
  // the first free one is found by halving.
  const uint32_t before = used_.UsedBefore(c);
  if (used_.UsedBefore(limit) - before == limit - c) return geometry_.clusterLimit;
  uint32_t low = c;  // [c, low) all in use
  uint32_t high = limit;  // [c, high) holds a free one
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    if (used_.UsedBefore(mid) - before == mid - c) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

uint32_t ClusterClaims::FreeRunEnd(uint32_t c) const {
  const uint32_t limit = std::min(geometry_.clusterLimit, used_.ClusterLimit());
  // [c, e) are all free exactly while UsedBefore(e) = UsedBefore(c).
  const uint32_t before = used_.UsedBefore(c);
  if (used_.UsedBefore(limit) == before) return limit;
  uint32_t low = c + 1;  // [c, low) all free
  uint32_t high = limit;  // [c, high) holds a used one
  while (high - low > 1) {
    const uint32_t mid = low + (high - low) / 2;
    if (used_.UsedBefore(mid) == before) {
      low = mid;
    } else {
      high = mid;
    }
  }
  return low;
}

std::vector<ClusterClaims::Run> ClusterClaims::GatherRuns(uint32_t startCluster, uint32_t size) const {
  std::vector<Run> runs;
  const uint32_t bytesPerCluster = geometry_.bytesPerCluster;
  if (size == 0 || bytesPerCluster == 0) return runs;
  if (startCluster < kFirstDataCluster || startCluster >= geometry_.clusterLimit) return runs;
  uint64_t wanted = (uint64_t{size} + bytesPerCluster - 1) / bytesPerCluster;
  uint32_t c = startCluster;
  bool wrapped = false;
  while (wanted > 0) {
    const uint32_t first = NextFree(c);
    if (first >= geometry_.clusterLimit || (wrapped && first >= startCluster)) {
      if (wrapped) break;
      wrapped = true;
      c = kFirstDataCluster;
      continue;
    }
    uint32_t end = FreeRunEnd(first);
    if (wrapped) end = std::min(end, startCluster);
    const auto taken = static_cast<uint32_t>(std::min<uint64_t>(wanted, end - first));
    runs.push_back(Run{first, first + taken});
    wanted -= taken;
    c = end;
  }
  return runs;
}

void ClusterClaims::Reserve(size_t claimants) {
  claimants_.reserve(claimants);
  claims_.reserve(claimants);
}

void ClusterClaims::Add(const Claimant& claimant, std::span<const Run> runs) {
  const auto id = static_cast<uint32_t>(claimants_.size());
  claimants_.push_back(claimant);
  for (const Run& run : runs) {
    if (run.first < run.end) claims_.push_back(Claim{run, id});
  }
}

bool ClusterClaims::Favoured(uint32_t a, uint32_t b) const {
  const Claimant& x = claimants_[a];
  const Claimant& y = claimants_[b];
  if (x.isDirectory != y.isDirectory) return x.isDirectory;
  if (x.written != y.written) return x.written > y.written;
  return x.created > y.created;
}

std::vector<ClusterClaims::Loss> ClusterClaims::Judge() {
  std::vector<Claim>& claims = claims_;
  std::sort(claims.begin(), claims.end(), [](const Claim& a, const Claim& b) {
    return a.run.first != b.run.first ? a.run.first < b.run.first : a.claimant < b.claimant;
  });
  std::vector<bool> lost(claimants_.size(), false);
  std::vector<Loss> losses;
  const auto lose = [&](uint32_t loser, uint32_t winner, uint32_t cluster) {
    if (lost[loser]) return;
    lost[loser] = true;
    const bool same = !Favoured(winner, loser);
    losses.push_back(Loss{claimants_[loser].index, claimants_[winner].index, claimants_[winner].isDirectory, same,
                          cluster});
  };
  // The claims that hold the cluster being passed, the favoured one last; and their ends,
  // soonest first. Of the claims that hold one cluster, all but the favoured one have lost
  // already, so a new claim is weighed against that one alone.
  const auto weaker = [this](uint32_t a, uint32_t b) { return Favoured(b, a) || (!Favoured(a, b) && a < b); };
  std::multiset<uint32_t, decltype(weaker)> active(weaker);
  using Ending = std::pair<uint32_t, std::multiset<uint32_t, decltype(weaker)>::iterator>;
  const auto later = [](const Ending& a, const Ending& b) { return a.first > b.first; };
  std::priority_queue<Ending, std::vector<Ending>, decltype(later)> endings(later);
  for (const Claim& claim : claims) {
    while (!endings.empty() && endings.top().first <= claim.run.first) {
      active.erase(endings.top().second);
      endings.pop();
    }
    if (!active.empty()) {
      const uint32_t best = *active.rbegin();
      if (Favoured(claim.claimant, best)) {
        lose(best, claim.claimant, claim.run.first);
      } else {
        lose(claim.claimant, best, claim.run.first);
        if (!Favoured(best, claim.claimant)) lose(best, claim.claimant, claim.run.first);
      }
    }
    endings.emplace(claim.run.end, active.insert(claim.claimant));
  }
  std::sort(losses.begin(), losses.end(), [](const Loss& a, const Loss& b) { return a.index < b.index; });
  return losses;
}
