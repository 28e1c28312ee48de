// Fuzz target: the input is the start of a volume image. The image file is extended
// (sparse) to the size its boot sector declares, scanned through the document on every raw
// volume the drive table finds in it, and the first deleted files are recovered into a
// destination directory. Traps when something lands outside the destination, a recovered
// file is larger than its size field, or the image changed.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "platform/InstalledDriveTable.h"
#include "format/LittleEndian.h"
#include "scan/DeletedEntry.h"
#include "scan/DeletedEntryArray.h"
#include "document/DezUzerDoc.h"
#include "volume/FatScannerCore.h"

namespace {

// Small seeds may describe big volumes; the sparse file stays cheap up to this size, and
// a scan of it stays within the fuzzer's memory limit.
constexpr uint64_t kMaxImageBytes = uint64_t{256} << 20;
constexpr int kMaxRecoveriesPerVolume = 32;
constexpr int kMaxVolumesPerImage = 4;
// Larger files are not recovered: writing them out would dominate every execution.
constexpr uint32_t kMaxRecoveredFileSize = 1u << 20;
constexpr size_t kBootBytesPerSector = 11;
constexpr size_t kBootTotalSectors16 = 19;
constexpr size_t kBootTotalSectors32 = 32;
constexpr char kDestinationLetter = 'D';
// exFAT: the volume length in sectors and the sector size as a shift.
constexpr size_t kExFatName = 3;
constexpr size_t kExFatVolumeLength = 72;
constexpr size_t kExFatSectorShift = 108;
constexpr uint8_t kExFatMaxSectorShift = 12;

// root/volume.img beside root/one/two/out: a name that climbs out of the destination shows
// up in one of the three directories above it.
struct Workspace {
  std::string root;
  std::string levelOne;
  std::string levelTwo;
  std::string destination;
  std::string image;
};

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "volume_fuzzer: %s\n", what);
  __builtin_trap();
}

std::vector<std::string> Listing(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) Fail("a workspace directory vanished");
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void EmptyDirectory(const std::string& path) {
  for (const std::string& name : Listing(path)) unlink((path + "/" + name).c_str());
}

const Workspace& TheWorkspace();

void RemoveWorkspace() {
  const Workspace& ws = TheWorkspace();
  EmptyDirectory(ws.destination);
  rmdir(ws.destination.c_str());
  rmdir(ws.levelTwo.c_str());
  rmdir(ws.levelOne.c_str());
  unlink(ws.image.c_str());
  rmdir(ws.root.c_str());
}

const Workspace& TheWorkspace() {
  static const Workspace workspace = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sv-volume-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create the workspace");
    Workspace ws;
    ws.root = pattern;
    ws.levelOne = ws.root + "/one";
    ws.levelTwo = ws.levelOne + "/two";
    ws.destination = ws.levelTwo + "/out";
    ws.image = ws.root + "/volume.img";
    for (const std::string* dir : {&ws.levelOne, &ws.levelTwo, &ws.destination}) {
      if (mkdir(dir->c_str(), 0700) != 0) Fail("cannot create the workspace");
    }
    return ws;
  }();
  static const bool cleanupRegistered = std::atexit(RemoveWorkspace) == 0;
  (void)cleanupRegistered;
  return workspace;
}

// Bytes per sector times the total sector count of the boot sector, within the cap, and
// never less than the input.
uint64_t DeclaredImageSize(std::span<const uint8_t> input) {
  if (input.size() > kExFatSectorShift && std::memcmp(input.data() + kExFatName, "EXFAT   ", 8) == 0) {
    const uint8_t shift = std::min(le8(input, kExFatSectorShift), kExFatMaxSectorShift);
    const uint64_t sectors = std::min<uint64_t>(le64(input, kExFatVolumeLength), kMaxImageBytes);
    return std::max<uint64_t>(std::min(sectors << shift, kMaxImageBytes), input.size());
  }
  const uint64_t bytesPerSector = le16(input, kBootBytesPerSector);
  uint64_t totalSectors = le16(input, kBootTotalSectors16);
  if (totalSectors == 0) totalSectors = le32(input, kBootTotalSectors32);
  return std::max<uint64_t>(std::min(bytesPerSector * totalSectors, kMaxImageBytes), input.size());
}

void WriteImage(const std::string& path, std::span<const uint8_t> input, uint64_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail("cannot write the image");
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(fd, input.data() + done, input.size() - done);
    if (n <= 0) Fail("cannot write the image");
    done += static_cast<size_t>(n);
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) Fail("cannot extend the image");
  close(fd);
}

