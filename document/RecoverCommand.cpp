#include "document/RecoverCommand.h"

#include <string>

#include "recovery/RecoverResult.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "volume/FatScannerCore.h"

namespace {
constexpr const char* kNothingSelected = "No files are selected.";
constexpr const char* kDiskChanged = "Disk has changed. Scan again.";
constexpr const char* kFatUnreadable = "Could not read FAT.";
constexpr const char* kCannotSave = "Cannot save to:\n";
constexpr const char* kChooseValidPath = "\n\nPlease choose a valid path.";
constexpr const char* kNoMemory = "Not enough memory to recover the file.";
constexpr const char* kDiskFull = "File could not be saved. Is the disk full?";
constexpr const char* kRecovered = "File(s) were recovered to:\n";
constexpr const char* kDirectorySelected =
    "Directories cannot be recovered. Please select the files inside the directory.";
constexpr const char* kNameExists = "File(s) of the same name already exist in\n";
constexpr const char* kIncomplete = "Some fragmented file(s) could not be completely recovered.";
constexpr const char* kInvalidName = "Some filename(s) seem to be invalid. These file(s) could thus not be recovered.";
constexpr const char* kSpaceInUse = "The disk space for some file(s) is already allocated.";
constexpr const char* kNotAllUndeleted = "Some file(s) could not be undeleted.";
constexpr const char* kReadFailed = "Couldn\u00b4t read some sector from disk.";
constexpr const char* kDefaultExtension = "Some files were recovered using the default file extension QDX.";
constexpr const char* kDefaultName = "Some files were recovered using the default filename QDX_????.";

struct RunOutcome {
  bool recovered = false;
  bool directorySelected = false;
  bool nameExists = false;
  bool incomplete = false;
  bool invalidName = false;
  bool spaceInUse = false;
  bool allUndeleted = true;
  bool readFailed = false;
  bool defaultExtension = false;
  bool defaultName = false;
};

bool IsDirectory(int32_t kind) { return kind == ENTRY_DIRECTORY || kind == ENTRY_DELETED_DIR; }

// Notes what one file's result says about the run and marks its record where the table
// says so. True when the run stops at this file.
bool TakeResult(CDezUzerDoc& document, DeletedEntry& record, int result, const std::string& destination,
                const RecoverTarget& target, RunOutcome& outcome) {
  const RecoverResult split = SplitRecoverResult(result);
  outcome.defaultName = outcome.defaultName || split.defaultName;
  outcome.defaultExtension = outcome.defaultExtension || split.defaultExt;
  const RecoverResultInfo& info = DescribeRecoverResult(split.base);
  if (info.marksFailed) {
    outcome.allUndeleted = false;
    record.kind = ENTRY_FAILED;
  }
  switch (info.outcome) {
    case RecoverOutcome::kRecovered: outcome.recovered = true; break;
    case RecoverOutcome::kSpaceInUse: outcome.spaceInUse = true; break;
    case RecoverOutcome::kReadFailed: outcome.readFailed = true; break;
    case RecoverOutcome::kDestNotWritable:
      // The directory that refused the file, which may lie below the destination.
      document.ShowMessage(kCannotSave + (target.shownDirectory.empty() ? destination : target.shownDirectory) +
                               kChooseValidPath,
                           MessageIcon::kInformation);
      break;
    case RecoverOutcome::kNameExists: outcome.nameExists = true; break;
    case RecoverOutcome::kWriteFailed: document.ShowMessage(kDiskFull, MessageIcon::kInformation); break;
    case RecoverOutcome::kIncomplete: outcome.incomplete = true; break;
    case RecoverOutcome::kNameInvalid: outcome.invalidName = true; break;
    case RecoverOutcome::kNoMemory: document.ShowMessage(kNoMemory, MessageIcon::kWarning); break;
    case RecoverOutcome::kInterrupted:
    case RecoverOutcome::kNone: break;
  }
  return info.stopsRun;
}

// Every selected file in list order, until one stops the run.
void RecoverEach(CDezUzerDoc& document, FatScannerCore& scanner, const std::vector<int32_t>& selection,
                 const RecoverFileHooks& hooks, const std::string& destination, RunOutcome& outcome,
                 RecoverRun& run) {
  CDeletedEntryArray& entries = *scanner.entries;
  for (const int32_t index : selection) {
    if (index < 0 || index >= entries.GetSize()) {
      ++run.notRecovered;
      continue;
    }
    if (IsDirectory(entries[index].kind)) {
      outcome.directorySelected = true;
      ++run.notRecovered;
      continue;
    }
    RecoverTarget target;
    if (hooks.before && !hooks.before(index, target)) {
      ++run.notRecovered;
      continue;
    }
    const int result = scanner.RecoverFile(index, target);
    if (hooks.after) hooks.after(index, result, target);
    if (SplitRecoverResult(result).base == RECOVER_OK) {
      ++run.recovered;
    } else {
      ++run.notRecovered;
    }
    if (TakeResult(document, entries[index], result, destination, target, outcome)) break;
  }
}

// Refills the list with the directory it showed: the nearest listed record in front of
// its first row, records of failed recoveries passed over.
void RefillList(CDezUzerDoc& document, const CDeletedEntryArray& entries) {
  if (document.listView == nullptr) return;
  const int32_t first = document.listView->FirstRowRecord();
  if (first > 0 && first < entries.GetSize()) {
    int32_t directory = first - 1;
    while (directory > 0 && entries[directory].kind >= ENTRY_FAILED) --directory;
    document.listView->ShowDirectory(directory);
  }
}

// The run's messages, in their fixed order.
void ShowReport(CDezUzerDoc& document, const RunOutcome& outcome, const std::string& destination) {
  const auto report = [&](bool condition, const std::string& text) {
    if (condition) document.ShowMessage(text, MessageIcon::kInformation);
  };
  report(outcome.recovered, kRecovered + destination);
  report(outcome.directorySelected, kDirectorySelected);
  report(outcome.nameExists, kNameExists + destination);
  report(outcome.incomplete, kIncomplete);
  report(outcome.invalidName, kInvalidName);
  report(outcome.spaceInUse, kSpaceInUse);
  report(!outcome.allUndeleted, kNotAllUndeleted);
  report(outcome.readFailed, kReadFailed);
  report(outcome.defaultExtension, kDefaultExtension);
  report(outcome.defaultName, kDefaultName);
}

RecoverRun RecoverWith(CDezUzerDoc& document, FatScannerCore& scanner, const std::vector<int32_t>& selection,
                       const RecoverFileHooks& hooks) {
  RecoverRun run;
  const std::string destination =
      hooks.shownDestination.empty() ? std::string(document.destinationPath) : hooks.shownDestination;
  if (scanner.IsSameDisk() == 0) {
    document.ShowMessage(kDiskChanged, MessageIcon::kWarning);
    return run;
  }
  if (scanner.LoadFat() != 0) {
    document.ShowMessage(kFatUnreadable, MessageIcon::kWarning);
    return run;
  }
  run.ran = true;
  RunOutcome outcome;
  RecoverEach(document, scanner, selection, hooks, destination, outcome, run);
  RefillList(document, *scanner.entries);
  ShowReport(document, outcome, destination);
  return run;
}
}  // namespace

RecoverRun RecoverSelected(CDezUzerDoc& document, const std::vector<int32_t>& selection,
                           const std::function<void()>& chooseDestination) {
  return RecoverSelected(document, selection, chooseDestination, RecoverFileHooks{});
}

RecoverRun RecoverSelected(CDezUzerDoc& document, const std::vector<int32_t>& selection,
                           const std::function<void()>& chooseDestination, const RecoverFileHooks& hooks) {
  if (selection.empty()) {
    document.ShowMessage(kNothingSelected, MessageIcon::kInformation);
    return {};
  }
  document.destinationCancelled = 0;
  if (chooseDestination) chooseDestination();
  if (document.destinationCancelled != 0) return {};

  FatScannerCore* scanner = document.CurrentScanner();
  if (scanner == nullptr) return {};
  const RecoverRun run = RecoverWith(document, *scanner, selection, hooks);
  // The destination is let go of at the end of the command, not at the next one.
  scanner->EndRecoverCommand();
  return run;
}
