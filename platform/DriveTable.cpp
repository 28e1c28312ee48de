/*
 * Turns the program's arguments into a table of drive letters and keeps one such table for the
 * process. Each argument is parsed and probed into one or more slots before any letter is given
 * out; then come the letters asked for by name, the remaining volumes, and last the host root. A
 * problem does not stop the work but is added to the result as text, and an empty error list is
 * the condition for installing the table. Installing replaces the shared table without a lock, so
 * it must not overlap with lookups.
 */
#include "platform/DriveTable.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/DriveLetter.h"
#include "platform/PartitionTable.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr size_t kLetterCount = 26;
constexpr char kFloppyFirstLetter = 'A';
constexpr char kFixedFirstLetter = 'C';
// Z: belongs to the host root unless an argument asks for it by name.
constexpr char kLastAutomaticLetter = 'Y';
constexpr char kHostRootLetter = 'Z';
constexpr const char* kHostRoot = "/";
constexpr uint64_t kMinimumVolumeBytes = 512;


std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string ErrnoText(int error) { return std::generic_category().message(error); }

}  // namespace

std::string DriveTablePath(const std::string& path) {
  std::error_code ignored;
  // The error_code overload does not throw; on failure it returns an empty path, and the path as
  // given is normalised instead.
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  if (absolute.empty()) absolute = path;
  // Works on the text alone, without resolving symbolic links: "/a/./b/../c/" becomes "/a/c/" and
  // then loses its last slash, while a lone "/" is kept.
  std::string text = absolute.lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

namespace {

// The kernel's "removable" attribute of a block device; a partition has it on its parent.
bool KernelMarksRemovable(dev_t device) {
  const std::string base = "/sys/dev/block/" + std::to_string(major(device)) + ":" +
                           std::to_string(minor(device));
  // The device's own directory is tried first. A partition has no such file there, so for 8:1 the
  // second name leads through the link to the directory of its disk.
  for (const char* candidate : {"/removable", "/../removable"}) {
    std::ifstream attribute(base + candidate);
    char value = 0;
    if (attribute.get(value)) return value == '1';
  }
  // When neither file can be read, the device counts as not removable.
  return false;
}

// One argument, split into its wanted letter (0 for none) and path.
struct Argument {
  // The argument as typed, kept for the messages.
  std::string text;
  char letter = 0;
  std::string path;
};

std::optional<Argument> ParseArgument(const std::string& text, std::vector<std::string>& errors) {
  Argument argument{text, 0, text};
  // Any single character before "=" is taken for a drive letter, so "1=x" is refused and not tried
  // as a path; "./1=x" would be.
  if (text.size() >= 2 && text[1] == '=') {
    const auto index = DriveLetterIndex(text[0]);
    if (!index) {
      errors.push_back(Quoted(text) + ": " + Quoted(text.substr(0, 1)) +
                       " is not a drive letter (A to Z)");
      return std::nullopt;
    }
    argument.letter = *DriveLetterAt(*index);
    argument.path = text.substr(2);
    if (argument.path.empty()) {
      errors.push_back(Quoted(text) + ": no path after the drive letter");
      return std::nullopt;
    }
  }
  return argument;
}

// The drives one path stands for: a host directory, or the FAT volumes of an image or device.
std::optional<std::vector<DriveSlot>> ProbePath(const Argument& argument,
                                                std::vector<std::string>& errors) {
  // Built before stat is called, so that no string work comes between the failing call and the
  // reading of errno.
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
  // stat follows symbolic links, so a link is judged by what it points to.
  if (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode)) {
    errors.push_back(where + "not an image file, a block device or a directory");
    return std::nullopt;
  }
  ReadOnlyFile file;
  if (const int error = file.Open(argument.path); error != 0) {
    errors.push_back(where + ErrnoText(error));
    return std::nullopt;
  }
  const bool isBlockDevice = S_ISBLK(info.st_mode);
  const uint64_t size = file.Size();
  if (size < kMinimumVolumeBytes) {
    errors.push_back(where + "too small to hold a FAT volume");
    return std::nullopt;
  }
  const uint32_t deviceSectorSize = file.DeviceSectorSize();
  const ImageReader read = [&file](uint64_t offset, std::span<uint8_t> out) {
    return file.ReadAt(offset, out);
  };
  // A device sector size of 0 means there is none to go by, and MBR_SECTOR_SIZE is used instead.
  const PartitionLayout layout =
      ReadPartitionTable(size, deviceSectorSize != 0 ? deviceSectorSize : MBR_SECTOR_SIZE, read);

  std::vector<PartitionExtent> extents = layout.fatVolumes;
  // Without a partition table the whole file is one volume, numbered 0. Its contents are not
  // checked for FAT here, so any file of sufficient size gets a slot.
  if (layout.scheme == PartitionScheme::kNone) extents.push_back({0, size, 0});
  if (extents.empty()) {
    errors.push_back(where + "no FAT volume in its partition table");
    return std::nullopt;
  }
  // st_rdev is the device this node stands for; st_dev would be the one that holds the node.
  const bool kernelRemovable = isBlockDevice && KernelMarksRemovable(info.st_rdev);
  std::vector<DriveSlot> slots;
  for (const PartitionExtent& extent : extents) {
    DriveSlot slot;
    slot.kind = DriveKind::kRawVolume;
    slot.path = DriveTablePath(argument.path);
    slot.offset = extent.offset;
    slot.length = extent.length;
    slot.isBlockDevice = isBlockDevice;
    // The limit applies to the volume and not to the whole disk, so a 1 MiB partition of a large
    // fixed disk is removable too.
    slot.removable = kernelRemovable || extent.length <= FLOPPY_SIZE_LIMIT;
    slot.partition = extent.number;
    slots.push_back(slot);
  }
  return slots;
}

// Both ends are included, and the result is an index from 0, not a letter. Nothing is found when
// from lies after to.
std::optional<size_t> FirstFree(const DriveTable& table, char from, char to) {
  for (char letter = from; letter <= to; ++letter) {
    if (table.Slot(letter).kind == DriveKind::kEmpty) return DriveLetterIndex(letter);
  }
  return std::nullopt;
}

struct ProbedArgument {
  Argument argument;
  std::vector<DriveSlot> slots;
  bool placed = true;  // false when its wanted letter was taken
};

}  // namespace

