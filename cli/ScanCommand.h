#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "cli/DriveSession.h"


// salvexa-vantro-cli scan [--json] [--drive L] [--no-long-names] ARG...
int RunScanCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
