#include "platform/MachineDrives.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <optional>
#include <span>

#include "platform/DriveLetterAllocation.h"
#include "platform/DrivePathProbe.h"
#include "platform/InstalledDriveTable.h"
#include "platform/ReadOnlyFile.h"

namespace {

bool IsLoopDevice(const BlockDevice& disk) { return disk.name.rfind("loop", 0) == 0; }

// Whether an argument already stands for this disk (by its node or by its number).
bool NamedByArgument(const BlockDevice& disk, std::span<const ProbedDriveArgument> probed) {
  for (const ProbedDriveArgument& entry : probed) {
    if (DriveTablePath(entry.argument.path) == disk.path) return true;
    struct stat info {};
    if (::stat(entry.argument.path.c_str(), &info) == 0 && S_ISBLK(info.st_mode) &&
        info.st_rdev == makedev(disk.major, disk.minor)) {
      return true;
    }
  }
  return false;
}

// The volumes of one disk; none for a disk without a FAT volume.
std::vector<DriveSlot> DiskSlots(const BlockDevice& disk) {
  ReadOnlyFile file;
  const int error = file.Open(disk.path);
  if (error == EACCES || error == EPERM) {
    if (!disk.removable && !IsLoopDevice(disk)) return {};
    DriveSlot slot;
    slot.kind = DriveKind::kRawVolume;
    slot.path = disk.path;
    slot.length = disk.size;
    slot.isBlockDevice = true;
    slot.removable = disk.removable || disk.size <= FLOPPY_SIZE_LIMIT;
    slot.openError = error;
    return {slot};
  }
  if (error != 0) return {};
  file.Close();
  std::vector<std::string> ignored;
  auto slots = ProbeDrivePath(DriveArgument{disk.path, 0, disk.path}, ignored);
  return slots ? *slots : std::vector<DriveSlot>{};
}

// A disk of the machine as the letter allocation takes it: its FAT volumes, each marked as
// the machine's; nothing for a disk without one.
std::optional<ProbedDriveArgument> MachineDiskEntry(const BlockDevice& disk) {
  std::vector<DriveSlot> slots = DiskSlots(disk);
  if (slots.empty()) return std::nullopt;
  for (DriveSlot& slot : slots) slot.fromMachine = true;
  ProbedDriveArgument entry{DriveArgument{disk.path, 0, disk.path}, std::move(slots)};
  entry.fromMachine = true;
  return entry;
}

}  // namespace

DriveTableResult DriveTableWithMachineDisks(const std::vector<std::string>& arguments,
                                            const std::vector<BlockDevice>& disks) {
  DriveTableResult result;
  std::vector<ProbedDriveArgument> probed = ProbeDriveArguments(arguments, result.errors);
  const size_t argumentCount = probed.size();
  for (const BlockDevice& disk : disks) {
    if (disk.path.empty()) continue;
    if (NamedByArgument(disk, std::span<const ProbedDriveArgument>(probed.data(), argumentCount))) continue;
    if (auto entry = MachineDiskEntry(disk)) probed.push_back(std::move(*entry));
  }
  AllocateDriveLetters(probed, result);
  return result;
}

DriveTableResult AddArgumentToTable(const DriveTable& table, const std::string& argument, std::vector<char>& added) {
  DriveTableResult result;
  result.table = table;
  auto parsed = ParseDriveArgument(argument, result.errors);
  if (!parsed) return result;
  auto slots = ProbeDrivePath(*parsed, result.errors);
  if (!slots) return result;
  const uint32_t before = table.LogicalDriveMask();
  AllocateDriveLetters({ProbedDriveArgument{std::move(*parsed), std::move(*slots)}}, result);
  const uint32_t now = result.table.LogicalDriveMask();
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const uint32_t bit = uint32_t{1} << (letter - 'A');
    if ((now & bit) != 0 && (before & bit) == 0) added.push_back(letter);
  }
  return result;
}

DriveTableResult RefreshMachineDrives(const DriveTable& table, const std::vector<BlockDevice>& disks,
                                      std::vector<char>& removed) {
  DriveTableResult result;
  result.table = table;
  const auto present = [&disks](const DriveSlot& slot) {
    for (const BlockDevice& disk : disks) {
      if (disk.path == slot.path) return true;
    }
    return false;
  };
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const DriveSlot& slot = table.Slot(letter);
    if (!slot.fromMachine || present(slot)) continue;
    result.table.SetSlot(letter, DriveSlot{});
    removed.push_back(letter);
  }
  std::vector<ProbedDriveArgument> probed;
  for (const BlockDevice& disk : disks) {
    if (disk.path.empty()) continue;
    bool known = false;
    for (char letter = 'A'; letter <= 'Z'; ++letter) known |= result.table.Slot(letter).path == disk.path;
    if (known) continue;
    if (auto entry = MachineDiskEntry(disk)) probed.push_back(std::move(*entry));
  }
  AllocateDriveLetters(probed, result);
  return result;
}

DriveTableResult ReplaceWithOpenedDevice(const DriveTable& table, char letter,
                                         const std::shared_ptr<const OpenedDescriptor>& opened,
                                         std::vector<char>& letters) {
  DriveTableResult result;
  result.table = table;
  const DriveSlot before = table.Slot(letter);
  auto slots = ProbeOpenedDevice(before.path, opened, result.errors);
  if (!slots) return result;
  for (DriveSlot& slot : *slots) slot.fromMachine = before.fromMachine;
  result.table.SetSlot(letter, DriveSlot{});
  const uint32_t free = ~result.table.LogicalDriveMask();
  AllocateDriveLetters({ProbedDriveArgument{DriveArgument{before.path, letter, before.path}, std::move(*slots),
                                            before.fromMachine}},
                       result);
  for (char each = 'A'; each <= 'Z'; ++each) {
    const uint32_t bit = uint32_t{1} << (each - 'A');
    if ((free & bit) != 0 && result.table.Slot(each).opened == opened) letters.push_back(each);
  }
  return result;
}

DriveTableResult SetUpDriveTableWithMachineDrives(const std::vector<std::string>& arguments) {
  DriveTableResult result = DriveTableWithMachineDisks(arguments, ListMachineDisks());
  InstallDriveTable(result.table);
  return result;
}
