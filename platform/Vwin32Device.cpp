#include "platform/Vwin32Device.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>

#include "format/BootSector.h"
#include "format/ExFatBootSector.h"
#include "format/LittleEndian.h"
#include "platform/DriveLetter.h"
#include "platform/DriveMounts.h"
#include "platform/InstalledDriveTable.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr uint32_t kDefaultSectorSize = 512;
constexpr uint64_t kNoOffset = std::numeric_limits<uint64_t>::max();
// Read-ahead: the window is a sixteenth of the bytes read in the current sequential run,
// at most 1 MiB. A run that stops right after a refill so wastes at most 1/16 of it,
// while a long run quickly reaches the full window.
constexpr uint64_t kMaxWindowBytes = uint64_t{1} << 20;
constexpr uint64_t kRunShare = 16;
constexpr const char* kDeviceName = R"(\\.\vwin32)";


}  // namespace

struct Vwin32Device::OpenVolume {
  ReadOnlyFile file;
  ReadOnlyFile lock;  // open while this device holds the volume's lock
  bool isBlockDevice = false;
  uint64_t offset = 0;
  uint64_t length = 0;
  uint32_t sectorSize = kDefaultSectorSize;
  std::vector<uint8_t> window;
  uint64_t windowStart = 0;  // bytes from the volume's start
  size_t windowLength = 0;
  uint64_t nextOffset = kNoOffset;  // where the previous read ended
  uint64_t runBytes = 0;            // bytes read in the current sequential run

  void ForgetReads() {
    windowLength = 0;
    nextOffset = kNoOffset;
    runBytes = 0;
  }
};

Vwin32Device::Vwin32Device(const DriveTable& table) : table_(table) {}

Vwin32Device::~Vwin32Device() = default;

Vwin32Device::OpenVolume* Vwin32Device::Open(char letter) {
  const auto index = DriveLetterIndex(letter);
  if (!index) return nullptr;
  if (volumes_[*index]) return volumes_[*index].get();
  const DriveSlot& slot = table_.Slot(letter);
  if (slot.kind != DriveKind::kRawVolume) return nullptr;

  auto volume = std::make_unique<OpenVolume>();
  if (slot.OpenFile(volume->file) != 0) return nullptr;
  // A raw volume is read mostly in long runs in order (the FAT, the free clusters, the
  // files recovered): the kernel may read further ahead. Only a hint; a refusal is harmless.
  ::posix_fadvise(volume->file.Descriptor(), 0, 0, POSIX_FADV_SEQUENTIAL);
  volume->isBlockDevice = volume->file.IsBlockDevice();
  volume->offset = slot.offset;
  volume->length = slot.length;
  if (volume->isBlockDevice) {
    const uint32_t deviceSize = volume->file.DeviceSectorSize();
    volume->sectorSize = deviceSize != 0 ? deviceSize : kDefaultSectorSize;
  } else if (volume->length >= BOOT_SECTOR_PROBE_SIZE) {
    std::array<uint8_t, BOOT_SECTOR_PROBE_SIZE> boot{};
    if (volume->file.ReadAt(volume->offset, boot, &readCalls_)) {
      bytesRead_ += boot.size();
      uint32_t declared = ParseBootSector(boot).bytesPerSector;
      if (!IsUsableSectorSize(declared)) {
        // exFAT gives its sector size as a shift, in its main boot sector or the backup.
        std::vector<uint8_t> start(static_cast<size_t>(std::min<uint64_t>(volume->length, EXFAT_PROBE_SIZE)));
        if (volume->file.ReadAt(volume->offset, start, &readCalls_)) {
          bytesRead_ += start.size();
          declared = ExFatSectorSizeOf(start);
        }
      }
      if (IsUsableSectorSize(declared)) volume->sectorSize = declared;
    }
  }
  volumes_[*index] = std::move(volume);
  return volumes_[*index].get();
}

uint64_t Vwin32Device::BytesRead() const {
  const std::lock_guard lock(mutex_);
  return bytesRead_;
}

uint64_t Vwin32Device::ReadCalls() const {
  const std::lock_guard lock(mutex_);
  return readCalls_;
}

void Vwin32Device::LogReads(std::vector<ReadRequest>* log) {
  const std::lock_guard lock(mutex_);
  readLog_ = log;
}

uint32_t Vwin32Device::SectorSize(char letter) {
  const std::lock_guard lock(mutex_);
  const OpenVolume* volume = Open(letter);
  return volume != nullptr ? volume->sectorSize : 0;
}

uint64_t Vwin32Device::ReadableSectors(char letter) {
  const std::lock_guard lock(mutex_);
  const OpenVolume* volume = Open(letter);
  if (volume == nullptr) return 0;
  // A partition may reach past the end of an image that was cut short.
  const uint64_t fileBytes = volume->file.Size();
  const uint64_t inFile = fileBytes > volume->offset ? fileBytes - volume->offset : 0;
  return std::min(volume->length, inFile) / volume->sectorSize;
}

