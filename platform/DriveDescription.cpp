#include "platform/DriveDescription.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "platform/BlockDevices.h"
#include "platform/FileSystemProbe.h"
#include "platform/MountTable.h"
#include "platform/TextEscape.h"

namespace {

constexpr uint64_t kThousand = 1000;

// The device path of a slot: the partition's own node when the kernel has one there.
std::string DevicePath(const DriveSlot& slot, const BlockDevice& disk) {
  if (slot.partition == 0) return slot.path;
  const std::vector<BlockDevice> disks = ListMachineDisks();
  for (const BlockDevice& each : disks) {
    if (each.major != disk.major || each.minor != disk.minor) continue;
    for (const BlockDevice& partition : each.partitions) {
      if (partition.start == slot.offset && !partition.path.empty()) return partition.path;
    }
  }
  return slot.path + ", partition " + std::to_string(slot.partition);
}

}  // namespace

std::string ReadableSize(uint64_t bytes) {
  static constexpr std::array<const char*, 5> kUnits = {"kB", "MB", "GB", "TB", "PB"};
  if (bytes < kThousand) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / kThousand;
  size_t unit = 0;
  while (value >= kThousand && unit + 1 < kUnits.size()) {
    value /= kThousand;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, value < 10 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
  return text;
}

std::string DescribeDrive(const DriveSlot& slot) {
  if (slot.kind == DriveKind::kHostDirectory) return EscapeForTerminal(slot.path);
  if (slot.kind != DriveKind::kRawVolume) return {};
  std::vector<std::string> parts;
  std::string where = slot.path;
  struct stat info {};
  if (slot.isBlockDevice && ::stat(slot.path.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
    const BlockDevice disk = BlockDeviceOfNumber(::major(info.st_rdev), ::minor(info.st_rdev));
    if (!disk.backingFile.empty()) {
      parts.push_back(EscapeForTerminal(std::filesystem::path(disk.backingFile).filename().string()));
    } else if (!disk.model.empty()) {
      parts.push_back(EscapeForTerminal(disk.model));
    }
    where = DevicePath(slot, disk);
  } else {
    parts.push_back(EscapeForTerminal(std::filesystem::path(slot.path).filename().string()));
    if (slot.partition != 0) where = slot.path + ", partition " + std::to_string(slot.partition);
  }
  parts.push_back(ReadableSize(slot.length));
  if (slot.openError == 0) {
    const auto identity = IdentifyFileSystem(slot.path, slot.offset, slot.length);
    if (identity && !identity->label.empty()) parts.push_back("\"" + EscapeForTerminal(identity->label) + "\"");
  }
  parts.push_back(EscapeForTerminal(where));
  for (const MountInfoEntry& mount : MountsBackedBy(slot.path, slot.offset, slot.length)) {
    parts.push_back("mounted at " + EscapeForTerminal(mount.mountPoint));
  }
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}
