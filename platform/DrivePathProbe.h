#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveArgument.h"
#include "platform/DriveLetterAllocation.h"
#include "platform/DriveTable.h"

// The drives one argument's path stands for: a host directory, or one raw volume per FAT
// volume of an image or device (each FAT partition of a partitioned one, else the whole).
// Nothing, with a readable line in errors, for a path that is missing, unreadable, too
// small, of another kind, or a partition table without a FAT partition.
std::optional<std::vector<DriveSlot>> ProbeDrivePath(const DriveArgument& argument,
                                                     std::vector<std::string>& errors);

// Each argument parsed and probed, in order; those that fail leave a line in errors.
std::vector<ProbedDriveArgument> ProbeDriveArguments(const std::vector<std::string>& arguments,
                                                     std::vector<std::string>& errors);
// The same for a device the program was handed open (a read-only descriptor from
// UDisks2): the volumes read through it, path only naming the device.
std::optional<std::vector<DriveSlot>> ProbeOpenedDevice(const std::string& path,
                                                        const std::shared_ptr<const OpenedDescriptor>& opened,
                                                        std::vector<std::string>& errors);

// A path as the drive table keeps it: absolute, normalised, without a trailing "/".
std::string DriveTablePath(const std::string& path);
