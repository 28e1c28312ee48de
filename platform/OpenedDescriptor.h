#pragma once

#include <memory>

// A descriptor of a device that the program was handed already open, read-only (UDisks2's
// OpenDevice for a device the user may not open), shared by the copies of the drive
// table and closed with the last of them.
class OpenedDescriptor {
 public:
  // Takes fd; null (fd closed) when fd is not open, or open for more than reading.
  static std::shared_ptr<const OpenedDescriptor> Take(int fd);
  ~OpenedDescriptor();
  OpenedDescriptor(const OpenedDescriptor&) = delete;
  OpenedDescriptor& operator=(const OpenedDescriptor&) = delete;

  int fd() const { return fd_; }

 private:
  explicit OpenedDescriptor(int fd) : fd_(fd) {}
  int fd_;
};