DriveTableResult DriveTable::FromArguments(const std::vector<std::string>& arguments) {
  DriveTableResult result;
  std::vector<ProbedArgument> probed;
  for (const std::string& text : arguments) {
    auto argument = ParseArgument(text, result.errors);
    // The reason is already in errors; going on lets one run report the problems of the other
    // arguments too.
    if (!argument) continue;
    auto slots = ProbePath(*argument, result.errors);
    if (!slots) continue;
    // ProbePath returns either nothing or at least one slot, which the call of front() below
    // relies on.
    probed.push_back({*argument, std::move(*slots)});
  }

  DriveTable& table = result.table;
  // Named letters go first so that an automatic choice cannot take one that a later argument asks
  // for: with "a.img" and "A=b.img", both bare floppy images, b.img gets A: and a.img gets B:.
  for (ProbedArgument& entry : probed) {
    if (entry.argument.letter == 0) continue;
    if (table.Slot(entry.argument.letter).kind != DriveKind::kEmpty) {
      result.errors.push_back(Quoted(entry.argument.text) + ": drive letter " +
                              std::string(1, entry.argument.letter) + ": is already taken");
      // Keeps the second pass from giving letters to the further partitions of a refused argument.
      entry.placed = false;
      continue;
    }
    table.SetSlot(entry.argument.letter, entry.slots.front());
  }

  for (const ProbedArgument& entry : probed) {
    if (!entry.placed) continue;
    const bool lettered = entry.argument.letter != 0;
    char previous = entry.argument.letter;
    // Slot 0 of a lettered argument was placed in the first pass. With "E=disk.img", three volumes
    // and F: taken, the volumes end up at E:, G: and H:.
    for (size_t i = lettered ? 1 : 0; i < entry.slots.size(); ++i) {
      const DriveSlot& slot = entry.slots[i];
      std::optional<size_t> index;
      if (lettered) {
        // After Y: or Z: there is no later automatic letter, so index stays empty and the search
        // from A: further down decides.
        if (previous < kLastAutomaticLetter) {
          index = FirstFree(table, static_cast<char>(previous + 1), kLastAutomaticLetter);
        }
      } else {
        // The kind has to be tested as well: a host directory has length 0 and would otherwise be
        // lettered from A:.
        const bool floppySize =
            slot.kind == DriveKind::kRawVolume && slot.length <= FLOPPY_SIZE_LIMIT;
        index = FirstFree(table, floppySize ? kFloppyFirstLetter : kFixedFirstLetter,
                          kLastAutomaticLetter);
      }
      // A disk of more volumes than letters: the last ones take whatever letter is left.
      if (!index && slot.partition != 0) index = FirstFree(table, kFloppyFirstLetter, kLastAutomaticLetter);
      if (!index) {
        std::string what = Quoted(entry.argument.text);
        if (slot.partition != 0) {
          // The disk's other volumes stay usable: this one is only left out.
          result.unlettered.push_back(what + " (partition " + std::to_string(slot.partition) +
                                      "): no free drive letter; it is left out");
          continue;
        }
        // Unlike a partition left out, a bare volume or directory without a letter is an error,
        // and SetUpDriveTable then installs nothing.
        result.errors.push_back(what + ": no free drive letter");
        continue;
      }
      previous = *DriveLetterAt(*index);
      table.SetSlot(previous, slot);
    }
  }

  // Comes last so that a "Z=" argument wins; the automatic search ends at Y: and cannot have
  // filled this slot.
  if (table.Slot(kHostRootLetter).kind == DriveKind::kEmpty) {
    DriveSlot root;
    root.kind = DriveKind::kHostDirectory;
    root.path = kHostRoot;
    table.SetSlot(kHostRootLetter, root);
  }
  return result;
}

