#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/PageAlignedBuffer.h"

// The C library's file functions as the recovery writer uses them, on host directory
// drives, built so that a name from a scanned volume can never reach outside its
// directory: every name is one component opened relative to the directory's descriptor,
// files are only created new (never truncated, never through a symbolic link), and only
// files created here are removed again.

// True when name can be a file name: not empty, not "." or "..", and free of "/", "\",
// NUL and of the characters that are unsafe to show (IsUnsafeCharacter: controls, bidi
// controls, line separators), so that a recovered file's name reads as what it is. Any
// other name is refused as the C library refuses a name it cannot use.
bool IsUsableFileName(std::string_view name);

// The C library's open test on a drive-letter path: 1 when the open succeeds (the file is
// closed again at once), else 0. "r": the name exists and opens for reading (a symbolic
// link counts as existing and is not followed). "wb": a new file of that name is created
// and left behind empty; an existing file or link makes it fail, untouched. Other modes
// give 0.
int FileOpens(const char* path, const char* mode);

// A file created by HostDirectory, written through a 1 MiB buffer so that sector-sized
// writes do not cost a system call each; pieces of the buffer's size or more go to the
// file directly. Closing writes the buffer out.
class HostOutputFile {
 public:
  static constexpr size_t kBufferBytes = size_t{1} << 20;

  HostOutputFile() = default;
  ~HostOutputFile();
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;
  HostOutputFile(HostOutputFile&& other) noexcept;
  HostOutputFile& operator=(HostOutputFile&& other) noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  // Asks the file system to set bytes aside for the file without changing its size, so
  // that a large file is laid out at once instead of block by block. Only a hint: a file
  // system that cannot do it is written as usual. Closing gives back what was not written.
  void Reserve(uint64_t bytes);
  // The file is to be about bytes long: the buffer, made at the first write, need not be
  // larger than that (page-rounded), so that a small file takes no large block.
  void ExpectSize(uint64_t bytes);
  // Takes bytes into the buffer, writing it out when it fills: the number of bytes
  // accepted, fewer than bytes.size() once the file refused a write (file system full,
  // size limit, I/O error). After a refusal nothing more is accepted.
  size_t Write(std::span<const uint8_t> bytes);
  // Writes out the buffer and closes: false when some accepted bytes did not reach the
  // file or the close failed. True for a file that is not open.
  bool Close();

 private:
  friend class HostDirectory;
  explicit HostOutputFile(int fd) : fd_(fd) {}
  // Writes bytes to the file, retrying partial writes; written tells how many got there.
  bool WriteOut(std::span<const uint8_t> bytes, size_t& written);
  bool Flush();

  int fd_ = -1;
  PageAlignedBuffer<uint8_t> buffer_;  // bufferBytes_, allocated at the first write
  size_t bufferBytes_ = kBufferBytes;
  size_t used_ = 0;
  bool failed_ = false;
  uint64_t written_ = 0;   // bytes that reached the file
  uint64_t reserved_ = 0;  // bytes set aside by Reserve
};

// A directory on a host directory drive, held open by descriptor for as long as the
// object lives, so that a directory renamed or removed meanwhile is never confused with
// another path.
class HostDirectory {
 public:
  // Opens the directory that a drive-letter path names; IsOpen() tells whether it could.
  explicit HostDirectory(std::string_view drivePath);
  // A copy of an open directory descriptor: the directory the caller holds, whatever its
  // path names meanwhile. IsOpen() is false when descriptor is no directory.
  static std::unique_ptr<HostDirectory> FromDescriptor(int descriptor);
  ~HostDirectory();
  HostDirectory(const HostDirectory&) = delete;
  HostDirectory& operator=(const HostDirectory&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  // The "r" test: name is usable and a file or directory of that name opens for reading.
  // Any other entry of that name (a symbolic link, device, FIFO, socket) counts as taken
  // and is neither followed nor opened.
  bool Opens(std::string_view name) const;
  // Creates name as a new empty file (O_EXCL | O_NOFOLLOW, mode 0644): an open output
  // file, or a closed one when name is unusable or the file could not be created; errno
  // of the failure in *error when given (EINVAL for an unusable name).
  HostOutputFile Create(std::string_view name, int* error = nullptr);
  // Create, for a file that is to be removed again: it is remembered, so that Remove can
  // tell it from whatever may take its name later.
  HostOutputFile CreateRemovable(std::string_view name, int* error = nullptr);
  // Removes name when it is still the very file that CreateRemovable made here; false
  // otherwise.
  bool Remove(std::string_view name);
  // Whether a new file could be created here, learnt from a nameless temporary file (or
  // an exclusive unique name where the file system has none), which is gone afterwards.
  bool TakesNewFiles();

 private:
  struct CreatedFile {
    std::string name;
    dev_t device;
    ino_t inode;
  };

  HostDirectory() = default;

  int fd_ = -1;
  std::vector<CreatedFile> created_;
};
