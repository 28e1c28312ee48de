#include "platform/HostPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include "platform/InstalledDriveTable.h"

namespace {

constexpr std::string_view kCurrentDir = ".";
constexpr std::string_view kParentDir = "..";
constexpr std::string_view kAllNames = "*.*";
constexpr std::string_view kAnyName = "*";
constexpr mode_t kNewDirectoryMode = 0777;  // narrowed by the umask, as mkdir does

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

struct FoundEntry {
  std::string name;
  uint32_t attributes;
};

uint32_t AttributesOf(int dirFd, const std::string& name) {
  struct stat info {};
  // A link counts as what it leads to; a dangling one as a plain file.
  if (::fstatat(dirFd, name.c_str(), &info, 0) != 0 &&
      ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return FILE_ATTRIBUTE_NORMAL;
  }
  uint32_t attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // name must not be empty, since front() is read; FindFirstFileA refuses an empty name pattern,
  // and a listed entry has a name.
  if (name != kCurrentDir && name != kParentDir && name.front() == '.') attributes |= FILE_ATTRIBUTE_HIDDEN;
  return attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool HasWildcard(std::string_view pattern) { return pattern.find_first_of("*?") != std::string_view::npos; }

bool Matches(std::string_view pattern, const std::string& name) {
  // "*.*" is caught here because fnmatch would demand a dot and miss a name like "README".
  if (pattern == kAllNames || pattern == kAnyName) return true;
  // Without "*" or "?" the compare is literal and case-sensitive, so "a[1].txt" finds that very
  // name; in "a[1]*" the brackets are a character set.
  if (!HasWildcard(pattern)) return pattern == name;
  return ::fnmatch(std::string(pattern).c_str(), name.c_str(), 0) == 0;
}

// "." and ".." first, as a directory lists them; then byte order, so that runs repeat.
bool ListedBefore(const FoundEntry& a, const FoundEntry& b) {
  const auto rank = [](const std::string& name) { return name == kCurrentDir ? 0 : (name == kParentDir ? 1 : 2); };
  if (rank(a.name) != rank(b.name)) return rank(a.name) < rank(b.name);
  return a.name < b.name;
}

void Fill(const FoundEntry& entry, WIN32_FIND_DATAA* data) {
  data->dwFileAttributes = entry.attributes;
  std::memset(data->cFileName, 0, sizeof data->cFileName);
  // Names reach this point shorter than MAX_PATH, so the copy fits and the zero fill leaves a
  // terminating NUL.
  std::memcpy(data->cFileName, entry.name.data(), entry.name.size());
}

}  // namespace

// The entries of one search, read whole when it starts.
class HostDirectorySearch {
 public:
  explicit HostDirectorySearch(std::vector<FoundEntry> entries) : entries_(std::move(entries)) {}
  bool Next(WIN32_FIND_DATAA* data) {
    if (next_ >= entries_.size()) return false;
    Fill(entries_[next_++], data);
    return true;
  }

