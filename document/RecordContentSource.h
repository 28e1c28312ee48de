#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "content/ContentSource.h"
#include "format/ClusterMap.h"
#include "format/FreeRuns.h"
#include "format/SectorReader.h"

// A deleted file's bytes read in place, gathered as the recovery writer gathers them: from
// the start sector forward over the sectors of free clusters, once round from the end of
// the volume to the first data sector, no further than back to the start. Nothing is
// written. Reads go front to back; a read that does not go on where the last one ended
// starts the walk again.
class RecordContentSource : public ContentSource {
 public:
  // startSector and fileSize: the record's (DeletedEntry).
  RecordContentSource(const ClusterMap& clusters, const FreeRuns& freeRuns, SectorReader read, uint32_t startSector,
                      uint32_t fileSize);
  uint64_t Size() const override { return size_; }
  bool Read(uint64_t offset, std::span<uint8_t> buffer) override;

 private:
  void Restart();
  bool SectorFree(uint64_t sector) const;
  // Moves to the next sector the walk takes, the current one included: false when the
  // free clusters are used up.
  bool AdvanceToFree();
  // The sectors from the current one on that the walk takes one after the other, at most most.
  uint32_t FreeRun(uint32_t most) const;
  // Reads the sector run at the walk's position into the buffer: false on a read failure
  // or when the walk has nothing left.
  bool FillRun(uint64_t bytesWanted);

  const ClusterMap& clusters_;
  const FreeRuns& freeRuns_;
  SectorReader read_;
  uint32_t start_;
  uint64_t size_;
  uint64_t position_ = 0;  // sector of the walk
  bool wrapped_ = false;
  uint64_t delivered_ = 0;  // bytes handed out so far
  std::vector<uint8_t> run_;
  size_t runUsed_ = 0;  // bytes of run_ handed out
};
