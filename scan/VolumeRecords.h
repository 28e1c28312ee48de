#pragma once

#include <cstdint>
#include <memory>

#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "scan/DirectoryScan.h"
#include "scan/ScanHost.h"
#include "scan/ScanTree.h"

// The record array's fixed records, as both scanners make them.

// A failed open: the template with start sector 123456789, size 42, size text
// "xxxxxxxxxx" and everything else zero; "drive" at index 0, "last Dummy" at index 1,
// recordCount 0.
void MakeFailureSentinels(DeletedEntry& templateRecord, CDeletedEntryArray& entries, int32_t& recordCount);

// What a scan needs of its scanner besides the directories themselves.
struct ScanRun {
  DeletedEntry& templateRecord;
  CDeletedEntryArray& entries;
  int32_t& recordCount;
  uint32_t& dirCount;
  std::unique_ptr<ScanProgress>& progressDialog;
  char showProgress;
  NotListedCounts& notListed;
  std::unique_ptr<ScanTree>& scanTree;  // what the scan found, when the host wants it for output only
  bool concurrentReads = false;         // the reader may be called from several threads at once
  uint64_t readableSectors = LostDirectoryClusters::kWholeVolume;  // where the volume's image ends
  LostSearchCounts* lostSearch = nullptr;  // gets what the search for lost clusters went through
};

// A complete scan: the template and the drive record, the directory scan laid out in the
// records (or kept in scanTree when the host wants the records for output only), the
// progress display closed, and "scan2 d" appended and counted.
void ScanIntoRecords(const ClusterMap& clusters, const RootDirectory& root, const SectorReader& read,
                     ScanHost* host, const ScanRun& run);
