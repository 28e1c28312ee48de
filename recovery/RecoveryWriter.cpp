#include "recovery/RecoveryWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "format/PageAlignedBuffer.h"
#include "format/SectorReader.h"

namespace {

constexpr uint32_t kFirstDataCluster = 2;
constexpr size_t kDefaultNameSize = 16;  // "QDX_9999" and its NUL, with room to spare
// Sectors that lie one after the other are read together, up to this many bytes at once
// (and at most the 65535 sectors one read request can count).
constexpr uint64_t kReadBatchBytes = uint64_t{4} << 20;
constexpr uint32_t kReserveFromBytes = uint32_t{1} << 20;

// The walk over the data area in search of free sectors: from the file's start sector
// forward, once round from the end of the volume to the first data sector, and no further
// than back to the start. Every step moves the position forward, so the walk ends after
// at most two passes over the volume. Used clusters are passed in one jump to the next
// free run, so a walk costs the sectors it takes and the used runs it passes.
class FreeSectorSearch {
 public:
  FreeSectorSearch(const ClusterMap& clusters, const FreeRuns& freeRuns, uint32_t startSector, uint64_t& steps)
      : clusters_(clusters), freeRuns_(freeRuns), geometry_(clusters.Geometry()), start_(startSector),
        base_(startSector), steps_(steps) {}

  // Moves to the next free sector from the current one on (the current one included):
  // false when the free clusters of the data area are used up.
  bool AdvanceToFree() {
    for (;;) {
      if (Position() >= geometry_.totalSectors) {
        if (wrapped_) return false;
        base_ = geometry_.firstDataSector;
        offset_ = 0;
        wrapped_ = true;
        continue;
      }
      if (!SectorFree(static_cast<uint32_t>(Position()))) {
        JumpPastUsed();
        continue;
      }
      return !(wrapped_ && Position() >= start_);
    }
  }
  // The sector found by AdvanceToFree; below totalSectors, so it fits 32 bits.
  uint32_t Current() const { return static_cast<uint32_t>(Position()); }
  // How many sectors from the current one on (1 to most) the walk would take one after
  // the other without skipping: the rest of its free cluster and the free clusters right
  // behind it, short of the volume's end and, after the wrap, of the start sector.
  uint32_t FreeRun(uint32_t most) const {
    uint32_t count = 1;
    uint32_t cluster = clusters_.ClusterOfSector(Current());
    while (count < most) {
      const uint64_t next = Position() + count;
      if (next >= geometry_.totalSectors || (wrapped_ && next >= start_)) break;
      const uint32_t nextCluster = clusters_.ClusterOfSector(static_cast<uint32_t>(next));
      if (nextCluster != cluster && !SectorFree(static_cast<uint32_t>(next))) break;
      cluster = nextCluster;
      ++count;
    }
    return count;
  }
  // Past the sectors just taken.
  void Step(uint32_t count) {
    offset_ += count;
    steps_ += count;
  }

 private:
  // 64-bit, so that the position cannot wrap past the end of a volume of 2^32 sectors.
  uint64_t Position() const { return uint64_t{base_} + offset_; }

  // From a sector that is not free to the same sector of the next free cluster behind it
  // (where a walk a cluster at a time would stop too), or to the volume's end.
  void JumpPastUsed() {
    ++steps_;
    const auto sector = static_cast<uint32_t>(Position());
    if (sector < geometry_.firstDataSector) {
      // In front of the data area (a crafted start sector): a cluster at a time, as far
      // as the data area.
      offset_ += geometry_.sectorsPerCluster;
      return;
    }
    const uint32_t phase = (sector - geometry_.firstDataSector) % geometry_.sectorsPerCluster;
    const std::optional<uint32_t> next = freeRuns_.NextFreeFrom(clusters_.ClusterOfSector(sector) + 1);
    const uint64_t target =
        next ? uint64_t{clusters_.FirstSectorOfCluster(*next)} + phase : uint64_t{geometry_.totalSectors};
    offset_ = target > base_ ? target - base_ : offset_ + geometry_.sectorsPerCluster;
  }

  // A sector belongs to a free cluster. Sectors in front of the data area and the sectors
  // after the last whole cluster (whose cluster number is clusterLimit) hold no cluster
  // and are passed over like used ones: they are never looked up in the FAT.
  bool SectorFree(uint32_t sector) const {
    if (sector < geometry_.firstDataSector) return false;
    const uint32_t cluster = clusters_.ClusterOfSector(sector);
    if (cluster < kFirstDataCluster || cluster >= geometry_.clusterLimit) return false;
    return clusters_.Entry(cluster) == 0;
  }

