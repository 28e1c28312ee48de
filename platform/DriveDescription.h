#pragma once

#include <string>

#include "platform/DriveTable.h"

// A drive as people know it, for prompts, tooltips and listings: what it is (the disk's
// model, a loop device's backing file, an image's name), its size, the volume's label,
// its device path (a partition's own node when there is one) and where it is mounted:
//   SanDisk Cruzer Blade, 7.8 GB, "PHOTOS", /dev/sdb1, mounted at /media/ana/PHOTOS
// Texts from the volume and the machine are passed through EscapeForTerminal.
std::string DescribeDrive(const DriveSlot& slot);

// "1.4 MB", "7.8 GB", "512 bytes": decimal units, as disks are sold.
std::string ReadableSize(uint64_t bytes);
