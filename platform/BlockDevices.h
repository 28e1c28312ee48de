#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A block device of the machine as the kernel lists it in sysfs.
struct BlockDevice {
  std::string name;         // kernel name: "sdb", "loop0", "sdb1", "loop0p1"
  std::string path;         // its node: "/dev/sdb"; "" when /dev has none for it
  uint32_t major = 0;
  uint32_t minor = 0;
  uint64_t size = 0;        // bytes
  bool removable = false;   // the kernel's "removable" (a partition: its disk's)
  int partitionNumber = 0;  // 0 for a whole disk
  uint64_t start = 0;       // a partition: bytes from its disk's start
  std::string model;        // a whole disk: vendor and model, "" when the kernel gives none
  std::string backingFile;  // a loop device: the file it reads, "" for anything else
  std::vector<BlockDevice> partitions;  // a whole disk: the partitions the kernel knows
};

// The whole disks of the machine with their partitions, from sysBlock ("/sys/block"),
// nodes looked up in devRoot ("/dev"). Left out: empty devices (a loop device with no
// file), RAM disks and optical drives. Ordered removable before fixed, then by name with
// numbers compared as numbers (loop2 before loop10), so that the order is stable.
std::vector<BlockDevice> ListMachineDisks(const std::string& sysBlock = "/sys/block",
                                          const std::string& devRoot = "/dev");

// The device of a device number, from "/sys/dev/block/M:m" (a partition with its
// number and start); name is "" when the kernel knows no such device.
BlockDevice BlockDeviceOfNumber(uint32_t major, uint32_t minor, const std::string& sysRoot = "/sys");