const DriveSlot& DriveTable::Slot(char letter) const {
  // Static, so that the reference returned for a character that is no letter stays valid after the
  // call.
  static const DriveSlot kEmptySlot{};
  const auto index = DriveLetterIndex(letter);
  return index ? slots_[*index] : kEmptySlot;
}

bool DriveTable::SetSlot(char letter, DriveSlot slot) {
  const auto index = DriveLetterIndex(letter);
  if (!index) return false;
  slots_[*index] = std::move(slot);
  return true;
}

uint32_t DriveTable::LogicalDriveMask() const {
  uint32_t mask = 0;
  for (size_t i = 0; i < kLetterCount; ++i) {
    if (slots_[i].kind != DriveKind::kEmpty) mask |= uint32_t{1} << i;
  }
  return mask;
}

char DriveTable::FirstRawVolume() const {
  for (size_t i = 0; i < kLetterCount; ++i) {
    if (slots_[i].kind == DriveKind::kRawVolume) return *DriveLetterAt(i);
  }
  return 0;
}

namespace {

// The one shared table, created empty on first use, so it does not depend on the order in which
// other static objects are set up.
DriveTable& ProcessDriveTable() {
  static DriveTable table;
  return table;
}

}  // namespace

// Overwrites the table in place: references obtained earlier from InstalledDriveTable stay valid
// but show the new contents.
void InstallDriveTable(DriveTable table) { ProcessDriveTable() = std::move(table); }

DriveTableResult SetUpDriveTable(const std::vector<std::string>& arguments) {
  DriveTableResult result = DriveTable::FromArguments(arguments);
  // Passes a copy, so the returned result still holds its table. Entries in unlettered do not
  // prevent the installation.
  if (result.errors.empty()) InstallDriveTable(result.table);
  return result;
}

const DriveTable& InstalledDriveTable() { return ProcessDriveTable(); }
