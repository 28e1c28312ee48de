#pragma once

#include <cstdint>
#include <span>
#include <string>

// A file or block device opened read-only (O_RDONLY | O_CLOEXEC). It has no write
// operation; the descriptor is closed when the object goes away.
class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;

  // Opens path; extraFlags may add O_EXCL (exclusive use of a block device). 0 on
  // success, else the errno value.
  int Open(const std::string& path, int extraFlags = 0);
  // Opens a copy of a descriptor that is open read-only (close-on-exec); EBADF when fd is
  // not open, EACCES when it is open for more than reading.
  int OpenDuplicate(int fd);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  bool IsBlockDevice() const;
  // Bytes in the file, or in the device (BLKGETSIZE64); 0 when unknown.
  uint64_t Size() const;
  // The device's logical sector size (BLKSSZGET); 0 for anything but a block device.
  uint32_t DeviceSectorSize() const;

  // Fills out from offset with pread. False on an I/O error or when the file ends first.
  // calls, when given, is raised by the number of pread calls made.
  bool ReadAt(uint64_t offset, std::span<uint8_t> out, uint64_t* calls = nullptr) const;

 private:
  int fd_ = -1;
};
