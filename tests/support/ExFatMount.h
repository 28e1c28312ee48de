#pragma once

#include <filesystem>
#include <string>

// An exFAT image file attached to a loop device and mounted through exfat-fuse, for tests
// that write and delete files the way a real system does. Unmounted and detached when the
// object goes away, also when the test fails on the way.
class ExFatMount {
 public:
  ExFatMount() = default;
  ~ExFatMount();
  ExFatMount(const ExFatMount&) = delete;
  ExFatMount& operator=(const ExFatMount&) = delete;

  // What the machine lacks for this ("" when nothing): the tools, /dev/fuse, a loop device.
  static std::string Missing();
  // Attaches image and mounts it at mountPoint (made if needed); an error text, or "".
  std::string Mount(const std::filesystem::path& image, const std::filesystem::path& mountPoint);
  // Unmounts (the data written out first) and detaches; an error text, or "".
  std::string Unmount();
  const std::filesystem::path& Root() const { return mountPoint_; }

 private:
  std::string loopDevice_;
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
};

// Makes an exFAT image of megabytes MiB with clusters of clusterBytes: "" or an error text.
std::string MakeExFatImage(const std::filesystem::path& image, unsigned megabytes, unsigned clusterBytes);
