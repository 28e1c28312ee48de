#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mount of the machine, as /proc/self/mountinfo gives it.
struct MountInfoEntry {
  uint32_t major = 0;      // the device number that the mount's files report (st_dev)
  uint32_t minor = 0;
  std::string mountPoint;  // with the kernel's octal escapes undone
  std::string fileSystem;  // "vfat", "fuse.fusefat", "ext4"...
  std::string source;      // "/dev/sdb1", "fusefat"...
};

// The mounts listed in a mountinfo file; none when it cannot be read.
std::vector<MountInfoEntry> ReadMountTable(const std::string& mountinfo = "/proc/self/mountinfo");

// The mounts whose file system lies in [offset, offset + length) of the image or device
// at path: mounts of the device itself or of its partitions there (by device number), of
// loop devices reading that range of it (their backing file in sysfs), and FUSE mounts
// whose source is it or whose driver process holds it open and names the mount point.
// A length of 0 stands for everything from offset on.
std::vector<MountInfoEntry> MountsBackedBy(const std::string& path, uint64_t offset, uint64_t length,
                                       const std::vector<MountInfoEntry>& mounts = ReadMountTable());

// The mount that holds hostPath (the deepest part of it that exists) when that mount is
// one of backed; false when it is none of them.
bool IsOnMounts(const std::string& hostPath, const std::vector<MountInfoEntry>& backed);

// "umount /mnt/stick" (or "fusermount -u /mnt/stick" for a FUSE mount), the mount point
// quoted for a shell where it needs it.
std::string UnmountCommand(const MountInfoEntry& mount);
