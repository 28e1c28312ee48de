/*
 * Reads and creates files by a single name relative to an open directory descriptor, so a name
 * given here cannot walk to another directory. A drive path is split into directory and name;
 * HostDirectory maps and opens the directory, vets the name and hands out a HostOutputFile that
 * owns the new descriptor. Output gathers in a buffer made at the first write, and the first
 * refused write latches failed_, which Close reports. Files to be deleted again are remembered by
 * device and inode, so CreateRemovable has to come before Remove.
 */
#include "platform/HostFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/HostPath.h"
#include "platform/TextEscape.h"

namespace {
// The write buffer is a whole number of pages.
constexpr uint64_t kPageBytes = 4096;

constexpr mode_t kNewFileMode = 0644;
// O_EXCL makes the open fail on a name that is already taken, a symbolic link included, so
// existing data is not truncated.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
// Never blocks, never takes a terminal, never follows a link.
constexpr int kOpenTestFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC;
constexpr int kUniqueNameAttempts = 64;
constexpr const char* kReadMode = "r";
constexpr const char* kCreateMode = "wb";

// O_TMPFILE is refused with one of these where the file system cannot make nameless files.
bool NoTemporaryFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// "D:\dir\name" as the directory part "D:\dir\" and the name.
void SplitPath(std::string_view path, std::string_view& directory, std::string_view& name) {
  // With no separator the cut falls after the drive's colon: "D:x.txt" gives "D:" and "x.txt". The
  // min keeps substr in range for a text shorter than two characters, and "D:\dir\" gives an empty
  // name, which IsUsableFileName refuses.
  const size_t cut = path.find_last_of("\\/");
  const size_t nameStart = cut != std::string_view::npos ? cut + 1 : std::min<size_t>(2, path.size());
  directory = path.substr(0, nameStart);
  name = path.substr(nameStart);
}

}  // namespace

bool IsUsableFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  const bool separatorOrNul = std::any_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == '\0';
  });
  return !separatorOrNul && !HoldsUnsafeCharacter(name);
}

int FileOpens(const char* path, const char* mode) {
  if (path == nullptr || mode == nullptr) return 0;
  std::string_view directoryPath;
  std::string_view name;
  SplitPath(path, directoryPath, name);
  HostDirectory directory(directoryPath);
  if (!directory.IsOpen()) return 0;
  if (std::strcmp(mode, kReadMode) == 0) return directory.Opens(name) ? 1 : 0;
  if (std::strcmp(mode, kCreateMode) == 0) {
    HostOutputFile file = directory.Create(name);
    return file.IsOpen() && file.Close() ? 1 : 0;
  }
  return 0;
}

HostOutputFile::~HostOutputFile() { Close(); }

// The source is left with fd_ -1, so its destructor's Close does nothing and the descriptor has
// one owner.
HostOutputFile::HostOutputFile(HostOutputFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      bufferBytes_(std::exchange(other.bufferBytes_, kBufferBytes)),
      used_(std::exchange(other.used_, 0)),
      failed_(std::exchange(other.failed_, false)),
      written_(std::exchange(other.written_, 0)),
      reserved_(std::exchange(other.reserved_, 0)) {}

HostOutputFile& HostOutputFile::operator=(HostOutputFile&& other) noexcept {
  if (this != &other) {
    // The file held so far is flushed and closed first, or its descriptor would leak. The result
    // is dropped, so call Close beforehand where it matters.
    Close();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    bufferBytes_ = std::exchange(other.bufferBytes_, kBufferBytes);
    used_ = std::exchange(other.used_, 0);
    failed_ = std::exchange(other.failed_, false);
    written_ = std::exchange(other.written_, 0);
    reserved_ = std::exchange(other.reserved_, 0);
  }
  return *this;
}

bool HostOutputFile::WriteOut(std::span<const uint8_t> bytes, size_t& written) {
  written = 0;
  while (!failed_ && written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n > 0) {
      written += static_cast<size_t>(n);
      // written_ counts over the file's whole life, since Close compares it with reserved_ and
      // truncates to it.
      written_ += static_cast<uint64_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      failed_ = true;
    }
  }
  return !failed_;
}

bool HostOutputFile::Flush() {
  size_t written = 0;
  const bool flushed = WriteOut(std::span<const uint8_t>(buffer_.data(), used_), written);
  used_ = 0;
  return flushed;
}

size_t HostOutputFile::Write(std::span<const uint8_t> bytes) {
  if (fd_ < 0 || failed_) return 0;
  // Not zero-filled: only the bytes copied in are ever written out.
  if (buffer_.empty()) buffer_.Allocate(bufferBytes_);
  // used_ never exceeds bufferBytes_, so the subtraction cannot wrap. A piece that exactly fills
  // the buffer is still copied, and the flush waits for the next non-empty write or for Close.
  if (bytes.size() > bufferBytes_ - used_) {
    if (!Flush()) return 0;
    // A piece as large as the buffer gains nothing from it.
    if (bytes.size() >= bufferBytes_) {
      size_t written = 0;
      WriteOut(bytes, written);
      return written;
    }
  }
  std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return bytes.size();
}

