#pragma once

#include <ostream>
#include <string>
#include <vector>

constexpr int EXIT_ALL_RECOVERED = 0;
constexpr int EXIT_SOME_NOT_RECOVERED = 1;

// salvexa-vantro-cli recover [--drive L] --to DEST [--all | --index N ... | PATH ...] ARG...
// Exit 0 when every selected file was recovered, 1 when some were not, 2 for a usage
// error or a drive that could not be opened.
int RunRecoverCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// The destination as a drive-letter path: an absolute host path ("/tmp/out") is taken
// on Z:, the host root; anything else is passed on as it is.
std::string DestinationDrivePath(const std::string& destination);
