#include "document/RecoverCommand.h"

#include <string>

#include "recovery/RecoverResult.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "volume/FatScannerCore.h"

namespace {
constexpr int kBothDefaults = RECOVER_DEFAULT_NAME + RECOVER_DEFAULT_EXT;

constexpr const char* kNothingSelected = "No files are selected.";
constexpr const char* kDiskChanged = "Disk has changed. Scan again.";
constexpr const char* kFatUnreadable = "Could not read FAT.";
constexpr const char* kCannotSave = "Cannot save to:\n";
constexpr const char* kChooseValidPath = "\n\nPlease choose a valid path.";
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

RecoverRun RecoverWith(CDezUzerDoc& document, FatScannerCore& scanner, const std::vector<int32_t>& selection,
                       const RecoverFileHooks& hooks) {
  RecoverRun run;
  const std::string destination = document.destinationPath;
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
  CDeletedEntryArray& entries = *scanner.entries;
  for (const int32_t index : selection) {
    if (index < 0 || index >= entries.GetSize()) {
      ++run.notRecovered;
      continue;
    }
    const int32_t kind = entries[index].kind;
    if (kind == ENTRY_DIRECTORY || kind == ENTRY_DELETED_DIR) {
      outcome.directorySelected = true;
      ++run.notRecovered;
      continue;
    }
    if (hooks.before && !hooks.before(index)) {
      ++run.notRecovered;
      continue;
    }
    int result = scanner.RecoverFile(index);
    if (hooks.after) hooks.after(index, result);
    if (result >= kBothDefaults) {
      outcome.defaultExtension = outcome.defaultName = true;
      result -= kBothDefaults;
    } else if (result >= RECOVER_DEFAULT_EXT) {
      outcome.defaultExtension = true;
      result -= RECOVER_DEFAULT_EXT;
    } else if (result >= RECOVER_DEFAULT_NAME) {
      outcome.defaultName = true;
      result -= RECOVER_DEFAULT_NAME;
    }
    if (result == RECOVER_OK) {
      ++run.recovered;
    } else {
      ++run.notRecovered;
    }
    bool stop = false;
    switch (result) {
      case RECOVER_OK: outcome.recovered = true; break;
      case RECOVER_SPACE_IN_USE:
        outcome.spaceInUse = true;
        outcome.allUndeleted = false;
        entries[index].kind = ENTRY_FAILED;
        break;
      case RECOVER_READ_FAILED:
        outcome.readFailed = true;
        outcome.allUndeleted = false;
        entries[index].kind = ENTRY_FAILED;
        break;
      case RECOVER_DEST_NOT_WRITABLE:
        document.ShowMessage(kCannotSave + destination + kChooseValidPath, MessageIcon::kInformation);
        stop = true;
        break;
      case RECOVER_NAME_EXISTS: outcome.nameExists = true; break;
      case RECOVER_WRITE_FAILED:
        document.ShowMessage(kDiskFull, MessageIcon::kInformation);
        stop = true;
        break;
      case RECOVER_INCOMPLETE: outcome.incomplete = true; break;
      case RECOVER_NAME_INVALID: outcome.invalidName = true; break;
      default: break;
    }
    if (stop) break;
  }

  // Refill the list with the directory it showed: the nearest listed record in front of
  // its first row, records of failed recoveries passed over.
  if (document.listView != nullptr) {
    const int32_t first = document.listView->FirstRowRecord();
    if (first > 0 && first < entries.GetSize()) {
      int32_t directory = first - 1;
      while (directory > 0 && entries[directory].kind >= ENTRY_FAILED) --directory;
      document.listView->ShowDirectory(directory);
    }
  }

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
