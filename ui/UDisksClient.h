#pragma once

#include <QString>

#include <string>

// UDisks2 on the system bus, for the two things the window asks of it: a read-only
// descriptor of a device the user may not open (polkit asks for the password as for
// the desktop's disk tools), and unmounting a file system the user asked to unmount.
// Only read access is ever asked for.
class UDisksClient {
 public:
  struct Opened {
    int descriptor = -1;  // owned by the caller; -1 when refused
    QString error;        // why not, for the message box
  };

  // org.freedesktop.UDisks2.Block.OpenDevice("r") on the block object of devicePath
  // ("/dev/sdb" is block_devices/sdb). The descriptor is checked to be read-only.
  static Opened OpenReadOnly(const std::string& devicePath);
  // org.freedesktop.UDisks2.Filesystem.Unmount on the block object of devicePath; "" when
  // it was unmounted, else UDisks2's reason (a busy file system is not forced).
  static QString Unmount(const std::string& devicePath);
  // The block object's path for a device node.
  static QString ObjectPath(const std::string& devicePath);
};
