#pragma once

#include <cstdint>
#include <string>

#include "cli/RecoveryReport.h"
#include "platform/LocalTimeConverter.h"
#include "recovery/RecoverTarget.h"
#include "scan/DeletedEntry.h"

// The outcome of one file of a recover run, for the report and the per-file lines: the
// words of its result, the output it got, and the facts of the file written (its bytes,
// their hash, its times set from the entry). A file that did not come back whole is never
// left under its own name, where a second run would take it for done: it is kept as
// "NAME.partial" (numbered where that is taken), without the entry's times, or removed
// when the run was interrupted in the middle of it.
class RecoverFileOutcome {
 public:
  // setTimes: whole files get the entry's times; hash: written bytes are hashed for the
  // report.
  RecoverFileOutcome(bool setTimes, bool hash) : setTimes_(setTimes), hash_(hash) {}

  // An outcome with the record's facts and the result and message given.
  static FileOutcome Of(int32_t index, const DeletedEntry& record, const std::string& path, std::string result,
                        std::string message);

  // What the writer's code says of the file at index: planned is the name it was to get,
  // target what the writer made, directory and directoryPath the output directory it was
  // made in (a descriptor and its host path). The name in the outcome is the one the
  // file has in the end.
  FileOutcome AfterWrite(int32_t index, const DeletedEntry& record, const std::string& path, int code,
                         const std::string& planned, const RecoverTarget& target, int directory,
                         const std::string& directoryPath);

  // The name a file of a partial recovery is kept under: "a.txt.partial".
  static std::string PartialName(const std::string& name, unsigned n);

 private:
  // Takes the written file's facts into outcome.
  void LookAtWritten(const DeletedEntry& record, bool whole, const std::string& written, int directory,
                     FileOutcome& outcome);
  // Renames a partial output to a partial name that is free: the name it has afterwards
  // ("" when it could not be renamed, and it keeps its own).
  static std::string KeepAsPartial(int directory, const std::string& written);
  // The name the directory holds the file written under name by, which a file system
  // that folds case (FAT, exFAT) may have changed.
  static std::string StoredName(int directory, const std::string& name);

  bool setTimes_;
  bool hash_;
  LocalTimeConverter localTimes_;
};
