#include "document/RecordContentSource.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kFirstDataCluster = 2;
// Sectors that lie one after the other are read together, up to this many bytes at once.
constexpr uint64_t kRunBytes = uint64_t{1} << 20;
constexpr uint32_t kMaxSectorsPerRead = 65535;
}  // namespace

RecordContentSource::RecordContentSource(const ClusterMap& clusters, const FreeRuns& freeRuns, SectorReader read,
                                         uint32_t startSector, uint32_t fileSize)
    : clusters_(clusters), freeRuns_(freeRuns), read_(std::move(read)), start_(startSector), size_(fileSize) {
  Restart();
}

void RecordContentSource::Restart() {
  position_ = start_;
  wrapped_ = false;
  delivered_ = 0;
  run_.clear();
  runUsed_ = 0;
}

bool RecordContentSource::SectorFree(uint64_t sector) const {
  const VolumeGeometry& g = clusters_.Geometry();
  if (sector < g.firstDataSector || sector >= g.totalSectors) return false;
  const uint32_t cluster = clusters_.ClusterOfSector(static_cast<uint32_t>(sector));
  if (cluster < kFirstDataCluster || cluster >= g.clusterLimit) return false;
  return clusters_.Entry(cluster) == 0;
}

bool RecordContentSource::AdvanceToFree() {
  const VolumeGeometry& g = clusters_.Geometry();
  for (;;) {
    if (position_ >= g.totalSectors) {
      if (wrapped_) return false;
      position_ = g.firstDataSector;
      wrapped_ = true;
      continue;
    }
    if (SectorFree(position_)) return !(wrapped_ && position_ >= start_);
    // To the same sector of the next free cluster, as the writer jumps.
    if (position_ < g.firstDataSector) {
      position_ += g.sectorsPerCluster;
      continue;
    }
    const auto sector = static_cast<uint32_t>(position_);
    const uint32_t phase = (sector - g.firstDataSector) % g.sectorsPerCluster;
    const std::optional<uint32_t> next = freeRuns_.NextFreeFrom(clusters_.ClusterOfSector(sector) + 1);
    const uint64_t target = next ? uint64_t{clusters_.FirstSectorOfCluster(*next)} + phase : uint64_t{g.totalSectors};
    position_ = target > position_ ? target : position_ + g.sectorsPerCluster;
  }
}

uint32_t RecordContentSource::FreeRun(uint32_t most) const {
  const VolumeGeometry& g = clusters_.Geometry();
  uint32_t count = 1;
  while (count < most) {
    const uint64_t next = position_ + count;
    if (next >= g.totalSectors || (wrapped_ && next >= start_) || !SectorFree(next)) break;
    ++count;
  }
  return count;
}

bool RecordContentSource::FillRun(uint64_t bytesWanted) {
  const uint32_t bps = clusters_.Geometry().bytesPerSector;
  if (bps == 0 || clusters_.Geometry().sectorsPerCluster == 0 || !AdvanceToFree()) return false;
  const uint64_t sectorsWanted = std::min<uint64_t>((bytesWanted + bps - 1) / bps, std::max<uint64_t>(kRunBytes / bps, 1));
  const uint32_t count = FreeRun(static_cast<uint32_t>(std::min<uint64_t>(sectorsWanted, kMaxSectorsPerRead)));
  run_.resize(size_t{count} * bps);
  runUsed_ = 0;
  if (!read_(static_cast<uint32_t>(position_), static_cast<uint16_t>(count), run_)) return false;
  position_ += count;
  return true;
}

bool RecordContentSource::Read(uint64_t offset, std::span<uint8_t> buffer) {
  if (offset > size_ || size_ - offset < buffer.size()) return false;
  if (offset < delivered_) Restart();
  // Forward to offset, then out into buffer, a run of sectors at a time.
  size_t done = 0;
  while (delivered_ < offset + buffer.size()) {
    if (runUsed_ == run_.size() && !FillRun(size_ - delivered_)) return false;
    const size_t available = run_.size() - runUsed_;
    if (delivered_ < offset) {
      const auto skip = static_cast<size_t>(std::min<uint64_t>(available, offset - delivered_));
      runUsed_ += skip;
      delivered_ += skip;
      continue;
    }
    const size_t n = std::min(available, buffer.size() - done);
    std::memcpy(buffer.data() + done, run_.data() + runUsed_, n);
    runUsed_ += n;
    done += n;
    delivered_ += n;
  }
  return true;
}
