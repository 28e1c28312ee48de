#include "volume/ExFatFileRecovery.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "format/ClusterMap.h"
#include "format/VolumeGeometry.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoveryWriter.h"
#include "volume/ExFatVolume.h"

namespace {
constexpr uint32_t kFileFirstCluster = 2;  // the file's first cluster in its own layout
}  // namespace

ExFatFileRecovery::ExFatFileRecovery(CExFatVolume& volume, RecoverySession& session, std::string destinationPath)
    : volume_(volume), session_(session), destinationPath_(std::move(destinationPath)) {}

uint64_t ExFatFileRecovery::VolumeSectorOf(uint64_t s) const {
  const uint32_t spc = volume_.sectorsPerCluster;
  const uint64_t cluster = s / spc;
  const auto run = std::upper_bound(runStarts_.begin(), runStarts_.end(), cluster) - 1;
  const ExFatClusterRun& where = runs_[static_cast<size_t>(run - runStarts_.begin())];
  const uint64_t volumeCluster = where.first + (cluster - *run);
  return volume_.firstDataSector + (volumeCluster - 2) * spc + s % spc;
}

bool ExFatFileRecovery::ReadFileSectors(uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
  const uint32_t bps = volume_.bytesPerSector;
  if (buffer.size() < size_t{count} * bps) return false;
  for (uint32_t i = 0; i < count;) {
    const uint64_t fileByte = (uint64_t{first} + i) * bps;
    const auto out = buffer.subspan(size_t{i} * bps);
    if (fileByte >= validDataLength_) {
      // Never written: exFAT reads it as zeros, whatever the clusters hold.
      std::memset(out.data(), 0, size_t{count - i} * bps);
      return true;
    }
    // Sectors that lie one after the other on the volume, and before the valid length's end.
    const uint64_t start = VolumeSectorOf(uint64_t{first} + i);
    uint32_t n = 1;
    while (i + n < count && (uint64_t{first} + i + n) * bps < validDataLength_ &&
           VolumeSectorOf(uint64_t{first} + i + n) == start + n) {
      ++n;
    }
    if (start + n - 1 > std::numeric_limits<uint32_t>::max()) return false;
    if (!volume_.ReadVolumeSectors(static_cast<uint32_t>(start), static_cast<uint16_t>(n), out.first(size_t{n} * bps))) {
      return false;
    }
    const uint64_t end = fileByte + uint64_t{n} * bps;
    if (end > validDataLength_) {
      const auto keep = static_cast<size_t>(validDataLength_ - fileByte);
      std::memset(out.data() + keep, 0, size_t{n} * bps - keep);
    }
    i += n;
  }
  return true;
}

int ExFatFileRecovery::Recover(const DeletedEntry& record, RecoverTarget& target) {
  const uint32_t bpc = volume_.bytesPerCluster;
  if (record.kind != ENTRY_DELETED_FILE || (record.exFatFlags & RECORD_EXFAT) == 0 || bpc == 0) {
    return RECOVER_SPACE_IN_USE;
  }
  const uint64_t length = record.dataLength;
  const uint64_t clusters = (length + bpc - 1) / bpc;
  runs_.clear();
  runStarts_.clear();
  if (length > 0) {
    // The first cluster taken again since the scan: the file is gone.
    if (volume_.Bitmap().InUse(record.startCluster)) return RECOVER_SPACE_IN_USE;
    if (volume_.FileClusters().Runs(record.startCluster, clusters, (record.exFatFlags & RECORD_EXFAT_NO_FAT_CHAIN) != 0,
                                    runs_) == EXFAT_CLUSTERS_NONE) {
      return RECOVER_SPACE_IN_USE;
    }
  }
  uint64_t laidOut = 0;
  for (const ExFatClusterRun& run : runs_) {
    runStarts_.push_back(laidOut);
    laidOut += run.count;
  }
  validDataLength_ = std::min(record.validDataLength, length);

  // The file's own layout: its clusters from 2 on, all free; a run cut short by the end of
  // the heap leaves the file incomplete, as a walk past the end of a FAT volume does.
  VolumeGeometry geometry;
  geometry.bytesPerSector = volume_.bytesPerSector;
  geometry.sectorsPerCluster = volume_.sectorsPerCluster;
  geometry.bytesPerCluster = bpc;
  geometry.firstDataSector = 0;
  const uint64_t totalSectors = std::max<uint64_t>(laidOut, 1) * volume_.sectorsPerCluster;
  if (totalSectors > std::numeric_limits<uint32_t>::max()) return RECOVER_INCOMPLETE;
  geometry.totalSectors = static_cast<uint32_t>(totalSectors);
  geometry.clusterLimit = static_cast<uint32_t>(std::max<uint64_t>(laidOut, 1) + kFileFirstCluster);
  const std::vector<uint32_t> allFree(geometry.clusterLimit, 0);
  const ClusterMap layout(geometry, allFree);

  DeletedEntry own = record;
  own.startCluster = length > 0 ? kFileFirstCluster : 0;
  own.startSector = 0;
  // The free runs a session keeps belong to the layout they were gathered from.
  session_.freeRuns.reset();
  RecoveryWriter writer(
      layout, [this](uint32_t first, uint16_t count, std::span<uint8_t> buffer) {
        return ReadFileSectors(first, count, buffer);
      },
      destinationPath_, &session_);
  const int result = writer.Recover(own, target);
  session_.freeRuns.reset();
  // A file longer than a record's size can give was copied only as far as that.
  const int flags = result - result % 100;
  if (result % 100 == RECOVER_OK && length > record.fileSize) return flags + RECOVER_INCOMPLETE;
  return result;
}
