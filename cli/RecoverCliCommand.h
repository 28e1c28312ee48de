#pragma once

#include <ostream>

#include "cli/RecoverArguments.h"

// Recovers the selected deleted files into the destination. EXIT_DONE when every selected
// file came back whole, EXIT_NOT_DONE when some did not or the volume could not be
// scanned, EXIT_USAGE for a wrong command line (a destination refused included).
int RunRecoverCommand(const RecoverOptions& options, std::ostream& out, std::ostream& err);
