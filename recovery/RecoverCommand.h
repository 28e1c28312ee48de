#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "volume/DezUzerDoc.h"

// Recovers the selected records of the document's current scan and reports the run.
// selection holds record indices in list order. chooseDestination stands for the
// destination dialog: it fills the document's destinationPath, or sets its
// destinationCancelled. Every message goes to the document's user, in the fixed order.
void RecoverSelected(CDezUzerDoc& document, const std::vector<int32_t>& selection,
                     const std::function<void()>& chooseDestination);
