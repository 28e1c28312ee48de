#include "document/DestinationCheck.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/DriveLetter.h"
#include "platform/DriveMounts.h"
#include "platform/HostPath.h"
#include "platform/InstalledDriveTable.h"

namespace {
constexpr const char* kSelectAPath = "Please select a path.";
constexpr const char* kScannedDrive = "You cannot save the files to the drive where they were located.";
constexpr const char* kInvalidPath = "Invalid Path.";
constexpr const char* kCannotCreate = "Could not create directory\n";
constexpr size_t kBareDriveLength = 2;  // "D:"

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Whether the file search finds an entry of exactly that name.
bool Exists(const std::string& path) {
  WIN32_FIND_DATAA data;
  FIND_HANDLE search = FindFirstFileA(path.c_str(), &data);
  if (search == INVALID_FIND_HANDLE) return false;
  FindClose(search);
  return true;
}

// A ".." step: the kernel takes it after following links, where a path taken as text
// would go somewhere else, so the destination never holds one.
bool HasParentStep(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = path.find_first_of("\\/", start);
    const size_t stop = end == std::string::npos ? path.size() : end;
    if (path.compare(start, stop - start, "..") == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

// A path on a file system that the scanned volume backs is on the scanned drive too,
// whatever letter it goes by: the files would be written into the volume itself.
bool OnScannedVolume(const CDezUzerDoc& document, const std::string& drivePath) {
  std::string hostPath;
  if (!MapDrivePath(drivePath, hostPath)) return false;
  return IsOnDriveMount(hostPath, InstalledDriveTable().Slot(document.driveLetter));
}

bool Refuse(CDezUzerDoc& document, const std::string& message) {
  document.ShowMessage(message, MessageIcon::kWarning);
  return false;
}
}  // namespace

bool AcceptDestination(CDezUzerDoc& document, const std::string& text) {
  DestinationFailure failure;
  return AcceptDestination(document, text, failure);
}

bool AcceptDestination(CDezUzerDoc& document, const std::string& text, DestinationFailure& failure) {
  // The document keeps at most 399 characters; a longer text is no path it can hold.
  if (text.size() >= DESTINATION_PATH_SIZE) return Refuse(document, kInvalidPath);
  std::memcpy(document.destinationPath, text.c_str(), text.size() + 1);

  if (text.size() < 2 || text[1] != ':') return Refuse(document, kSelectAPath);
  if (NormalDriveLetter(text[0]) == document.driveLetter) {
    return Refuse(document, kScannedDrive);
  }
  if (HasParentStep(text)) return Refuse(document, kInvalidPath);
  if (OnScannedVolume(document, text)) return Refuse(document, kScannedDrive);
  std::string path = text;
  if (IsSeparator(path.back())) path.pop_back();
  if (!path.empty() && IsSeparator(path.back())) return Refuse(document, kInvalidPath);
  if (path.size() <= kBareDriveLength || Exists(path)) return true;

  // The deepest ancestor that exists; a text without any separator has none to cut back
  // to ("D:name"), and is refused rather than made relative to anything.
  std::string ancestor = path;
  while (ancestor.size() > kBareDriveLength && !Exists(ancestor)) {
    const size_t cut = ancestor.find_last_of("\\/");
    if (cut == std::string::npos || cut < kBareDriveLength) return Refuse(document, kInvalidPath);
    ancestor.resize(cut);
  }
  if (ancestor.size() >= path.size()) return true;

  std::string made = ancestor;
  std::vector<std::string> created;
  while (made.size() < path.size()) {
    made += '\\';
    const size_t end = path.find_first_of("\\/", made.size());
    made += path.substr(made.size(), end == std::string::npos ? std::string::npos : end - made.size());
    errno = 0;
    if (!CreateDirectoryA(made.c_str(), nullptr)) {
      failure.path = made;
      failure.error = errno;
      // A refused destination leaves nothing behind: the levels made so far go again.
      for (auto level = created.rbegin(); level != created.rend(); ++level) RemoveDirectoryA(level->c_str());
      return Refuse(document, kCannotCreate + made);
    }
    created.push_back(made);
  }
  return true;
}
