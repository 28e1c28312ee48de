#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "scan/DeletedEntryArray.h"

// What a scan left, as the CLI prints it.
struct ScanReport {
  char drive = 0;
  std::string fileSystem;             // "FAT12", "FAT16", "FAT32", or "" when not known
  std::vector<std::string> messages;  // failures of the open, in the order they were shown
  const CDeletedEntryArray* entries = nullptr;
  int32_t recordCount = 0;
};

// One JSON object with the drive, file system, record count, messages and every record.
void WriteScanJson(const ScanReport& report, std::ostream& out);
// The tree of what the scan kept, one line per record, indented by depth; deleted files
// with their size, recovery chances and start cluster.
void WriteScanText(const ScanReport& report, std::ostream& out);
