#include "cli/DriveSession.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "cli/ExitStatus.h"
#include "platform/DriveMounts.h"
#include "platform/FileSystemProbe.h"
#include "platform/InstalledDriveTable.h"
#include "platform/MachineDrives.h"
#include "platform/ReadOnlyFile.h"
#include "platform/TextEscape.h"

namespace {
// "an ext4", "an ntfs", "a btrfs": the article as the type's name is spoken.
std::string WithArticle(const std::string& what) {
  const bool vowelSound = !what.empty() && std::string("aeiouhnx").find(what[0]) != std::string::npos;
  return (vowelSound ? "an " : "a ") + what;
}

// The message for a volume that holds something other than FAT.
std::string NotFatMessage(char letter, const std::string& what) {
  return std::string(1, letter) + ": holds " + WithArticle(what) +
         " file system; only FAT12, FAT16, FAT32 and exFAT volumes can be scanned.";
}

// What the partitions of a disk with no FAT volume hold, one line each.
void DescribePartitions(const std::string& path, std::ostream& err) {
  const PartitionListing listing = ListPartitions(path);
  for (const PartitionEntry& entry : listing.partitions) {
    if (entry.extended) continue;
    const auto identity = IdentifyFileSystem(path, entry.offset, entry.length);
    err << "  partition " << entry.number << ": " << (identity ? identity->Describe() : std::string("unreadable"))
        << "\n";
  }
}
// The ways to a device the user may not read, for the line after the refusal.
void WaysToReadDevice(const std::string& path, std::ostream& err) {
  err << "  " << EscapeForTerminal(path)
      << " can only be read by its owner and group (on most systems root and the group disk).\n"
         "  Run the command with sudo, or add yourself to that group (sudo usermod -aG disk $USER,\n"
         "  then log in again). The device is only ever read.\n";
}

// Whether an argument names an image or device that exists but may not be read.
bool NotReadable(const std::string& argument) {
  const std::string path = DriveArgumentPath(argument);
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISBLK(info.st_mode))) return false;
  ReadOnlyFile file;
  const int error = file.Open(path);
  return error == EACCES || error == EPERM;
}
}  // namespace

std::string DriveArgumentPath(const std::string& argument) {
  if (argument.size() > 2 && argument[1] == '=' && std::isalpha(static_cast<unsigned char>(argument[0]))) {
    return argument.substr(2);
  }
  return argument;
}

int DriveSession::Open(const std::vector<std::string>& drives, char requested, const ProgressFactory& progress,
                       std::ostream& err, bool identifyBeside) {
  // With arguments the table is theirs alone, so that scripts stay exact; without, the
  // machine's drives, of which --drive picks one.
  const bool machine = drives.empty();
  if (machine && requested == 0) {
    err << "Name the image or device to use, or a drive of the machine with --drive LETTER "
           "(salvexa-vantro-cli drives lists them).\n";
    return EXIT_USAGE;
  }
  DriveTableResult table = machine ? SetUpDriveTableWithMachineDrives({}) : SetUpDriveTable(drives);
  for (const std::string& error : table.errors) err << EscapeForTerminal(error) << "\n";
  for (const std::string& notice : table.unlettered) err << EscapeForTerminal(notice) << "\n";
  if (!table.errors.empty()) {
    // An argument naming nothing on the host is a usage error; one that is there but
    // holds no FAT volume is a volume that cannot be scanned.
    int status = EXIT_NOT_DONE;
    for (const std::string& argument : drives) {
      struct stat info {};
      const std::string path = DriveArgumentPath(argument);
      if (::stat(path.c_str(), &info) != 0) {
        status = EXIT_USAGE;
      } else if (NotReadable(argument)) {
        WaysToReadDevice(path, err);
      } else if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        DescribePartitions(path, err);
      }
    }
    return status;
  }
  letter = requested != 0 ? requested : table.table.FirstRawVolume();
  if (letter == 0) {
    err << "No image or device to scan was given.\n";
    return EXIT_USAGE;
  }
  const DriveSlot& slot = InstalledDriveTable().Slot(letter);
  if (slot.kind != DriveKind::kRawVolume) {
    err << letter << ": holds no image or device of the " << (machine ? "machine" : "arguments")
        << "; salvexa-vantro-cli drives lists them\n";
    return EXIT_USAGE;
  }
  if (slot.openError != 0) {
    err << EscapeForTerminal(slot.path) << ": " << std::strerror(slot.openError) << "\n";
    WaysToReadDevice(slot.path, err);
    return EXIT_NOT_DONE;
  }
  if (identifyBeside) {
    identity_ = std::async(std::launch::async, IdentifyFileSystem, slot.path, slot.offset, slot.length);
  } else if (const int status = Refused(IdentifyFileSystem(slot.path, slot.offset, slot.length), err);
             status != EXIT_DONE) {
    return status;
  }
  DocumentSetup setup;
  setup.user = &user;
  setup.progressFactory = progress;
  document = std::make_unique<CDezUzerDoc>(setup);
  if (threads != 0) document->threads = threads;
  return EXIT_DONE;
}

int DriveSession::Refused(const std::optional<FileSystemIdentity>& identity, std::ostream& err) const {
  // Only a definite answer counts: a damaged FAT volume that libblkid does not know is
  // still the scanner's to judge.
  if (identity && !identity->type.empty() && !identity->IsFat() && !identity->IsExFat()) {
    err << NotFatMessage(letter, identity->type) << "\n";
    return EXIT_NOT_DONE;
  }
  return EXIT_DONE;
}

int DriveSession::RefusedAsNotFat(std::ostream& err) {
  if (!identity_.valid()) return EXIT_DONE;
  return Refused(identity_.get(), err);
}

void DriveSession::Scan(bool findLongNames, bool deep) {
  document->findLongNames = findLongNames ? 1 : 0;
  document->searchLostClusters = deep ? 1 : 0;
  document->OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
  // A mounted drive: the refusal names the mount points; here also how to unmount them.
  if (document->CurrentScanOpened()) return;
  for (const MountInfoEntry& mount : MountsOfDrive(InstalledDriveTable().Slot(letter))) {
    user.messages.push_back("To scan it, unmount it first: " + EscapeForTerminal(UnmountCommand(mount)));
  }
}

void DriveSession::KeepDocumentUntilExit() {
  static auto* const kept = new std::vector<std::unique_ptr<CDezUzerDoc>>();
  kept->push_back(std::move(document));
}

std::vector<std::string> DriveSession::OtherDrives() const {
  std::vector<std::string> others;
  for (char l = 'A'; l <= 'Z'; ++l) {
    const DriveSlot& slot = InstalledDriveTable().Slot(l);
    if (l == letter || slot.kind != DriveKind::kRawVolume) continue;
    std::string text = std::string(1, l) + ": (" + slot.path;
    if (slot.partition != 0) text += ", partition " + std::to_string(slot.partition);
    others.push_back(text + ")");
  }
  return others;
}
