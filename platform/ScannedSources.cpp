#include "platform/ScannedSources.h"

#include <sys/sysmacros.h>

#include <cstdlib>
#include <memory>

namespace {
// The canonical sysfs directory of a block device number, "" when there is none.
std::string SysfsDirectory(dev_t device) {
  const std::string link =
      "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(link.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

bool Inside(const std::string& inner, const std::string& outer) {
  return !outer.empty() && inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
         inner[outer.size()] == '/';
}
}  // namespace

void ScannedSources::Add(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return;
  if (S_ISBLK(info.st_mode)) {
    sources_.push_back({info.st_rdev, 0, true});
  } else {
    sources_.push_back({info.st_dev, info.st_ino, false});
  }
}

bool ScannedSources::Holds(const std::string& path) const {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && Matches(info);
}

bool ScannedSources::HoldsDescriptor(int descriptor) const {
  struct stat info {};
  return ::fstat(descriptor, &info) == 0 && Matches(info);
}

bool ScannedSources::Matches(const struct stat& info) const {
  const bool block = S_ISBLK(info.st_mode);
  for (const Source& source : sources_) {
    if (block && source.block && SameMedium(info.st_rdev, source.device)) return true;
    if (!block && !source.block && info.st_dev == source.device && info.st_ino == source.inode) return true;
  }
  return false;
}

bool ScannedSources::SameMedium(dev_t a, dev_t b) {
  if (a == b) return true;
  const std::string first = SysfsDirectory(a);
  const std::string second = SysfsDirectory(b);
  return Inside(first, second) || Inside(second, first);
}