struct ImageState {
  off_t size = 0;
  blkcnt_t blocks = 0;
  timespec modified{};
};

ImageState StateOf(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) Fail("the image vanished");
  return {st.st_size, st.st_blocks, st.st_mtim};
}

// The image keeps its size, its allocated blocks (a write into the sparse part would add
// some), its time and the input's bytes at its start.
void CheckImageUnchanged(const std::string& path, std::span<const uint8_t> input, const ImageState& before) {
  const ImageState after = StateOf(path);
  if (after.size != before.size || after.blocks != before.blocks || after.modified.tv_sec != before.modified.tv_sec ||
      after.modified.tv_nsec != before.modified.tv_nsec) {
    Fail("the image file changed");
  }
  std::vector<uint8_t> bytes(input.size());
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot reopen the image");
  const ssize_t n = pread(fd, bytes.data(), bytes.size(), 0);
  close(fd);
  if (n != static_cast<ssize_t>(bytes.size()) || !std::equal(bytes.begin(), bytes.end(), input.begin())) {
    Fail("the image's bytes changed");
  }
}

// Only regular files directly in the destination, none larger than the record's size
// field; they are removed for the next recovery.
void CheckAndEmptyDestination(const std::string& destination, uint32_t fileSize) {
  for (const std::string& name : Listing(destination)) {
    const std::string path = destination + "/" + name;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) Fail("a recovered file vanished");
    if (!S_ISREG(st.st_mode)) Fail("the destination gained something that is not a regular file");
    if (static_cast<uint64_t>(st.st_size) > fileSize) Fail("a recovered file is larger than its size field");
    if (unlink(path.c_str()) != 0) Fail("cannot remove a recovered file");
  }
}

// The low bit of the boot sector's first OEM name byte, which no scan reads, turns on the
// search for lost directory clusters: the fuzzer reaches both paths from one seed.
constexpr size_t kOemNameFirst = 3;
bool SearchLostClusters(std::span<const uint8_t> input) {
  return input.size() > kOemNameFirst && (input[kOemNameFirst] & 1) != 0;
}

void ScanAndRecover(char letter, const Workspace& ws, bool searchLostClusters) {
  CDezUzerDoc document;
  document.searchLostClusters = searchLostClusters ? 1 : 0;
  std::snprintf(document.destinationPath, DESTINATION_PATH_SIZE, "%c:\\", kDestinationLetter);
  document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
  const CDeletedEntryArray* entries = document.CurrentEntries();
  if (entries == nullptr) return;
  FatScannerCore* scanner = document.CurrentScanner();
  if (scanner == nullptr) return;
  int recoveries = 0;
  for (int32_t index = 0; index < entries->GetSize() && recoveries < kMaxRecoveriesPerVolume; ++index) {
    const DeletedEntry record = (*entries)[index];
    if (record.kind != ENTRY_DELETED_FILE || record.fileSize > kMaxRecoveredFileSize) continue;
    ++recoveries;
    // Only that nothing breaks counts here; the destination check below looks at what was written.
    (void)scanner->IsSameDisk();
    (void)scanner->RecoverFile(index);
    CheckAndEmptyDestination(ws.destination, record.fileSize);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Workspace& ws = TheWorkspace();
  const std::span<const uint8_t> input(data, data == nullptr ? 0 : size);
  WriteImage(ws.image, input, DeclaredImageSize(input));
  const ImageState before = StateOf(ws.image);
  const std::vector<std::string> rootBefore = Listing(ws.root);
  const std::vector<std::string> levelOneBefore = Listing(ws.levelOne);
  const std::vector<std::string> levelTwoBefore = Listing(ws.levelTwo);

  DriveTableResult table =
      DriveTable::FromArguments({ws.image, std::string(1, kDestinationLetter) + "=" + ws.destination});
  if (table.errors.empty()) {
    InstallDriveTable(table.table);
    int volumes = 0;
    for (char letter = 'A'; letter <= 'Z' && volumes < kMaxVolumesPerImage; ++letter) {
      if (table.table.Slot(letter).kind != DriveKind::kRawVolume) continue;
      ++volumes;
      ScanAndRecover(letter, ws, SearchLostClusters(input));
    }
  }

  CheckAndEmptyDestination(ws.destination, 0);
  if (Listing(ws.root) != rootBefore || Listing(ws.levelOne) != levelOneBefore ||
      Listing(ws.levelTwo) != levelTwoBefore) {
    Fail("something was created outside the destination");
  }
  CheckImageUnchanged(ws.image, input, before);
  return 0;
}
