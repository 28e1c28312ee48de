#include "platform/DestinationPlaces.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/DriveTable.h"
#include "platform/InstalledDriveTable.h"

namespace {
constexpr const char* kMountInfo = "/proc/self/mountinfo";
constexpr const char* kHomeLabel = "Home";
const std::vector<std::string> kMountRoots = {"/media", "/run/media", "/mnt"};

// mountinfo writes space, tab, newline and backslash in a path as \ooo.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.size() == 3 && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        out.push_back(static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  while (start < line.size()) {
    const size_t end = std::min(line.find(' ', start), line.size());
    if (end > start) fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

bool HasOption(std::string_view options, std::string_view option) {
  size_t start = 0;
  while (start <= options.size()) {
    const size_t end = std::min(options.find(',', start), options.size());
    if (options.substr(start, end - start) == option) return true;
    start = end + 1;
  }
  return false;
}

bool IsUnder(const std::string& path, const std::string& root) {
  return path.size() > root.size() + 1 && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

std::string LastStep(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The whole disk a partition's device number belongs to (from sysfs), else the number.
dev_t WholeDisk(dev_t device) {
  const std::string node = "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  struct stat info {};
  if (::stat((node + "/partition").c_str(), &info) != 0) return device;
  std::ifstream parent(node + "/../dev");
  unsigned diskMajor = 0;
  unsigned diskMinor = 0;
  char colon = 0;
  if (!(parent >> diskMajor >> colon >> diskMinor) || colon != ':') return device;
  return makedev(diskMajor, diskMinor);
}

// The path with its links resolved, or the path itself where that fails.
std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}
}  // namespace

std::vector<MountEntry> DestinationPlaces::ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::vector<std::string_view> fields = Fields(text.substr(start, end - start));
    start = end + 1;
    // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source, ...
    const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
        fields.end() - separator < 3) {
      continue;
    }
    MountEntry mount;
    const std::string_view numbers = fields[2];
    const size_t colon = numbers.find(':');
    if (colon == std::string_view::npos) continue;
    char* stop = nullptr;
    const std::string majorText(numbers.substr(0, colon));
    const std::string minorText(numbers.substr(colon + 1));
    const unsigned long major = std::strtoul(majorText.c_str(), &stop, 10);
    if (stop == majorText.c_str() || *stop != '\0') continue;
    const unsigned long minor = std::strtoul(minorText.c_str(), &stop, 10);
    if (stop == minorText.c_str() || *stop != '\0') continue;
    mount.device = makedev(static_cast<unsigned>(major), static_cast<unsigned>(minor));
    mount.mountPoint = Unescaped(fields[4]);
    mount.options = std::string(fields[5]);
    mount.readOnly = HasOption(mount.options, "ro");
    mount.source = Unescaped(*(separator + 2));
    mounts.push_back(std::move(mount));
  }
  return mounts;
}

std::vector<DestinationPlace> DestinationPlaces::WritableMounts(const std::vector<MountEntry>& mounts,
                                                                const std::vector<std::string>& roots,
                                                                const ScannedVolume& scanned) {
  const std::string scannedPath = scanned.path.empty() ? std::string() : Resolved(scanned.path);
  std::vector<DestinationPlace> places;
  for (const MountEntry& mount : mounts) {
    if (mount.readOnly) continue;
    if (std::none_of(roots.begin(), roots.end(), [&](const std::string& root) { return IsUnder(mount.mountPoint, root); })) {
      continue;
    }
    // The scanned volume's own mounts: by device number, and for FUSE mounts (whose
    // device number is their own) by the source they name.
    if (scanned.device != 0 && (mount.device == scanned.device || WholeDisk(mount.device) == scanned.device)) continue;
    if (!scannedPath.empty() && !mount.source.empty() && mount.source[0] == '/' && Resolved(mount.source) == scannedPath) {
      continue;
    }
    if (::access(mount.mountPoint.c_str(), W_OK | X_OK) != 0) continue;
    // A mount point mounted over again is offered once.
    if (std::any_of(places.begin(), places.end(), [&](const DestinationPlace& place) { return place.hostPath == mount.mountPoint; })) {
      continue;
    }
    places.push_back({LastStep(mount.mountPoint), mount.mountPoint});
  }
  return places;
}

std::string DestinationPlaces::HomeDirectory() {
  std::string home;
  if (const char* variable = std::getenv("HOME"); variable != nullptr && variable[0] == '/') {
    home = variable;
  } else if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    home = entry->pw_dir;
  }
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  struct stat info {};
  if (home.empty() || ::stat(home.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return {};
  return home;
}

std::vector<DestinationPlace> DestinationPlaces::Find(const ScannedVolume& scanned) {
  std::vector<DestinationPlace> places;
  if (const std::string home = HomeDirectory(); !home.empty()) places.push_back({kHomeLabel, home});
  std::ifstream file(kMountInfo);
  std::stringstream text;
  text << file.rdbuf();
  for (DestinationPlace& place : WritableMounts(ParseMountInfo(text.str()), kMountRoots, scanned)) {
    places.push_back(std::move(place));
  }
  return places;
}

ScannedVolume DestinationPlaces::OfDrive(char letter) {
  ScannedVolume scanned;
  const DriveSlot& slot = InstalledDriveTable().Slot(letter);
  if (slot.kind != DriveKind::kRawVolume) return scanned;
  scanned.path = slot.path;
  struct stat info {};
  // A partition's mounts and those of its disk's other partitions count as the disk's.
  if (::stat(slot.path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) scanned.device = WholeDisk(info.st_rdev);
  return scanned;
}
