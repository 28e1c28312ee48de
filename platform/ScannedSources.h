#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

// The images and devices a run reads its volumes from, by identity rather than by path:
// an output (report, destination, a file in it) that is one of them would write the
// scanned volume, whatever path or link leads there. An image is one file (device and
// inode); a block device is its device number, and a partition and the disk that holds it
// count as the same medium.
class ScannedSources {
 public:
  // Notes the image or device at path; a path that names nothing is passed over.
  void Add(const std::string& path);
  // True when path (links followed) is one of the sources or a block device on the
  // same medium. A path that names nothing is none of them.
  bool Holds(const std::string& path) const;
  // The same for what an open descriptor refers to.
  bool HoldsDescriptor(int descriptor) const;

 private:
  struct Source {
    dev_t device;   // the file system that holds the image, or the block device's number
    ino_t inode;    // the image's inode; 0 for a block device
    bool block;
  };

  bool Matches(const struct stat& info) const;
  // Whether two block device numbers are the same medium: equal, or a partition of the
  // other (the partition's sysfs directory lies inside its disk's).
  static bool SameMedium(dev_t a, dev_t b);

  std::vector<Source> sources_;
};