bool Vwin32Device::ReadSectors(char letter, uint32_t firstSector, uint32_t count,
                               std::span<uint8_t> buffer) {
  std::unique_lock lock(mutex_);
  OpenVolume* volume = Open(letter);
  if (volume == nullptr || count == 0) return false;
  const uint64_t bytes = uint64_t{count} * volume->sectorSize;
  const uint64_t start = uint64_t{firstSector} * volume->sectorSize;
  if (buffer.size() < bytes) return false;
  if (start > volume->length || volume->length - start < bytes) return false;
  if (!ReadRange(*volume, start, buffer.first(static_cast<size_t>(bytes)), lock)) return false;
  if (readLog_ != nullptr) readLog_->push_back({letter, firstSector, count});
  return true;
}

// Sequential small reads go through the window; any other read is served exactly.
bool Vwin32Device::ReadRange(OpenVolume& volume, uint64_t start, std::span<uint8_t> out,
                             std::unique_lock<std::mutex>& held) {
  const bool sequential = start == volume.nextOffset;
  if (!sequential) volume.ForgetReads();

  size_t done = 0;
  if (volume.windowLength > 0 && start >= volume.windowStart &&
      start - volume.windowStart < volume.windowLength) {
    const size_t at = static_cast<size_t>(start - volume.windowStart);
    done = std::min(out.size(), volume.windowLength - at);
    std::memcpy(out.data(), volume.window.data() + at, done);
  }

  if (done < out.size()) {
    const uint64_t position = start + done;
    const size_t need = out.size() - done;
    uint64_t windowBytes = std::min(kMaxWindowBytes, volume.runBytes / kRunShare);
    windowBytes -= windowBytes % volume.sectorSize;
    windowBytes = std::min(windowBytes, volume.length - position);
    if (windowBytes > need) {
      const size_t length = static_cast<size_t>(windowBytes);
      if (volume.window.size() < length) volume.window.resize(length);
      volume.windowLength = 0;
      if (!volume.file.ReadAt(volume.offset + position, std::span(volume.window).first(length),
                              &readCalls_)) {
        volume.ForgetReads();
        return false;
      }
      bytesRead_ += length;
      volume.windowStart = position;
      volume.windowLength = length;
      std::memcpy(out.data() + done, volume.window.data(), need);
    } else {
      volume.windowLength = 0;
      // The read goes into the caller's buffer alone: another thread may read meanwhile.
      uint64_t calls = 0;
      held.unlock();
      const bool read = volume.file.ReadAt(volume.offset + position, out.subspan(done), &calls);
      held.lock();
      readCalls_ += calls;
      if (!read) {
        volume.ForgetReads();
        return false;
      }
      bytesRead_ += need;
    }
  }
  volume.runBytes += out.size();
  volume.nextOffset = start + out.size();
  return true;
}

int Vwin32Device::Lock(char letter) {
  const std::lock_guard held(mutex_);
  OpenVolume* volume = Open(letter);
  if (volume == nullptr) return LOCK_ERROR_INVALID_DRIVE;
  if (volume->lock.IsOpen()) return 0;
  const DriveSlot& slot = table_.Slot(letter);
  // A FUSE driver holds neither the device exclusively nor a lock on the image: the
  // mount table tells that the volume is in use.
  if (!MountsOfDrive(slot).empty()) return LOCK_ERROR_SHARING_VIOLATION;
  ReadOnlyFile lock;
  if (slot.opened) {
    // A device handed over open cannot be opened again by path for exclusive use; the
    // mount table above said that nothing has it mounted.
    if (slot.OpenFile(lock) != 0) return LOCK_ERROR_SHARING_VIOLATION;
  } else if (volume->isBlockDevice) {
    // O_EXCL on a block device fails with EBUSY while it is mounted or held.
    if (lock.Open(slot.path, O_EXCL) != 0) return LOCK_ERROR_SHARING_VIOLATION;
  } else if (lock.Open(slot.path) != 0 || ::flock(lock.Descriptor(), LOCK_EX | LOCK_NB) != 0) {
    return LOCK_ERROR_SHARING_VIOLATION;
  }
  volume->lock = std::move(lock);
  // What was read before the lock may have changed since.
  volume->ForgetReads();
  return 0;
}

int Vwin32Device::Unlock(char letter) {
  const std::lock_guard held(mutex_);
  const auto index = DriveLetterIndex(letter);
  if (!index || !volumes_[*index] || !volumes_[*index]->lock.IsOpen()) return -1;
  volumes_[*index]->lock.Close();
  volumes_[*index]->ForgetReads();
  return 0;
}

HANDLE CreateFileA(const char* fileName, uint32_t /*access*/, uint32_t /*share*/,
                   void* /*security*/, uint32_t /*creation*/, uint32_t /*flags*/,
                   HANDLE /*templateFile*/) {
  if (fileName == nullptr || std::strcmp(fileName, kDeviceName) != 0) return nullptr;
  return new Vwin32Device(InstalledDriveTable());
}

void CloseHandle(HANDLE device) { delete device; }
