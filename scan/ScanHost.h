#pragma once

#include <cstdint>
#include <memory>
#include <string>

// The progress display's status text while the search for lost directory clusters runs
// (the range then stands for the share of the free clusters read); the walk follows.
inline constexpr const char* SCAN_STATUS_LOST_CLUSTERS = "Searching lost directory clusters...";

// The scan's progress display: a range of root-level directories, stepped once per
// directory. The window code implements it; the engine only talks to it.
class ScanProgress {
 public:
  virtual ~ScanProgress() = default;
  virtual void SetRange(uint16_t minimum, uint16_t maximum) = 0;
  virtual void SetStep(int step) = 0;
  virtual void SetPos(int position) = 0;
  virtual void StepIt() = 0;
  virtual void SetStatusText(const std::string& text) = 0;
};

// What a scanner asks of the document that runs it.
class ScanHost {
 public:
  virtual ~ScanHost() = default;
  // The "Find long filenames" setting.
  virtual bool FindLongNames() const = 0;
  // The "Search lost directory clusters" setting: also list the entries that stand in
  // the unlinked clusters of deleted directories.
  virtual bool SearchLostClusters() const { return false; }
  // True when the records are wanted only to be written out once, in order: the scanner
  // then keeps what the scan found (ScanTree) and hands the records out one at a time
  // instead of laying out its record array, which holds the drive record and "scan2 d"
  // only. The record count is the same either way.
  virtual bool RecordsForOutputOnly() const { return false; }
  // Threads the scan may take, its own included (the result is the same with any number):
  // beside it, threads - 1 walk directories ahead. 1: everything on the calling thread.
  virtual unsigned Threads() const { return 1; }
  // Asked before each directory is walked: true ends the scan there. What was found until
  // then stays a scan's result, so that a scan the user stopped still shows it.
  virtual bool StopRequested() { return false; }
  // A new progress display, or null when none can be shown.
  virtual std::unique_ptr<ScanProgress> CreateScanProgress() = 0;
  // The destination directory of the recovery writer, as a drive-letter path.
  virtual std::string DestinationPath() const = 0;
};