  const ClusterMap& clusters_;
  const FreeRuns& freeRuns_;
  const VolumeGeometry& geometry_;
  uint32_t start_;
  uint32_t base_;
  uint64_t offset_ = 0;
  bool wrapped_ = false;
  uint64_t& steps_;
};

std::string DefaultBaseName(unsigned n) {
  char text[kDefaultNameSize];
  std::snprintf(text, sizeof text, RECOVER_DEFAULT_NAME_FORMAT, n);
  return text;
}

}  // namespace

RecoveryWriter::RecoveryWriter(const ClusterMap& clusters, SectorReader read, std::string destinationPath,
                               RecoverySession* session)
    : clusters_(clusters), read_(std::move(read)), destinationPath_(std::move(destinationPath)),
      session_(session != nullptr ? session : &ownSession_) {}

bool RecoveryWriter::TakesNewFiles(HostDirectory& directory) {
  // A probe file that is already there is not ours: it stays untouched, and a nameless
  // temporary file answers the question instead.
  int probeError = 0;
  HostOutputFile probe = directory.CreateRemovable(RECOVER_PROBE_NAME, &probeError);
  if (probe.IsOpen()) {
    probe.Close();
    directory.Remove(RECOVER_PROBE_NAME);
    return true;
  }
  return probeError == EEXIST && directory.TakesNewFiles();
}

HostDirectory* RecoveryWriter::Destination(const std::string& drivePath) {
  RecoverySession& session = *session_;
  if (!session.directory || session.heldGeneration || session.destinationPath != drivePath) {
    session.directory = std::make_unique<HostDirectory>(drivePath);
    session.destinationPath = drivePath;
    session.heldGeneration.reset();
  }
  if (session.directory->IsOpen()) return session.directory.get();
  // Not kept: the next file tries to open it again, as a file of its own would.
  session.directory.reset();
  return nullptr;
}

HostDirectory* RecoveryWriter::HeldDirectory(const RecoverTarget& target) {
  RecoverySession& session = *session_;
  if (!session.directory || session.heldGeneration != target.directoryGeneration) {
    session.directory = HostDirectory::FromDescriptor(target.directory);
    session.destinationPath.clear();
    session.heldGeneration = target.directoryGeneration;
  }
  if (session.directory->IsOpen()) return session.directory.get();
  session.directory.reset();
  return nullptr;
}

int RecoveryWriter::Recover(const DeletedEntry& record) {
  RecoverTarget target;
  return Recover(record, target);
}

int RecoveryWriter::Recover(const DeletedEntry& record, RecoverTarget& target) {
  target.written.clear();
  // A buffer that cannot be had ends this file with a code of its own, the output closed
  // (as the stack unwinds) with what was written.
  try {
    return RecoverOrThrow(record, target);
  } catch (const std::bad_alloc&) {
    return RECOVER_NO_MEMORY;
  }
}

int RecoveryWriter::RecoverOrThrow(const DeletedEntry& record, RecoverTarget& target) {
  if (clusters_.StartClusterFree(record.startCluster, record.fileSize) == 0) return RECOVER_SPACE_IN_USE;

  // Room for one read of up to a batch of sectors, never more than the file needs.
  const uint64_t bps = clusters_.Geometry().bytesPerSector;
  const uint64_t batchSectors =
      bps == 0 ? 0 : std::clamp<uint64_t>((uint64_t{record.fileSize} + bps - 1) / bps, 1,
                                          std::min(uint64_t{MAX_SECTORS_PER_READ}, std::max<uint64_t>(1, kReadBatchBytes / bps)));
  PageAlignedBuffer<uint8_t> sectors(static_cast<size_t>(batchSectors * bps));

  HostDirectory* held = nullptr;
  if (target.directory >= 0) {
    held = HeldDirectory(target);
  } else {
    std::string destination = destinationPath_;
    if (destination.empty() || (destination.back() != '\\' && destination.back() != '/')) destination += '\\';
    held = Destination(destination);
  }
  if (held == nullptr) return RECOVER_DEST_NOT_WRITABLE;
  HostDirectory& directory = *held;

  // The name is the scan's, NUL-terminated inside the record. The probe answers only
  // where the name cannot be taken; see TakesNewFiles. A name that is there already is
  // not tested for first: its creation fails, and what follows is what the test gave.
  const std::string_view name = !target.name.empty()
                                    ? std::string_view(target.name)
                                    : std::string_view(record.name, strnlen(record.name, sizeof record.name));

  HostOutputFile output;
  int flags = 0;
  const int opened = OpenOutput(directory, name, output, flags, target.written);
  if (opened != RECOVER_OK) return opened;
  output.ExpectSize(record.fileSize);
  // Setting space aside pays for itself only on files larger than one write.
  if (record.fileSize >= kReserveFromBytes) output.Reserve(record.fileSize);

  const int copied = CopyData(record, sectors, output, target.stop);
  // What was written stays, closed; a buffer that cannot be written out is a short write.
  const bool closed = output.Close();
  if (copied == RECOVER_OK && !closed) return flags + RECOVER_WRITE_FAILED;
  return flags + copied;
}

