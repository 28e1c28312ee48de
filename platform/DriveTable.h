#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class OpenedDescriptor;
class ReadOnlyFile;

// What a drive letter stands for on this machine.
enum class DriveKind {
  kEmpty,          // no drive
  kRawVolume,      // an image file or a block device, read sector by sector
  kHostDirectory,  // a directory of the host file system (a destination)
};

struct DriveSlot {
  DriveKind kind = DriveKind::kEmpty;
  std::string path;        // image file, block device or host directory
  uint64_t offset = 0;     // raw volume: byte offset of the volume inside path
  uint64_t length = 0;     // raw volume: bytes from offset to the volume's end
  bool isBlockDevice = false;
  bool removable = false;  // floppy-size image, or a device the kernel marks removable
  int partition = 0;       // raw volume: its partition number in path, 0 for a bare volume
  bool fromMachine = false;  // found among the machine's disks, not named by an argument
  // A device found on the machine that could not be opened for reading (EACCES, EPERM):
  // its errno. Nothing could be read from it, so it stands as one volume over the whole.
  int openError = 0;
  // A device read through a descriptor it was handed (null: path is opened); path then
  // only names it.
  std::shared_ptr<const OpenedDescriptor> opened{};
  // Why the program could not get at the device another way either (UDisks2's refusal),
  // for the message that says the drive cannot be accessed; "" when nothing was tried.
  std::string accessNote{};

  // Opens the raw volume for reading: a copy of the handed descriptor, else path. 0 or errno.
  int OpenFile(ReadOnlyFile& file) const;
};

// Images and devices up to this size count as floppies: lettered from A: and removable.
constexpr uint64_t FLOPPY_SIZE_LIMIT = 2949120;

struct DriveTableResult;

// The drive letters A: to Z:, filled once at start-up from the program's arguments.
class DriveTable {
 public:
  // Fills a table from PATH and L=PATH arguments: images and devices (partitioned ones
  // add one raw volume per FAT partition), directories as host directory drives, and Z:
  // for "/" unless an argument took it. Problems are reported in the result's errors.
  // Letters asked for with L= are given out first; then, in argument order, the further
  // partitions of such an argument take the next free letters after L, and the other
  // volumes the first free letter from A: (floppy size) or C:; partitions that find none
  // there take any free letter from A:, and those left over are named in unlettered. Z: is
  // never given out unasked.
  static DriveTableResult FromArguments(const std::vector<std::string>& arguments);

  // The slot of a letter ('A'..'Z', either case); an empty slot for anything else.
  const DriveSlot& Slot(char letter) const;
  // Puts a slot at a letter; false for a letter outside A..Z.
  bool SetSlot(char letter, DriveSlot slot);
  // Bit 0 = A: ... bit 25 = Z: for every letter that is not empty.
  uint32_t LogicalDriveMask() const;
  // The first letter holding a raw volume, or 0 when there is none.
  char FirstRawVolume() const;

 private:
  std::array<DriveSlot, 26> slots_{};
};

struct DriveTableResult {
  DriveTable table;
  std::vector<std::string> errors;  // one readable line per argument that could not be used
  // One readable line per partition that found no free letter; the table is usable
  // without them.
  std::vector<std::string> unlettered;
};
