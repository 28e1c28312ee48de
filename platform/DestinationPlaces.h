#pragma once

#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Where people keep files on this machine, offered as destinations beside the drive
// letters: the home directory, and the writable file systems mounted under /media,
// /run/media and /mnt (sticks and cards the desktop mounted), each with a label.

struct DestinationPlace {
  std::string label;     // "Home", or the mount point's last step (the volume's label)
  std::string hostPath;  // absolute, without a trailing "/"
};

// What a destination must never be: the volume being scanned, by its device number (a
// block device) and by its path as a mount names its source (an image, or the device).
struct ScannedVolume {
  dev_t device = 0;       // 0: not a block device
  std::string path;       // the drive table's path of the scanned drive; "" for none
};

// One mount of /proc/self/mountinfo: fields 3 (major:minor), 5 (mount point), 6 (mount
// options) and, after the " - " separator, the mount source. Octal escapes (\040 for a
// space) are undone.
struct MountEntry {
  dev_t device = 0;
  std::string mountPoint;
  std::string options;
  std::string source;
  bool readOnly = false;
};

class DestinationPlaces {
 public:
  // The mounts in the text of a mountinfo file; lines that do not parse are passed over.
  static std::vector<MountEntry> ParseMountInfo(std::string_view text);
  // The mounts under one of roots (a mount point equal to a root is not under it) that
  // are not read-only, that the process may write to, and that do not hold the scanned
  // volume; in mountinfo order, each mount point once.
  static std::vector<DestinationPlace> WritableMounts(const std::vector<MountEntry>& mounts,
                                                      const std::vector<std::string>& roots,
                                                      const ScannedVolume& scanned);
  // The home directory (HOME, else the password database) when it is a directory, then
  // the writable mounts of /proc/self/mountinfo under /media, /run/media and /mnt.
  static std::vector<DestinationPlace> Find(const ScannedVolume& scanned);
  // The scanned volume of a drive letter of the installed drive table.
  static ScannedVolume OfDrive(char letter);
  // The user's home directory, or "" when there is none.
  static std::string HomeDirectory();
};
