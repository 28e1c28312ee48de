#pragma once

#include <ostream>
#include <string>
#include <vector>

// `salvexa-vantro-cli drives ARG...`: the drive table the arguments give, with every
// partition of a partitioned disk (those without a letter hold no FAT volume) and what
// each holds. EXIT_DONE, or EXIT_USAGE when an argument names nothing on the host.
int RunDrivesCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
