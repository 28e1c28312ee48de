#include "scan/SharedClusters.h"

#include <array>

#include "format/LittleEndian.h"
#include "scan/ClusterClaims.h"

namespace {

ClusterClaims::Claimant ClaimantOf(int32_t index, const ScanTree::Found& found) {
  ClusterClaims::Claimant claimant;
  claimant.index = index;
  claimant.isDirectory = found.kind == ENTRY_DELETED_DIR;
  const std::span<const uint8_t> entry(found.rawEntry);
  claimant.written = (uint64_t{le16(entry, DIR_WRITE_DATE)} << 16) | le16(entry, DIR_WRITE_TIME);
  claimant.created = (uint64_t{le16(entry, DIR_CREATE_DATE)} << 24) | (uint64_t{le16(entry, DIR_CREATE_TIME)} << 8) |
                     le8(entry, DIR_CREATE_HUNDREDTHS);
  return claimant;
}

uint8_t ReasonOf(const ClusterClaims::Loss& loss) {
  if (loss.otherIsDirectory) return CONDITION_REASON_DELETED_DIRECTORY;
  return loss.sameTimes ? CONDITION_REASON_SAME_TIME_FILE : CONDITION_REASON_NEWER_FILE;
}

}  // namespace

void JudgeSharedClusters(ScanTree& tree, const VolumeGeometry& geometry, const UsedClusters& used) {
  ClusterClaims claims(geometry, used);
  claims.Reserve(static_cast<size_t>(tree.RecordCount()));
  for (int32_t index = 1; index <= tree.RecordCount(); ++index) {
    const ScanTree::Found& found = tree.FoundAt(index);
    if (!found.hasRawEntry) continue;
    if (found.kind == ENTRY_DELETED_FILE) {
      claims.Add(ClaimantOf(index, found), claims.GatherRuns(found.startCluster, found.fileSize));
    } else if (found.kind == ENTRY_DELETED_DIR) {
      // Listed, so its cluster held entries that passed the checks: read from that cluster.
      const std::array<ClusterClaims::Run, 1> read{ClusterClaims::Run{found.startCluster, found.startCluster + 1}};
      claims.Add(ClaimantOf(index, found), read);
    }
  }
  const std::vector<ClusterClaims::Loss> losses = claims.Judge();
  tree.ReserveSharedClusterLosses(losses.size());
  for (const ClusterClaims::Loss& loss : losses) {
    ScanTree::Found& found = tree.FoundAt(loss.index);
    // A directory is never outweighed by a file, and two directories never share a first
    // cluster; only files change.
    if (found.kind != ENTRY_DELETED_FILE) continue;
    found.condition = 1;
    tree.AddSharedClusterLoss({loss.index, loss.other, loss.cluster, ReasonOf(loss)});
  }
}
