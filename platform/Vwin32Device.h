#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "platform/DriveTable.h"

// Lock refusals: the letter holds no usable raw volume; another holder has the volume.
constexpr int LOCK_ERROR_INVALID_DRIVE = 0x0F;
constexpr int LOCK_ERROR_SHARING_VIOLATION = 0x20;

// The stand-in for the VWIN32 device: raw sector reads and volume locks over the drive
// table. It opens raw volumes read-only and has no write operation. Its operations may be
// called from several threads at once; reads served exactly run side by side.
class Vwin32Device {
 public:
  explicit Vwin32Device(const DriveTable& table);
  ~Vwin32Device();
  Vwin32Device(const Vwin32Device&) = delete;
  Vwin32Device& operator=(const Vwin32Device&) = delete;

  // Logical sector size of the raw volume on a letter (512, 1024, 2048 or 4096), or 0 when
  // the letter holds no raw volume or it cannot be opened.
  uint32_t SectorSize(char letter);
  // Whole sectors of the raw volume on a letter that lie inside the image or device as it
  // is (an image cut short holds fewer than its boot sector declares); 0 when the letter
  // holds no raw volume or it cannot be opened.
  uint64_t ReadableSectors(char letter);
  // Reads count sectors from firstSector into buffer. False when the letter holds no raw
  // volume, count is 0, the range passes the volume's end, the buffer is too small, or the
  // read fails; nothing past count sectors of buffer is written. A read that starts where
  // the previous one on that volume ended may be served from a read-ahead window of up to
  // 1 MiB (a sixteenth of the sequential run so far, never past the volume's end); any
  // other read goes to the volume exactly as asked.
  [[nodiscard]] bool ReadSectors(char letter, uint32_t firstSector, uint32_t count, std::span<uint8_t> buffer);
  // Exclusive access: 0 when granted (or already held by this device), else
  // LOCK_ERROR_INVALID_DRIVE or LOCK_ERROR_SHARING_VIOLATION. A block device is opened a
  // second time with O_EXCL, an image file gets flock(LOCK_EX | LOCK_NB), so two letters
  // on one image or device (two partitions) cannot be locked at the same time. A volume
  // that backs a mounted file system (directly, through a loop device or a FUSE driver)
  // is refused with LOCK_ERROR_SHARING_VIOLATION.
  [[nodiscard]] int Lock(char letter);
  // 0 when a lock was held and released, -1 otherwise.
  int Unlock(char letter);

  // Counters over the device's life, for benchmarks and tests: bytes and pread calls
  // actually spent on the volumes (a read served from the read-ahead window costs none).
  uint64_t BytesRead() const;
  uint64_t ReadCalls() const;
  // One sector read as it was asked for.
  struct ReadRequest {
    char letter;
    uint32_t firstSector;
    uint32_t count;
  };
  // From now on, every ReadSectors call that is served is appended to log (null: none is).
  // The benchmarks replay a scan's reads from it.
  void LogReads(std::vector<ReadRequest>* log);

 private:
  struct OpenVolume;
  OpenVolume* Open(char letter);
  bool ReadRange(OpenVolume& volume, uint64_t start, std::span<uint8_t> out, std::unique_lock<std::mutex>& held);

  DriveTable table_;
  // Guards everything below; a read served exactly lets go of it while the file is read.
  mutable std::mutex mutex_;
  std::array<std::unique_ptr<OpenVolume>, 26> volumes_;
  uint64_t bytesRead_ = 0;
  uint64_t readCalls_ = 0;
  std::vector<ReadRequest>* readLog_ = nullptr;
};

// Win32-shaped handle to the device.
using HANDLE = Vwin32Device*;

constexpr uint32_t FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;

// Opens the device over the installed drive table when fileName is "\\.\vwin32"; null
// for any other name. The other arguments are accepted as the callers pass them.
HANDLE CreateFileA(const char* fileName, uint32_t access, uint32_t share, void* security,
                   uint32_t creation, uint32_t flags, HANDLE templateFile);
// Closes the device and releases every lock and file it holds. Null is ignored.
void CloseHandle(HANDLE device);

// Owns a handle from CreateFileA and closes it when reset or destroyed. It reads as the
// handle it holds, so it passes wherever a HANDLE is taken.
class DeviceHandle {
 public:
  DeviceHandle() = default;
  ~DeviceHandle() { CloseHandle(handle_); }
  DeviceHandle(const DeviceHandle&) = delete;
  DeviceHandle& operator=(const DeviceHandle&) = delete;

  // Closes the handle held and takes the new one (null: holds nothing).
  void Reset(HANDLE handle = nullptr) {
    CloseHandle(handle_);
    handle_ = handle;
  }
  HANDLE get() const { return handle_; }
  operator HANDLE() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
};
