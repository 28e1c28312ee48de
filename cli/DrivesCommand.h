#pragma once

#include <ostream>
#include <string>
#include <vector>

// `salvexa-vantro-cli drives`: every block device of the machine, FAT or not, with its
// partitions, as `lsblk -f` lists them (device, size, model, partition table and entry,
// file system, label, mount point) and the drive letter its FAT volume gets.
int RunMachineDrivesListing(std::ostream& out);

// `salvexa-vantro-cli drives ARG...`: the drive table the arguments give, with every
// partition of a partitioned disk (those without a letter hold no FAT volume) and what
// each holds; with no argument, the machine listing. EXIT_DONE, or EXIT_USAGE when an argument names nothing on the host.
int RunDrivesCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
