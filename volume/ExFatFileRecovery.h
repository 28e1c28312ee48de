#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "format/ExFatFileClusters.h"
#include "recovery/RecoverTarget.h"
#include "recovery/RecoverySession.h"
#include "scan/DeletedEntry.h"

class CExFatVolume;

// Copies one deleted file of an exFAT volume into the destination directory. The file's
// clusters (its contiguous run, or its FAT chain where the FAT still holds one) are laid
// out one after the other as a small volume of their own whose clusters are all free, and
// the recovery writer copies the file from it: the destination, the names and the result
// codes are the writer's, exactly as on FAT. Bytes past the valid data length are zeros,
// as exFAT reads them, and are not read from the volume.
class ExFatFileRecovery {
 public:
  ExFatFileRecovery(CExFatVolume& volume, RecoverySession& session, std::string destinationPath);

  // A RECOVER_* code plus the default-name flags, as RecoveryWriter::Recover gives them.
  // target: where and under which name, as RecoveryWriter::Recover takes it.
  [[nodiscard]] int Recover(const DeletedEntry& record, RecoverTarget& target);

 private:
  // Reads count sectors of the file's own layout from first on.
  bool ReadFileSectors(uint32_t first, uint16_t count, std::span<uint8_t> buffer);
  // The volume's sector that holds sector s of the file.
  uint64_t VolumeSectorOf(uint64_t s) const;

  CExFatVolume& volume_;
  RecoverySession& session_;
  std::string destinationPath_;
  std::vector<ExFatClusterRun> runs_;
  std::vector<uint64_t> runStarts_;  // the file's cluster index where each run begins
  uint64_t validDataLength_ = 0;
};