void HostOutputFile::ExpectSize(uint64_t bytes) {
  if (!buffer_.empty()) return;
  const uint64_t pages = (bytes + kPageBytes - 1) / kPageBytes;
  // 5000 bytes round up to 2 pages, 8192; 0 becomes one page and 3 MiB is cut to kBufferBytes.
  bufferBytes_ = static_cast<size_t>(std::clamp<uint64_t>(pages * kPageBytes, kPageBytes, kBufferBytes));
}

void HostOutputFile::Reserve(uint64_t bytes) {
  if (fd_ < 0 || bytes <= reserved_ || bytes > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return;
  // Even a refused request may have set part of it aside: Close gives back either.
  reserved_ = bytes;
  ::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

bool HostOutputFile::Close() {
  if (fd_ < 0) return true;
  // The flush comes first because it brings written_ to its final value, which the truncation
  // uses. It also returns false when an earlier write failed, even with nothing left in the
  // buffer.
  const bool flushed = Flush();
  // Space set aside past what was written would stay taken behind the file's end; a
  // truncation to the size the file has gives it back.
  if (reserved_ > written_) ::ftruncate(fd_, static_cast<off_t>(written_));
  const bool closed = ::close(fd_) == 0;
  // The descriptor is given up even if close failed: Linux has released the number by then, and a
  // second close could hit another file.
  fd_ = -1;
  buffer_ = {};
  return flushed && closed;
}

HostDirectory::HostDirectory(std::string_view drivePath) {
  std::string hostPath;
  if (!MapDrivePath(drivePath, hostPath)) return;
  fd_ = ::open(hostPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

std::unique_ptr<HostDirectory> HostDirectory::FromDescriptor(int descriptor) {
  std::unique_ptr<HostDirectory> directory(new HostDirectory());
  struct stat info {};
  if (descriptor >= 0 && ::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
    directory->fd_ = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  }
  return directory;
}

HostDirectory::~HostDirectory() {
  if (fd_ >= 0) ::close(fd_);
}

bool HostDirectory::Opens(std::string_view name) const {
  if (fd_ < 0 || !IsUsableFileName(name)) return false;
  const std::string text(name);
  struct stat info {};
  if (::fstatat(fd_, text.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  // A link, a device, a FIFO or a socket takes the name; opening one could act on it.
  if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) return true;
  // The entry can change between the lookup and this open, so the flags still guard against a FIFO
  // or link put in its place.
  const int fd = ::openat(fd_, text.c_str(), kOpenTestFlags);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  // With O_NOFOLLOW, ELOOP means the name became a symbolic link meanwhile.
  return errno == ELOOP;
}

HostOutputFile HostDirectory::Create(std::string_view name, int* error) {
  if (fd_ < 0 || !IsUsableFileName(name)) {
    if (error != nullptr) *error = fd_ < 0 ? EBADF : EINVAL;
    return HostOutputFile();
  }
  const std::string text(name);
  const int fd = ::openat(fd_, text.c_str(), kCreateFlags, kNewFileMode);
  if (fd < 0) {
    if (error != nullptr) *error = errno;
    return HostOutputFile();
  }
  if (error != nullptr) *error = 0;
  return HostOutputFile(fd);
}

HostOutputFile HostDirectory::CreateRemovable(std::string_view name, int* error) {
  HostOutputFile file = Create(name, error);
  struct stat info {};
  // The identity is taken from the open descriptor, not the name, so it is that of the file just
  // made. If fstat fails the file is still usable, but Remove will refuse it.
  if (file.IsOpen() && ::fstat(file.fd_, &info) == 0) created_.push_back({std::string(name), info.st_dev, info.st_ino});
  return file;
}

bool HostDirectory::Remove(std::string_view name) {
  const auto mine = std::find_if(created_.begin(), created_.end(),
                                 [&](const CreatedFile& file) { return file.name == name; });
  if (fd_ < 0 || mine == created_.end()) return false;
  struct stat info {};
  const bool same = ::fstatat(fd_, mine->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    info.st_dev == mine->device && info.st_ino == mine->inode;
  const bool removed = same && ::unlinkat(fd_, mine->name.c_str(), 0) == 0;
  // The record goes whatever the outcome, so a second Remove of the name returns false unless the
  // file was made anew.
  created_.erase(mine);
  return removed;
}

bool HostDirectory::TakesNewFiles() {
  if (fd_ < 0) return false;
  const int fd = ::openat(fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
  if (fd >= 0) {
    ::close(fd);
    return true;
  }
  if (!NoTemporaryFiles(errno)) return false;
  static std::atomic<unsigned> counter{0};
  // The process id separates processes and the counter separates calls within one; EEXIST moves on
  // to the next number, while another error answers no.
  for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
    char name[48];
    std::snprintf(name, sizeof name, "~SV%08X%08X.TMP", static_cast<unsigned>(::getpid()), counter++);
    int error = 0;
    HostOutputFile probe = CreateRemovable(name, &error);
    if (probe.IsOpen()) {
      probe.Close();
      Remove(name);
      return true;
    }
    if (error != EEXIST) return false;
  }
  return false;
}