 private:
  std::vector<FoundEntry> entries_;
  size_t next_ = 0;
};

bool MapDrivePath(const DriveTable& table, std::string_view drivePath, std::string& hostPath) {
  if (drivePath.size() < 2 || drivePath[1] != ':' || drivePath.find('\0') != std::string_view::npos ||
      std::isalpha(static_cast<unsigned char>(drivePath[0])) == 0) {
    return false;
  }
  const DriveSlot& slot = table.Slot(drivePath[0]);
  // An empty path is refused here because back() is called on its copy below.
  if (slot.kind != DriveKind::kHostDirectory || slot.path.empty()) return false;

  // The steps are views into drivePath, so it must not lie in hostPath's storage, which is
  // overwritten before they are joined.
  std::vector<std::string_view> steps;
  std::string_view rest = drivePath.substr(2);
  while (!rest.empty()) {
    const size_t end = static_cast<size_t>(std::find_if(rest.begin(), rest.end(), IsSeparator) - rest.begin());
    const std::string_view step = rest.substr(0, end);
    rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    if (step.empty() || step == kCurrentDir) continue;
    if (step == kParentDir) {
      // Popping an empty list is skipped, so "D:\..\..\x" still lands at x in the drive's
      // directory. With the drive at "/srv/d", "D:\a\..\b//c" becomes "/srv/d/b/c".
      if (!steps.empty()) steps.pop_back();
      continue;
    }
    steps.push_back(step);
  }
  hostPath = slot.path;
  for (const std::string_view step : steps) {
    if (hostPath.back() != '/') hostPath += '/';
    hostPath += step;
  }
  return true;
}

bool MapDrivePath(std::string_view drivePath, std::string& hostPath) {
  return MapDrivePath(InstalledDriveTable(), drivePath, hostPath);
}

FIND_HANDLE FindFirstFileA(const char* pattern, WIN32_FIND_DATAA* data) {
  if (pattern == nullptr || data == nullptr) return INVALID_FIND_HANDLE;
  const std::string_view text(pattern);
  // The directory is everything up to the last separator (or the colon of "D:*.*").
  const size_t cut = text.find_last_of("\\/");
  // "D:\dir\*.txt" is searched as "*.txt" in "D:\dir\"; without a separator the name starts after
  // the colon, at 2.
  const size_t nameStart = cut != std::string_view::npos ? cut + 1 : 2;
  if (text.size() <= nameStart) return INVALID_FIND_HANDLE;
  const std::string_view namePattern = text.substr(nameStart);
  std::string directory;
  if (!MapDrivePath(text.substr(0, nameStart), directory)) return INVALID_FIND_HANDLE;

  const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return INVALID_FIND_HANDLE;
  std::vector<FoundEntry> found;
  if (!HasWildcard(namePattern)) {
    // A plain name: one lookup, no listing.
    const std::string name(namePattern);
    struct stat info {};
    // The link itself is looked up, so a dangling link is found too; AttributesOf then reports it
    // as a plain file.
    if (name.size() < MAX_PATH && ::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      found.push_back({name, AttributesOf(dirFd, name)});
    }
    ::close(dirFd);
  } else {
    // On success the stream owns dirFd and closedir closes it; on failure the descriptor is still
    // ours to close.
    DIR* listing = ::fdopendir(dirFd);
    if (listing == nullptr) {
      ::close(dirFd);
      return INVALID_FIND_HANDLE;
    }
    while (const dirent* entry = ::readdir(listing)) {
      const std::string name(entry->d_name);
      // A name that does not fit cFileName cannot be handed on.
      if (name.size() >= MAX_PATH || !Matches(namePattern, name)) continue;
      found.push_back({name, AttributesOf(::dirfd(listing), name)});
    }
    ::closedir(listing);
  }
  if (found.empty()) return INVALID_FIND_HANDLE;
  std::sort(found.begin(), found.end(), ListedBefore);
  auto* search = new HostDirectorySearch(std::move(found));
  // found is not empty here, so this first Next succeeds and fills data.
  search->Next(data);
  return search;
}

bool FindNextFileA(FIND_HANDLE search, WIN32_FIND_DATAA* data) {
  if (search == INVALID_FIND_HANDLE || data == nullptr) return false;
  return search->Next(data);
}

bool FindClose(FIND_HANDLE search) {
  if (search == INVALID_FIND_HANDLE) return false;
  // The handle dangles after this and must not be passed to FindNextFileA or FindClose again.
  delete search;
  return true;
}

bool CreateDirectoryA(const char* path, void* /*securityAttributes*/) {
  std::string hostPath;
  if (path == nullptr || !MapDrivePath(path, hostPath)) return false;
  return ::mkdir(hostPath.c_str(), kNewDirectoryMode) == 0;
}

bool RemoveDirectoryA(const char* path) {
  std::string hostPath;
  if (path == nullptr || !MapDrivePath(path, hostPath)) return false;
  return ::rmdir(hostPath.c_str()) == 0;
}
