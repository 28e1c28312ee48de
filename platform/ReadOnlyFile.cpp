#include "platform/ReadOnlyFile.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <utility>

ReadOnlyFile::~ReadOnlyFile() { Close(); }

// The -1 left in the source keeps its destructor from closing the descriptor now owned here.
ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

int ReadOnlyFile::Open(const std::string& path, int extraFlags) {
  Close();
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | extraFlags);
  return fd_ >= 0 ? 0 : errno;
}

int ReadOnlyFile::OpenDuplicate(int fd) {
  Close();
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return EBADF;
  if ((flags & O_ACCMODE) != O_RDONLY) return EACCES;
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  return fd_ >= 0 ? 0 : errno;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ReadOnlyFile::IsBlockDevice() const {
  struct stat info {};
  return fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISBLK(info.st_mode);
}

uint64_t ReadOnlyFile::Size() const {
  struct stat info {};
  if (fd_ < 0 || ::fstat(fd_, &info) != 0) return 0;
  // For a block device st_size does not give the capacity, so the kernel is asked instead.
  if (S_ISBLK(info.st_mode)) {
    uint64_t bytes = 0;
    return ::ioctl(fd_, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
  }
  return S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

uint32_t ReadOnlyFile::DeviceSectorSize() const {
  int sectorSize = 0;
  if (!IsBlockDevice() || ::ioctl(fd_, BLKSSZGET, &sectorSize) != 0 || sectorSize <= 0) return 0;
  return static_cast<uint32_t>(sectorSize);
}

bool ReadOnlyFile::ReadAt(uint64_t offset, std::span<uint8_t> out, uint64_t* calls) const {
  if (fd_ < 0) return false;
  size_t done = 0;
  while (done < out.size()) {
    constexpr uint64_t kMaxOffset = static_cast<uint64_t>(std::numeric_limits<off_t>::max());
    // Compared by subtraction, so offset + done cannot wrap and the cast to signed off_t stays in
    // range.
    if (offset > kMaxOffset || kMaxOffset - offset < done) return false;
    const uint64_t position = offset + done;
    const ssize_t got = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(position));
    if (calls != nullptr) ++*calls;
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before out was full; bytes already copied stay in out.
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}
