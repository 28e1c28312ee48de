#include "platform/MountTable.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <system_error>

#include "platform/BlockDevices.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kToTheEnd = std::numeric_limits<uint64_t>::max();
constexpr uint64_t kSysfsSectorBytes = 512;
constexpr size_t kOctalEscapeLength = 4;  // "\040"
constexpr const char* kFusePrefix = "fuse";

// "\040" back to a space: mountinfo escapes space, tab, newline and backslash.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + kOctalEscapeLength <= text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::stoi(digits, nullptr, 8));
        i += kOctalEscapeLength - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// A byte range of the image or device being asked about.
struct Range {
  uint64_t start = 0;
  uint64_t length = kToTheEnd;
};

bool Overlaps(const Range& a, uint64_t offset, uint64_t length) {
  const uint64_t aEnd = a.length == kToTheEnd || a.start > kToTheEnd - a.length ? kToTheEnd : a.start + a.length;
  const uint64_t bEnd = length == 0 || offset > kToTheEnd - length ? kToTheEnd : offset + length;
  return a.start < bEnd && offset < aEnd;
}

std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

uint64_t ReadNumber(const fs::path& file) {
  const std::string text = ReadLine(file);
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoull(text);
}

// What the image or device asked about is: a file (device and inode) or a device number.
struct Source {
  bool isBlockDevice = false;
  dev_t fileDevice = 0;
  ino_t inode = 0;
  dev_t device = 0;
};

std::optional<Range> RangeOnSource(const struct stat& what, const Source& source, int depth);

// A block device seen from the source: itself, a partition of it, its whole disk, or a
// loop device (or a loop device's partition) that reads it.
std::optional<Range> DeviceRangeOnSource(uint32_t major, uint32_t minor, const Source& source, int depth) {
  const dev_t number = makedev(major, minor);
  if (source.isBlockDevice && number == source.device) return Range{};
  const BlockDevice device = BlockDeviceOfNumber(major, minor);
  if (device.name.empty()) return std::nullopt;
  uint64_t start = 0;
  std::string diskName = device.name;
  if (device.partitionNumber != 0) {
    start = device.start;
    std::error_code error;
    const fs::path dir = fs::canonical("/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor), error);
    if (error) return std::nullopt;
    diskName = dir.parent_path().filename().string();
    const std::string parentNumber = ReadLine(dir.parent_path() / "dev");
    if (source.isBlockDevice && parentNumber == std::to_string(::major(source.device)) + ":" +
                                                   std::to_string(::minor(source.device))) {
      return Range{start, device.size};
    }
  } else if (source.isBlockDevice) {
    // The source a partition of this whole disk: the disk holds all of it.
    const BlockDevice asked = BlockDeviceOfNumber(::major(source.device), ::minor(source.device));
    if (asked.partitionNumber != 0) {
      std::error_code error;
      const fs::path dir = fs::canonical("/sys/dev/block/" + std::to_string(::major(source.device)) + ":" +
                                             std::to_string(::minor(source.device)), error);
      if (!error && ReadLine(dir.parent_path() / "dev") == std::to_string(major) + ":" + std::to_string(minor)) {
        return Range{};
      }
    }
  }
  const fs::path loop = fs::path("/sys/block") / diskName / "loop";
  std::string backing = ReadLine(loop / "backing_file");
  if (backing.empty() || depth > 2) return std::nullopt;
  const std::string deleted = " (deleted)";
  if (backing.size() > deleted.size() && backing.ends_with(deleted)) backing.resize(backing.size() - deleted.size());
  struct stat info {};
  if (::stat(backing.c_str(), &info) != 0) return std::nullopt;
  const auto outer = RangeOnSource(info, source, depth + 1);
  if (!outer) return std::nullopt;
  const uint64_t loopOffset = ReadNumber(loop / "offset");
  const uint64_t length = device.size != 0 ? device.size : ReadNumber(fs::path("/sys/block") / diskName / "size") * kSysfsSectorBytes;
  return Range{outer->start + loopOffset + start, length};
}

std::optional<Range> RangeOnSource(const struct stat& what, const Source& source, int depth) {
  if (S_ISREG(what.st_mode)) {
    if (!source.isBlockDevice && what.st_dev == source.fileDevice && what.st_ino == source.inode) return Range{};
    return std::nullopt;
  }
  if (S_ISBLK(what.st_mode)) return DeviceRangeOnSource(::major(what.st_rdev), ::minor(what.st_rdev), source, depth);
  return std::nullopt;
}

std::string Canonical(const std::string& path) {
  std::error_code error;
  const fs::path canonical = fs::weakly_canonical(path, error);
  return error ? path : canonical.string();
}

bool IsFuse(const MountInfoEntry& mount) { return mount.fileSystem.rfind(kFusePrefix, 0) == 0; }

// "fusefat" of "fuse.fusefat": the driver's name, as its process is called.
std::string FuseDriver(const MountInfoEntry& mount) {
  const size_t dot = mount.fileSystem.find('.');
  return dot == std::string::npos ? std::string() : mount.fileSystem.substr(dot + 1);
}

// Whether a process holds the range [offset, offset + length) of the source open.
bool ProcessHolds(const fs::path& process, const Source& source, uint64_t offset, uint64_t length) {
  std::error_code error;
  for (const fs::directory_entry& fd : fs::directory_iterator(process / "fd", error)) {
    struct stat info {};
    if (::stat(fd.path().c_str(), &info) != 0) continue;
    const auto range = RangeOnSource(info, source, 0);
    if (range && Overlaps(*range, offset, length)) return true;
  }
  return false;
}

// Whether a process's arguments name the mount point. A driver that went to the
// background has changed to "/", so a relative mount point is matched by its last part.
bool ArgumentsName(const fs::path& process, const MountInfoEntry& mount) {
  const std::string mountPoint = Canonical(mount.mountPoint);
  const std::string lastPart = fs::path(mountPoint).filename().string();
  std::ifstream cmdline(process / "cmdline");
  std::string argument;
  while (std::getline(cmdline, argument, '\0')) {
    if (argument.empty() || argument[0] == '-') continue;
    if (argument[0] == '/' && Canonical(argument) == mountPoint) return true;
    if (argument[0] != '/' && fs::path(argument).lexically_normal().filename().string() == lastPart) return true;
  }
  return false;
}

// Whether the driver process of a FUSE mount whose source names no file holds the
// source open: a process of the driver's name that names the mount point, or the only
// one when the driver has one mount alone.
bool DriverProcessBacks(const MountInfoEntry& mount, bool onlyMountOfDriver, const Source& source, uint64_t offset,
                        uint64_t length) {
  const std::string driver = FuseDriver(mount);
  std::error_code error;
  for (const fs::directory_entry& process : fs::directory_iterator("/proc", error)) {
    const std::string pid = process.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream commFile(process.path() / "comm");
    std::string comm;
    std::getline(commFile, comm);
    if (driver.empty() || comm != driver.substr(0, comm.size()) || comm.empty()) continue;
    if (!ProcessHolds(process.path(), source, offset, length)) continue;
    if (onlyMountOfDriver || ArgumentsName(process.path(), mount)) return true;
  }
  return false;
}

}  // namespace

