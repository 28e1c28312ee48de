#pragma once

#include <cstdint>
#include <vector>

#include "cli/ScanRecords.h"
#include "content/ContentVerdict.h"

class FatScannerCore;

// `scan --check`: the content check of every listed deleted file, read in place as
// recovery would gather it, side by side on threads. Nothing is written.
class ScanContentChecks {
 public:
  // threads: 0 for DefaultThreadCount().
  explicit ScanContentChecks(unsigned threads = 0) : threads_(threads) {}
  // A verdict for every record index below records.End(); records that are no listed
  // deleted file keep a "not checked" verdict that is never shown.
  std::vector<ContentVerdict> Run(FatScannerCore& scanner, const ScanRecords& records) const;

 private:
  unsigned threads_;
};
