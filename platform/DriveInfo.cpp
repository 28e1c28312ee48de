#include "platform/DriveInfo.h"

#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "format/BootSector.h"
#include "format/ExFatBootSector.h"
#include "platform/DriveLetter.h"
#include "platform/InstalledDriveTable.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr const char* kFatName = "FAT";
constexpr const char* kFat32Name = "FAT32";
constexpr const char* kExFatName = "exFAT";
constexpr const char* kUnknownFileSystem = "unknown";

struct FileSystemName {
  unsigned long magic;
  const char* name;
};

// statfs magic numbers of the host file systems a destination is likely to live on.
constexpr unsigned long kOverlayMagic = 0x794C7630;
constexpr unsigned long kXfsMagic = 0x58465342;
constexpr unsigned long kExfatMagic = 0x2011BAB0;
constexpr unsigned long kNtfsMagic = 0x5346544E;
constexpr unsigned long kFuseMagic = 0x65735546;
constexpr unsigned long kCifsMagic = 0xFF534D42;
constexpr unsigned long kSmb2Magic = 0xFE534D42;
constexpr unsigned long kZfsMagic = 0x2FC12FC1;
// ext2 and ext3 share the magic number of ext4, so they are reported as "ext4" too.
constexpr std::array<FileSystemName, 17> kFileSystemNames = {{
    {EXT4_SUPER_MAGIC, "ext4"},
    {TMPFS_MAGIC, "tmpfs"},
    {kOverlayMagic, "overlay"},
    {kXfsMagic, "xfs"},
    {BTRFS_SUPER_MAGIC, "btrfs"},
    {MSDOS_SUPER_MAGIC, "vfat"},
    {kExfatMagic, "exfat"},
    {kNtfsMagic, "ntfs"},
    {F2FS_SUPER_MAGIC, "f2fs"},
    {NFS_SUPER_MAGIC, "nfs"},
    {kCifsMagic, "cifs"},
    {kSmb2Magic, "smb2"},
    {kFuseMagic, "fuse"},
    {kZfsMagic, "zfs"},
    {RAMFS_MAGIC, "ramfs"},
    {SQUASHFS_MAGIC, "squashfs"},
    {V9FS_MAGIC, "9p"},
}};

// The letter of a root path "X:\" (also "X:" or "X:/"); nothing for any other path.
std::optional<char> RootLetter(const char* rootPath) {
  if (rootPath == nullptr) return std::nullopt;
  const size_t length = std::strlen(rootPath);
  // The length is checked first, so "A:\DIR" is refused as a path below the root and not taken for
  // drive A:.
  if (length < 2 || length > 3 || rootPath[1] != ':') return std::nullopt;
  if (length == 3 && rootPath[2] != '\\' && rootPath[2] != '/') return std::nullopt;
  return NormalDriveLetter(rootPath[0]);
}

std::optional<std::string> RawVolumeFileSystem(const DriveSlot& slot) {
  if (slot.length < BOOT_SECTOR_PROBE_SIZE) return std::nullopt;
  ReadOnlyFile file;
  std::array<uint8_t, BOOT_SECTOR_PROBE_SIZE> boot{};
  if (slot.OpenFile(file) != 0 || !file.ReadAt(slot.offset, boot)) return std::nullopt;
  if (LooksLikeFatBootSector(boot)) return IsFat32BootSector(boot) ? kFat32Name : kFatName;
  // exFAT, also where only the backup of its boot sector is left.
  std::vector<uint8_t> start(static_cast<size_t>(std::min<uint64_t>(slot.length, EXFAT_PROBE_SIZE)));
  if (!file.ReadAt(slot.offset, start) || !HoldsExFatBootRegion(start)) return std::nullopt;
  return kExFatName;
}

std::optional<std::string> HostFileSystem(const DriveSlot& slot) {
  struct statfs info {};
  if (::statfs(slot.path.c_str(), &info) != 0) return std::nullopt;
  const auto magic = static_cast<unsigned long>(info.f_type);
  for (const FileSystemName& entry : kFileSystemNames) {
    if (entry.magic == magic) return entry.name;
  }
  // A file system that is not listed still counts as an answer; only a failing statfs gives
  // nothing.
  return kUnknownFileSystem;
}

void CopyName(const std::string& name, char* buffer, uint32_t size) {
  // For a size of 0 the subtraction below would wrap round to a huge length.
  if (buffer == nullptr || size == 0) return;
  // One byte is kept for the terminator: "FAT32" in a buffer of 4 becomes "FAT".
  const size_t length = std::min<size_t>(name.size(), size - 1);
  std::memcpy(buffer, name.data(), length);
  buffer[length] = '\0';
}

}  // namespace

uint32_t GetLogicalDrives() { return InstalledDriveTable().LogicalDriveMask(); }

unsigned GetDriveTypeA(const char* rootPath) {
  const auto letter = RootLetter(rootPath);
  if (!letter) return DRIVE_NO_ROOT_DIR;
  const DriveSlot& slot = InstalledDriveTable().Slot(*letter);
  switch (slot.kind) {
    case DriveKind::kRawVolume:
      return slot.removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    case DriveKind::kHostDirectory:
      return DRIVE_REMOTE;
    case DriveKind::kEmpty:
      break;
  }
  return DRIVE_NO_ROOT_DIR;
}

bool GetVolumeInformationA(const char* rootPath, char* nameBuffer, uint32_t nameSize) {
  std::optional<std::string> name;
  if (const auto letter = RootLetter(rootPath)) {
    const DriveSlot& slot = InstalledDriveTable().Slot(*letter);
    if (slot.kind == DriveKind::kRawVolume) name = RawVolumeFileSystem(slot);
    if (slot.kind == DriveKind::kHostDirectory) name = HostFileSystem(slot);
  }
  // Done on failure as well, so the buffer does not keep old text. The result below does not
  // depend on whether the name was cut or had no buffer to go to.
  CopyName(name.value_or(""), nameBuffer, nameSize);
  return name.has_value();
}