std::vector<MountInfoEntry> ReadMountTable(const std::string& mountinfo) {
  std::vector<MountInfoEntry> mounts;
  std::ifstream in(mountinfo);
  std::string line;
  while (std::getline(in, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source super-options
    std::istringstream fields(line);
    std::string id, parent, number, root, mountPoint, options, field;
    if (!(fields >> id >> parent >> number >> root >> mountPoint >> options)) continue;
    while (fields >> field && field != "-") {
    }
    MountInfoEntry entry;
    if (!(fields >> entry.fileSystem >> entry.source)) continue;
    const size_t colon = number.find(':');
    if (colon == std::string::npos) continue;
    try {
      entry.major = static_cast<uint32_t>(std::stoul(number.substr(0, colon)));
      entry.minor = static_cast<uint32_t>(std::stoul(number.substr(colon + 1)));
    } catch (const std::exception&) {
      continue;
    }
    entry.mountPoint = Unescaped(mountPoint);
    entry.source = Unescaped(entry.source);
    mounts.push_back(std::move(entry));
  }
  return mounts;
}

std::vector<MountInfoEntry> MountsBackedBy(const std::string& path, uint64_t offset, uint64_t length,
                                       const std::vector<MountInfoEntry>& mounts) {
  std::vector<MountInfoEntry> backed;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return backed;
  Source source;
  source.isBlockDevice = S_ISBLK(info.st_mode);
  source.fileDevice = info.st_dev;
  source.inode = info.st_ino;
  source.device = info.st_rdev;
  if (!source.isBlockDevice && !S_ISREG(info.st_mode)) return backed;

  for (const MountInfoEntry& mount : mounts) {
    bool backs = false;
    if (mount.major != 0) {
      const auto range = DeviceRangeOnSource(mount.major, mount.minor, source, 0);
      backs = range && Overlaps(*range, offset, length);
    }
    if (!backs && IsFuse(mount)) {
      struct stat sourceInfo {};
      if (!mount.source.empty() && mount.source[0] == '/' && ::stat(mount.source.c_str(), &sourceInfo) == 0) {
        const auto range = RangeOnSource(sourceInfo, source, 0);
        backs = range && Overlaps(*range, offset, length);
      }
      if (!backs) {
        size_t ofDriver = 0;
        for (const MountInfoEntry& other : mounts) ofDriver += other.fileSystem == mount.fileSystem ? 1 : 0;
        backs = DriverProcessBacks(mount, ofDriver == 1, source, offset, length);
      }
    }
    if (backs) backed.push_back(mount);
  }
  return backed;
}

bool IsOnMounts(const std::string& hostPath, const std::vector<MountInfoEntry>& backed) {
  if (backed.empty()) return false;
  fs::path probe = fs::path(hostPath).lexically_normal();
  struct stat info {};
  while (::stat(probe.c_str(), &info) != 0) {
    if (!probe.has_parent_path() || probe.parent_path() == probe) return false;
    probe = probe.parent_path();
  }
  for (const MountInfoEntry& mount : backed) {
    if (::major(info.st_dev) == mount.major && ::minor(info.st_dev) == mount.minor) return true;
  }
  return false;
}

std::string UnmountCommand(const MountInfoEntry& mount) {
  std::string quoted = mount.mountPoint;
  if (quoted.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") !=
      std::string::npos) {
    std::string escaped = "'";
    for (const char c : mount.mountPoint) escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted = escaped + "'";
  }
  return (IsFuse(mount) ? "fusermount -u " : "umount ") + quoted;
}