int RecoveryWriter::OpenOutput(HostDirectory& directory, std::string_view name, HostOutputFile& output,
                               int& flags, std::string& chosen) {
  RecoverySession& session = *session_;
  // The file created by the creation test is the output itself: nothing is reopened, so
  // nothing can be truncated or slipped in between.
  int error = 0;
  ++session.namesProbed;
  output = directory.Create(name, &error);
  if (output.IsOpen()) {
    flags = 0;
    chosen = name;
    return RECOVER_OK;
  }
  if (!TakesNewFiles(directory)) return RECOVER_DEST_NOT_WRITABLE;
  // The name is taken, from before or by another program writing there meanwhile. That
  // file is not ours to stand in for under another name.
  if (error == EEXIST) return RECOVER_NAME_EXISTS;

  const size_t dot = name.find('.');
  std::string base(name.substr(0, dot));
  std::string ext(dot != std::string_view::npos ? name.substr(dot) : std::string_view{});
  unsigned& next = session.nextDefaultName[ext];
  unsigned n = std::max(next, 1u);
  bool defaultName = false;
  bool defaultExt = false;
  const auto opens = [&](const std::string& candidate) {
    ++session.namesProbed;
    return directory.Opens(candidate);
  };
  const auto create = [&](const std::string& candidate) {
    ++session.namesProbed;
    output = directory.Create(candidate);
    return output.IsOpen();
  };
  for (;;) {
    if (defaultName) base = DefaultBaseName(n);
    const std::string candidate = base + ext;
    const std::string withDefaultExt = base + RECOVER_DEFAULT_EXTENSION;
    if (opens(candidate)) {
      if (defaultName) ++n;
      defaultName = true;
    } else if (create(candidate)) {
      chosen = candidate;
      break;
    } else if (!ext.empty() && !opens(withDefaultExt) && create(withDefaultExt)) {
      defaultExt = true;
      chosen = withDefaultExt;
      break;
    } else {
      if (defaultName) ++n;
      defaultName = true;
    }
    if (n > RECOVER_DEFAULT_NAME_LAST) {
      next = n;
      return RECOVER_NAME_INVALID;
    }
  }
  if (defaultName) next = n;
  flags = (defaultName ? RECOVER_DEFAULT_NAME : 0) + (defaultExt ? RECOVER_DEFAULT_EXT : 0);
  return RECOVER_OK;
}

int RecoveryWriter::CopyData(const DeletedEntry& record, std::span<uint8_t> sectors, HostOutputFile& output,
                             const std::atomic<int>* stop) {
  uint64_t remaining = record.fileSize;
  if (remaining == 0) return RECOVER_OK;
  const uint32_t bps = clusters_.Geometry().bytesPerSector;
  // A geometry without sectors or clusters has nothing that could be read.
  if (bps == 0 || clusters_.Geometry().sectorsPerCluster == 0 || sectors.size() < bps) return RECOVER_READ_FAILED;
  const auto batchSectors = static_cast<uint32_t>(sectors.size() / bps);

  // The file takes ceil(size / bps) sectors in the order of the walk; the last one is cut
  // to what the size leaves. Runs of sectors are read at once; the bytes are the same.
  if (!session_->freeRuns) session_->freeRuns.emplace(clusters_);
  FreeSectorSearch search(clusters_, *session_->freeRuns, record.startSector, session_->freeSearchSteps);
  while (remaining > 0) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed) != 0) return RECOVER_INTERRUPTED;
    if (!search.AdvanceToFree()) return RECOVER_INCOMPLETE;
    const auto wanted = static_cast<uint32_t>(std::min<uint64_t>((remaining + bps - 1) / bps, batchSectors));
    const uint32_t count = search.FreeRun(wanted);
    const auto run = sectors.first(size_t{count} * bps);
    if (!read_(search.Current(), static_cast<uint16_t>(count), run)) {
      // Sector by sector, so that everything in front of the bad sector is kept.
      for (uint32_t i = 0; i < count; ++i) {
        const auto one = sectors.first(bps);
        if (!read_(search.Current() + i, 1, one)) return RECOVER_READ_FAILED;
        const auto bytes = static_cast<size_t>(std::min<uint64_t>(remaining, bps));
        if (output.Write(one.first(bytes)) != bytes) return RECOVER_WRITE_FAILED;
        remaining -= bytes;
      }
    } else {
      const auto bytes = static_cast<size_t>(std::min<uint64_t>(remaining, run.size()));
      if (output.Write(run.first(bytes)) != bytes) return RECOVER_WRITE_FAILED;
      remaining -= bytes;
    }
    search.Step(count);
  }
  return RECOVER_OK;
}
