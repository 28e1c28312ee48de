#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/BlockDevices.h"
#include "platform/DriveTable.h"

// The drive table of the arguments followed by the machine's disks: after the volumes of
// the arguments, in the disks' order (removable first), every FAT volume of a disk that
// no argument names takes the next free letter by the argument rules (floppy size from
// A:, others from C:). A disk that cannot be opened for reading (EACCES, EPERM) stands as
// one volume with its errno in openError when it is removable or a loop device (a stick
// or an image someone attached), and is left out when it is a fixed disk. Disks that hold
// no FAT volume are left out without a word; the arguments' refusals are in the errors.
DriveTableResult DriveTableWithMachineDisks(const std::vector<std::string>& arguments,
                                            const std::vector<BlockDevice>& disks);

// Builds that table over ListMachineDisks() and installs it, whatever the arguments'
// refusals (those arguments are only left out).
DriveTableResult SetUpDriveTableWithMachineDrives(const std::vector<std::string>& arguments);

// Adds one more argument (an image opened from the window) to a table by the argument
// rules. The letters it took, in order, are in added; refusals in the result's errors.
DriveTableResult AddArgumentToTable(const DriveTable& table, const std::string& argument, std::vector<char>& added);

// The table after the machine's disks changed: drives of the arguments stay, machine
// drives whose disk is still there keep their letters, new disks' FAT volumes take free
// letters. The letters that went away are in removed.
DriveTableResult RefreshMachineDrives(const DriveTable& table, const std::vector<BlockDevice>& disks,
                                      std::vector<char>& removed);

// The table with the device of letter read through a descriptor it was handed (UDisks2):
// its FAT volumes read through that descriptor, the first at letter, further partitions
// at the next free letters (all in letters). The errors say why it was not replaced.
DriveTableResult ReplaceWithOpenedDevice(const DriveTable& table, char letter,
                                         const std::shared_ptr<const OpenedDescriptor>& opened,
                                         std::vector<char>& letters);
