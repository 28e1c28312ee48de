#include "platform/BlockDevices.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kSysfsSectorBytes = 512;  // sysfs counts sizes and starts in these
constexpr size_t kMaxDigits = 19;            // what fits a uint64_t for sure
constexpr const char* kDeletedSuffix = " (deleted)";

std::string Trimmed(std::string text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t first = 0;
  while (first < text.size() && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  return text.substr(first);
}

std::string ReadAttribute(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return Trimmed(text);
}

uint64_t NumberOf(const std::string& text) {
  if (text.empty() || text.size() > kMaxDigits) return 0;
  if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoull(text);
}

uint64_t ReadNumber(const fs::path& file) { return NumberOf(ReadAttribute(file)); }

bool IsLeftOut(const std::string& name) {
  return name.rfind("ram", 0) == 0 || name.rfind("zram", 0) == 0 || name.rfind("sr", 0) == 0;
}

// devRoot/name when it is the node of that device number; "" otherwise (no udev here to
// make one, or a node of another device).
std::string NodeOf(const std::string& devRoot, const std::string& name, uint32_t major, uint32_t minor) {
  const std::string path = devRoot + "/" + name;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISBLK(info.st_mode)) return {};
  if (::major(info.st_rdev) != major || ::minor(info.st_rdev) != minor) return {};
  return path;
}

// Name, number, size and node of the device whose sysfs directory is dir.
BlockDevice ReadDevice(const fs::path& dir, const std::string& devRoot) {
  BlockDevice device;
  device.name = dir.filename().string();
  const std::string number = ReadAttribute(dir / "dev");
  const size_t colon = number.find(':');
  if (colon != std::string::npos) {
    device.major = static_cast<uint32_t>(NumberOf(number.substr(0, colon)));
    device.minor = static_cast<uint32_t>(NumberOf(number.substr(colon + 1)));
  }
  device.size = ReadNumber(dir / "size") * kSysfsSectorBytes;
  device.path = NodeOf(devRoot, device.name, device.major, device.minor);
  return device;
}

std::string ModelOf(const fs::path& dir) {
  const std::string vendor = ReadAttribute(dir / "device" / "vendor");
  const std::string model = ReadAttribute(dir / "device" / "model");
  if (vendor.empty()) return model;
  if (model.empty()) return vendor;
  return vendor + " " + model;
}

std::string BackingFileOf(const fs::path& dir) {
  std::string file = ReadAttribute(dir / "loop" / "backing_file");
  const std::string suffix = kDeletedSuffix;
  if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
    file.resize(file.size() - suffix.size());
  }
  return file;
}

std::vector<BlockDevice> PartitionsOf(const fs::path& dir, const BlockDevice& disk, const std::string& devRoot) {
  std::vector<BlockDevice> partitions;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const fs::path child = entry.path();
    if (!fs::exists(child / "partition", error)) continue;
    BlockDevice partition = ReadDevice(child, devRoot);
    partition.partitionNumber = static_cast<int>(ReadNumber(child / "partition"));
    partition.start = ReadNumber(child / "start") * kSysfsSectorBytes;
    partition.removable = disk.removable;
    partitions.push_back(std::move(partition));
  }
  std::sort(partitions.begin(), partitions.end(),
            [](const BlockDevice& a, const BlockDevice& b) { return a.partitionNumber < b.partitionNumber; });
  return partitions;
}

// Names compared with their runs of digits as numbers: "loop2" before "loop10".
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    const bool digitA = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool digitB = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (digitA && digitB) {
      size_t endA = i;
      size_t endB = j;
      while (endA < a.size() && std::isdigit(static_cast<unsigned char>(a[endA]))) ++endA;
      while (endB < b.size() && std::isdigit(static_cast<unsigned char>(b[endB]))) ++endB;
      const std::string runA = a.substr(i, endA - i);
      const std::string runB = b.substr(j, endB - j);
      if (runA.size() != runB.size()) return runA.size() < runB.size();
      if (runA != runB) return runA < runB;
      i = endA;
      j = endB;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<BlockDevice> ListMachineDisks(const std::string& sysBlock, const std::string& devRoot) {
  std::vector<BlockDevice> disks;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(sysBlock, error)) {
    const fs::path dir = entry.path();
    BlockDevice disk = ReadDevice(dir, devRoot);
    if (IsLeftOut(disk.name) || disk.size == 0) continue;
    disk.removable = ReadAttribute(dir / "removable") == "1";
    disk.model = ModelOf(dir);
    disk.backingFile = BackingFileOf(dir);
    disk.partitions = PartitionsOf(dir, disk, devRoot);
    disks.push_back(std::move(disk));
  }
  std::sort(disks.begin(), disks.end(), [](const BlockDevice& a, const BlockDevice& b) {
    if (a.removable != b.removable) return a.removable;
    return NaturalLess(a.name, b.name);
  });
  return disks;
}

BlockDevice BlockDeviceOfNumber(uint32_t major, uint32_t minor, const std::string& sysRoot) {
  const fs::path link = fs::path(sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
  std::error_code error;
  const fs::path dir = fs::canonical(link, error);
  if (error) return {};
  BlockDevice device = ReadDevice(dir, "/dev");
  if (fs::exists(dir / "partition", error)) {
    device.partitionNumber = static_cast<int>(ReadNumber(dir / "partition"));
    device.start = ReadNumber(dir / "start") * kSysfsSectorBytes;
    device.removable = ReadAttribute(dir.parent_path() / "removable") == "1";
  } else {
    device.removable = ReadAttribute(dir / "removable") == "1";
    device.model = ModelOf(dir);
    device.backingFile = BackingFileOf(dir);
  }
  return device;
}
