#pragma once

#include <ostream>
#include <string>
#include <vector>

constexpr int EXIT_SCANNED = 0;
constexpr int EXIT_OPEN_FAILED = 1;
constexpr int EXIT_USAGE = 2;

// salvexa-vantro-cli scan [--json] [--drive L] [--no-long-names] ARG...
int RunScanCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
