#pragma once

#include <string>
#include <vector>

#include "platform/DriveTable.h"
#include "platform/MountTable.h"

// The mounts whose file system a drive's raw volume backs (none for any other drive).
std::vector<MountInfoEntry> MountsOfDrive(const DriveSlot& slot);

// Whether hostPath lies on a file system that the raw volume of slot backs, mounted
// directly, through a loop device or by a FUSE driver. Recovery refuses such a path: the
// files written there would land in the volume being recovered from.
bool IsOnDriveMount(const std::string& hostPath, const DriveSlot& slot);
