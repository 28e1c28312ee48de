#pragma once

#include <ostream>
#include <string>
#include <vector>

// What `salvexa-vantro-cli scan` was asked for.
struct ScanCommandOptions {
  bool json = false;
  bool findLongNames = true;
  bool deep = false;  // also search for lost clusters of deleted directories
  bool stats = false;
  bool quiet = false;
  bool check = false;  // check each deleted file's content in place (nothing is written)
  char drive = 0;  // 0: the first volume
  unsigned threads = 0;  // threads the scan and the listing take; 0: DefaultThreadCount()
  std::vector<std::string> drives;
};

// Scans one drive and prints what it found: EXIT_DONE, EXIT_NOT_DONE when the volume
// could not be scanned, EXIT_USAGE when an argument names nothing.
int RunScanCommand(const ScanCommandOptions& options, std::ostream& out, std::ostream& err);
