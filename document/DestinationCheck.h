#pragma once

#include <string>

#include "document/DezUzerDoc.h"

// Checks the destination text the way the destination dialog's OK does: stores it in the
// document's destinationPath, refuses a text that is no path or names the scanned drive
// (also by another letter: a path on a file system that the scanned volume backs, mounted
// directly, through a loop device or by a FUSE driver; see IsOnDriveMount), and creates
// the missing directories one level at a time. Every refusal is shown to the user with the
// warning icon. True when the text is accepted (the dialog would close).
[[nodiscard]] bool AcceptDestination(CDezUzerDoc& document, const std::string& text);

// Why a destination was not made, for a front end that names the cause itself.
struct DestinationFailure {
  std::string path;  // the directory that could not be created (a drive path), "" for none
  int error = 0;     // errno of that failure
};
// AcceptDestination, with the directory that could not be created and why in failure.
[[nodiscard]] bool AcceptDestination(CDezUzerDoc& document, const std::string& text, DestinationFailure& failure);
