#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/DezUzerDoc.h"
#include "recovery/RecoverTarget.h"

// What a run of the recover command did, for callers that need more than the report.
struct RecoverRun {
  bool ran = false;     // the files were attempted (not cancelled, same disk, FAT read)
  int recovered = 0;    // selected records written completely (RECOVER_OK)
  int notRecovered = 0; // selected records that were not (directories included)
};

// Recovers the selected records of the document's current scan and reports the run.
// selection holds record indices in list order. chooseDestination stands for the
// destination dialog: it fills the document's destinationPath, or sets its
// destinationCancelled. Every message goes to the document's user, in the fixed order.
RecoverRun RecoverSelected(CDezUzerDoc& document, const std::vector<int32_t>& selection,
                     const std::function<void()>& chooseDestination);

// Called around each selected file a run attempts, for callers that place or report every
// file themselves (directories and indices outside the array are not attempted). before
// may refuse the file: it then counts as not recovered and nothing is written for it; it
// may also fill the target with the directory and the name the file is to go to. after
// gets RecoverFile's code, default-name flags included, and the target with the name the
// writer created. shownDestination is the destination as the messages name it ("" for
// the document's destinationPath).
struct RecoverFileHooks {
  std::function<bool(int32_t index, RecoverTarget& target)> before;
  std::function<void(int32_t index, int result, const RecoverTarget& target)> after;
  std::string shownDestination;
};
// RecoverSelected with the hooks called around every file.
RecoverRun RecoverSelected(CDezUzerDoc& document, const std::vector<int32_t>& selection,
                           const std::function<void()>& chooseDestination, const RecoverFileHooks& hooks);
