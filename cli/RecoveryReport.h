#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "content/ContentVerdict.h"

// What happened to one selected file.
struct FileOutcome {
  int32_t index = 0;
  std::string path;                   // the record path
  std::optional<std::string> output;  // host path of the file written, if one was
  std::string outputName;             // its name in its directory, when there is one
  uint64_t size = 0;                  // the size the entry records
  uint64_t bytesWritten = 0;
  std::string sha256;                 // of what was written; "" when not hashed
  std::string condition;              // "good" or "fair"
  std::string result;                 // "recovered", "incomplete", "exists", "failed"
  std::string message;                // why, when not "recovered"
  std::optional<ContentVerdict> content;  // the check of the file written, when it was checked
};

// The JSON report of a recover run (`--report FILE`), written file by file so that it
// holds what was done even when the run ends early, totals at the end.
class RecoveryReport {
 public:
  RecoveryReport() = default;
  ~RecoveryReport();
  RecoveryReport(const RecoveryReport&) = delete;
  RecoveryReport& operator=(const RecoveryReport&) = delete;

  // Creates the report file as the recovered files are created: new only, never through
  // a symbolic link. False, with the reason in error, when it cannot (a file or link of
  // that name is there already included).
  bool Open(const std::string& path, const std::string& destination, bool dryRun, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  void Add(const FileOutcome& outcome);
  // Marks the run as stopped by the signal named ("SIGINT"), or ended by a failure of its
  // own (such as running out of memory): the report says so beside its totals.
  void SetInterrupted(const std::string& signal) { interrupted_ = signal; }
  void SetFailure(const std::string& failure) { failure_ = failure; }
  // Writes the totals and closes: false when the file could not be written whole.
  bool Close();

 private:
  std::FILE* file_ = nullptr;
  bool first_ = true;
  uint64_t selected_ = 0;
  uint64_t recovered_ = 0;
  uint64_t incomplete_ = 0;
  uint64_t exists_ = 0;
  uint64_t failed_ = 0;
  uint64_t bytesWritten_ = 0;
  std::string interrupted_;
  std::string failure_;
};
