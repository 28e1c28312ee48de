#include "platform/DrivePathProbe.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/OpenedDescriptor.h"
#include "platform/PartitionTable.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr uint64_t kMinimumVolumeBytes = 512;

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ErrnoText(int error) { return std::generic_category().message(error); }

// The kernel's "removable" attribute of a block device; a partition has it on its parent.
bool KernelMarksRemovable(dev_t device) {
  const std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                           std::to_string(minor(device));
  for (const char* candidate : {"/removable", "/../removable"}) {
    std::ifstream attribute(base + candidate);
    char value = 0;
    if (attribute.get(value)) return value == '1';
  }
  return false;
}


// The FAT volumes of an image or device that is open: each FAT partition of a table, or
// the whole when there is none.
std::optional<std::vector<DriveSlot>> ProbeOpenFile(const ReadOnlyFile& file, const std::string& path,
                                                    bool isBlockDevice, bool kernelRemovable,
                                                    const std::string& where, std::vector<std::string>& errors) {
  const uint64_t size = file.Size();
  if (size < kMinimumVolumeBytes) {
    errors.push_back(where + "too small to hold a FAT volume");
    return std::nullopt;
  }
  const uint32_t deviceSectorSize = file.DeviceSectorSize();
  const ImageReader read = [&file](uint64_t offset, std::span<uint8_t> out) {
    return file.ReadAt(offset, out);
  };
  const PartitionLayout layout =
      ReadPartitionTable(size, deviceSectorSize != 0 ? deviceSectorSize : MBR_SECTOR_SIZE, read);

  std::vector<PartitionExtent> extents = layout.fatVolumes;
  if (layout.scheme == PartitionScheme::kNone) extents.push_back({0, size, 0});
  if (extents.empty()) {
    errors.push_back(where + "no FAT volume in its partition table");
    return std::nullopt;
  }
  std::vector<DriveSlot> slots;
  for (const PartitionExtent& extent : extents) {
    DriveSlot slot;
    slot.kind = DriveKind::kRawVolume;
    slot.path = path;
    slot.offset = extent.offset;
    slot.length = extent.length;
    slot.isBlockDevice = isBlockDevice;
    slot.removable = kernelRemovable || extent.length <= FLOPPY_SIZE_LIMIT;
    slot.partition = extent.number;
    slots.push_back(slot);
  }
  return slots;
}

}  // namespace

std::string DriveTablePath(const std::string& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) absolute = path;
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

std::optional<std::vector<DriveSlot>> ProbeDrivePath(const DriveArgument& argument,
                                                     std::vector<std::string>& errors) {
  const std::string where = Quoted(argument.text) + ": ";
  struct stat info {};
  if (::stat(argument.path.c_str(), &info) != 0) {
    errors.push_back(where + ErrnoText(errno));
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    DriveSlot slot;
    slot.kind = DriveKind::kHostDirectory;
    slot.path = DriveTablePath(argument.path);
    return std::vector<DriveSlot>{slot};
  }
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    errors.push_back(where + "not an image file, a block device or a directory");
    return std::nullopt;
  }
  ReadOnlyFile file;
  if (const int error = file.Open(argument.path); error != 0) {
    errors.push_back(where + ErrnoText(error));
    return std::nullopt;
  }
  const bool kernelRemovable = S_ISBLK(info.st_mode) && KernelMarksRemovable(info.st_rdev);
  return ProbeOpenFile(file, DriveTablePath(argument.path), S_ISBLK(info.st_mode), kernelRemovable, where, errors);
}

std::optional<std::vector<DriveSlot>> ProbeOpenedDevice(const std::string& path,
                                                        const std::shared_ptr<const OpenedDescriptor>& opened,
                                                        std::vector<std::string>& errors) {
  const std::string where = Quoted(path) + ": ";
  ReadOnlyFile file;
  if (!opened || file.OpenDuplicate(opened->fd()) != 0) {
    errors.push_back(where + "the descriptor handed over cannot be read");
    return std::nullopt;
  }
  struct stat info {};
  const bool isBlockDevice = ::fstat(file.Descriptor(), &info) == 0 && S_ISBLK(info.st_mode);
  const bool kernelRemovable = isBlockDevice && KernelMarksRemovable(info.st_rdev);
  auto slots = ProbeOpenFile(file, path, isBlockDevice, kernelRemovable, where, errors);
  if (slots) {
    for (DriveSlot& slot : *slots) slot.opened = opened;
  }
  return slots;
}

std::vector<ProbedDriveArgument> ProbeDriveArguments(const std::vector<std::string>& arguments,
                                                     std::vector<std::string>& errors) {
  std::vector<ProbedDriveArgument> probed;
  for (const std::string& text : arguments) {
    auto argument = ParseDriveArgument(text, errors);
    if (!argument) continue;
    auto slots = ProbeDrivePath(*argument, errors);
    if (!slots) continue;
    probed.push_back({std::move(*argument), std::move(*slots)});
  }
  return probed;
}
