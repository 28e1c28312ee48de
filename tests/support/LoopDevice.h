#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

// An image attached as a loop device with its partitions (losetup -P, partx -a where the
// kernel did not read them, nodes made from sysfs where no udev makes them), detached
// and its nodes removed when the object goes away. Attach() says why when the machine
// cannot give one (no root, no loop devices), for GTEST_SKIP.
class LoopDevice {
 public:
  LoopDevice() = default;
  ~LoopDevice();
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;

  testing::AssertionResult Attach(const std::string& image);
  const std::string& path() const { return path_; }        // "/dev/loop3"
  std::string name() const;                                // "loop3"
  // The node of partition n ("/dev/loop3p1"), "" when the kernel has no such partition.
  std::string PartitionPath(int n) const;

 private:
  std::string path_;
  std::vector<std::string> madeNodes_;
};

// A FUSE mount by fusefat (read-write, as a user mounts a stick), unmounted and its
// directory removed when the object goes away.
class FuseFatMount {
 public:
  FuseFatMount() = default;
  ~FuseFatMount();
  FuseFatMount(const FuseFatMount&) = delete;
  FuseFatMount& operator=(const FuseFatMount&) = delete;

  testing::AssertionResult Mount(const std::string& source, const std::string& mountPoint);
  const std::string& mountPoint() const { return mountPoint_; }
  void Unmount();

 private:
  std::string mountPoint_;
};

// Whether the machine has the program (in PATH, /usr/sbin or /sbin).
bool HasProgram(const std::string& name);
