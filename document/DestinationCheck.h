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
