#pragma once

#include <cstdint>
#include <string>

#include "cli/RecoveryReport.h"
#include "platform/LocalTimeConverter.h"
#include "recovery/RecoverTarget.h"
#include "scan/DeletedEntry.h"

// The outcome of one file of a recover run, for the report and the per-file lines: the
// words of its result, the output it got, and the facts of the file written (its bytes,
// their hash, its times set from the entry).
class RecoverFileOutcome {
 public:
  // setTimes: the file gets the entry's times; hash: its bytes are hashed for the report.
  RecoverFileOutcome(bool setTimes, bool hash) : setTimes_(setTimes), hash_(hash) {}

  // An outcome with the record's facts and the result and message given.
  static FileOutcome Of(int32_t index, const DeletedEntry& record, const std::string& path, std::string result,
                        std::string message);

  // What the writer's code says of the file at index: planned is the name it was to get,
  // target what the writer made, directory and directoryPath the output directory it was
  // made in (a descriptor and its host path).
  FileOutcome AfterWrite(int32_t index, const DeletedEntry& record, const std::string& path, int code,
                         const std::string& planned, const RecoverTarget& target, int directory,
                         const std::string& directoryPath);

 private:
  // Takes the written file's facts into outcome.
  void LookAtWritten(const DeletedEntry& record, bool whole, const std::string& written, int directory,
                     FileOutcome& outcome);

  bool setTimes_;
  bool hash_;
  LocalTimeConverter localTimes_;
};
