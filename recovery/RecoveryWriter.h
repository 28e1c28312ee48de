#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/ClusterMap.h"
#include "format/SectorReader.h"
#include "platform/HostFiles.h"
#include "recovery/RecoverResult.h"
#include "recovery/RecoverTarget.h"
#include "recovery/RecoverySession.h"
#include "scan/DeletedEntry.h"

// Copies one deleted file from a scanned volume into the destination directory: the
// steps of RecoverFile that the FAT12/16 and the FAT32 scanner share. What differs between
// them comes in as the cluster lookups (their FAT as last loaded) and the sector read.
class RecoveryWriter {
 public:
  // destinationPath: the destination directory as a drive-letter path ("Z:\tmp\out").
  // session: what the recover command keeps from file to file; null for a writer of one
  // file. It must be given up (reset) whenever the FAT is loaded again.
  RecoveryWriter(const ClusterMap& clusters, SectorReader read, std::string destinationPath,
                 RecoverySession* session = nullptr);

  // Recovers the deleted file that record describes: a RECOVER_* code, plus
  // RECOVER_DEFAULT_NAME and RECOVER_DEFAULT_EXT when a substitute name was used.
  [[nodiscard]] int Recover(const DeletedEntry& record);
  // Recover into the directory and under the name that target gives, where it gives them;
  // target.written tells the name created.
  [[nodiscard]] int Recover(const DeletedEntry& record, RecoverTarget& target);

 private:
  // Recover, with running out of memory left to the caller.
  int RecoverOrThrow(const DeletedEntry& record, RecoverTarget& target);
  // Whether the destination takes new files, learnt from the probe file. A file created
  // under its own name answers the question by itself, so the probe is made only where
  // the name is taken or cannot be created: the codes are those of probing first.
  static bool TakesNewFiles(HostDirectory& directory);
  // The destination directory, held open by the session; null when it cannot be opened.
  HostDirectory* Destination(const std::string& drivePath);
  // The caller's directory of target, held by the session as long as its generation lasts.
  HostDirectory* HeldDirectory(const RecoverTarget& target);
  // Finds the output: the record's own name, else the substitute names in their order.
  // RECOVER_OK; RECOVER_NAME_EXISTS when the own name is taken (a file, directory or link
  // of that name: its exclusive creation fails, as it does for one that appeared after an
  // existence test); RECOVER_DEST_NOT_WRITABLE when the destination takes no new files;
  // RECOVER_NAME_INVALID when every candidate is taken or refused.
  // chosen: the name created, when RECOVER_OK.
  int OpenOutput(HostDirectory& directory, std::string_view name, HostOutputFile& output, int& flags,
                 std::string& chosen);
  // Gathers the file's sectors from its start sector on, over free clusters only, reading
  // through sectors (a whole number of sectors): RECOVER_OK, RECOVER_READ_FAILED,
  // RECOVER_WRITE_FAILED, RECOVER_INCOMPLETE, or RECOVER_INTERRUPTED once stop is set.
  int CopyData(const DeletedEntry& record, std::span<uint8_t> sectors, HostOutputFile& output,
               const std::atomic<int>* stop);

  const ClusterMap& clusters_;
  SectorReader read_;
  std::string destinationPath_;
  RecoverySession ownSession_;
  RecoverySession* session_;
};
