#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/ScanRecords.h"
#include "content/ContentVerdict.h"
#include "scan/DeletedEntry.h"
#include "scan/LostSearchCounts.h"
#include "scan/NotListedCounts.h"

// What a scan left, as the CLI prints it.
struct ScanReport {
  char drive = 0;
  std::string fileSystem;             // "FAT12", "FAT16", "FAT32", or "" when not known
  std::vector<std::string> messages;  // failures of the open, in the order they were shown
  // Every record by its index, from the record array or from the scan tree kept for output;
  // empty when the scan made no records.
  ScanRecords records;
  int32_t recordCount = 0;
  NotListedCounts notListed;  // what the scan saw and did not list
  LostSearchCounts lostSearch;  // what the search for lost directory clusters went through
  // `scan --check`: the content verdict of each deleted file by record index, shown in a
  // column of its own and as the JSON field "content"; null without the check.
  const std::vector<ContentVerdict>* contents = nullptr;
};

// The closing counts of a scan's listing.
struct ScanSummary {
  uint64_t deletedFiles = 0;
  uint64_t deletedDirectories = 0;
  uint64_t good = 0;  // deleted files judged "good"
  uint64_t fair = 0;
  uint64_t totalBytes = 0;  // the sizes the deleted files' entries record
  NotListedCounts notListed;
  LostSearchCounts lostSearch;

  // Counts the record when it is a listed deleted file or directory.
  void Add(const DeletedEntry& record);
  // Adds the records counted in other (its notListed and lostSearch stay out).
  void AddRecordsOf(const ScanSummary& other);
};

// How the listing is written: in blocks of records, formatted on worker threads side by
// side and written in order. The output is the same for every choice.
struct ScanWriting {
  unsigned threads = 0;          // 0: DefaultThreadCount(); 1: all on the calling thread
  int32_t recordsPerBlock = 0;   // 0: the format's own size
  size_t blocksInFlight = 0;     // 0: two for each thread
  size_t partBytes = 0;          // text a block holds before it is written in parts; 0: its own size
};

// The JSON schema version that WriteScanJson writes ("schema": 1).
constexpr int SCAN_JSON_SCHEMA = 2;  // 2: exFAT records carry "exFat"

// One JSON object (schema 1, described in the README and in cli/schema/scan.schema.json): the
// drive, file system, record count, messages, every record and the summary.
void WriteScanJson(const ScanReport& report, std::ostream& out, const ScanWriting& writing = {});
// The tree of what the scan kept, one line per record, indented by depth; deleted files
// with their size, recovery chances, start cluster and modification time; then the summary.
void WriteScanText(const ScanReport& report, std::ostream& out, const ScanWriting& writing = {});
// The summary as one line of text.
std::string SummaryLine(const ScanSummary& summary);
