#include "cli/DrivesCommand.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "cli/DriveSession.h"
#include "cli/ExitStatus.h"
#include "platform/BlockDevices.h"
#include "platform/DriveDescription.h"
#include "platform/DrivePathProbe.h"
#include "platform/FileSystemProbe.h"
#include "platform/MachineDrives.h"
#include "platform/MountTable.h"
#include "platform/ReadOnlyFile.h"
#include "platform/TextEscape.h"

namespace {
struct Row {
  std::string letter;
  std::string source;
  std::string partition;
  uint64_t offset = 0;
  uint64_t length = 0;
  std::string contents;
};

// Matches on path and exact start offset, so path must be in the table's own form
// (DriveTablePath). The lowest matching letter wins; "-" means no raw volume slot starts there.
std::string LetterAt(const DriveTable& table, const std::string& path, uint64_t offset) {
  for (char l = 'A'; l <= 'Z'; ++l) {
    const DriveSlot& slot = table.Slot(l);
    if (slot.kind == DriveKind::kRawVolume && slot.path == path && slot.offset == offset) return std::string(1, l) + ":";
  }
  return "-";
}

std::string Contents(const std::string& path, uint64_t offset, uint64_t length) {
  const auto identity = IdentifyFileSystem(path, offset, length);
  if (!identity) return "unreadable";
  std::string text = identity->Describe();
  // Label and id come from the volume: outside input, shown escaped.
  if (!identity->label.empty()) text += ", label \"" + EscapeForTerminal(identity->label) + "\"";
  if (!identity->uuid.empty()) text += ", " + std::string(identity->IsFat() || identity->IsExFat() ? "volume id " : "uuid ") +
                                       EscapeForTerminal(identity->uuid);
  return text;
}

std::string SchemeName(const std::string& scheme) { return scheme == "dos" ? "MBR" : scheme == "gpt" ? "GPT" : scheme; }
}  // namespace

namespace {
// One line of the machine listing: a disk or one of its partitions.
struct DeviceRow {
  std::string device;
  uint64_t size = 0;
  std::string model;
  std::string table;
  std::string fileSystem;
  std::string label;
  std::string mountPoint;
  std::string letter;
};

std::string MachineLetter(const DriveTable& table, const std::string& path, uint64_t offset) {
  for (char l = 'A'; l <= 'Z'; ++l) {
    const DriveSlot& slot = table.Slot(l);
    if (slot.kind == DriveKind::kRawVolume && slot.fromMachine && slot.path == path && slot.offset == offset) {
      return std::string(1, l) + ":";
    }
  }
  return "-";
}

std::string MountPoints(const std::string& path, uint64_t offset, uint64_t length, const std::vector<MountInfoEntry>& mounts) {
  std::string text;
  for (const MountInfoEntry& mount : MountsBackedBy(path, offset, length, mounts)) {
    text += (text.empty() ? "" : ",") + EscapeForTerminal(mount.mountPoint);
  }
  return text;
}

void FillFileSystem(DeviceRow& row, const std::string& path, uint64_t offset, uint64_t length) {
  const auto identity = IdentifyFileSystem(path, offset, length);
  if (!identity) {
    row.fileSystem = "(cannot be read)";
    return;
  }
  if (!identity->type.empty()) row.fileSystem = identity->Describe();
  row.label = EscapeForTerminal(identity->label);
}

// The disk's partitions as its table gives them (libblkid), named by the kernel's nodes
// where it has them; the kernel's own list when the disk cannot be read.
void AddPartitionRows(const BlockDevice& disk, const PartitionListing& listing, const DriveTable& table,
                      const std::vector<MountInfoEntry>& mounts, std::vector<DeviceRow>& rows) {
  for (const PartitionEntry& entry : listing.partitions) {
    DeviceRow row;
    row.device = "  " + disk.path + " partition " + std::to_string(entry.number);
    for (const BlockDevice& partition : disk.partitions) {
      if (partition.start == entry.offset && !partition.path.empty()) row.device = "  " + partition.path;
    }
    row.size = entry.length;
    row.table = SchemeName(listing.scheme) + " " + std::to_string(entry.number) + ", type " + entry.typeText;
    if (entry.extended) {
      row.fileSystem = "(extended)";
    } else {
      FillFileSystem(row, disk.path, entry.offset, entry.length);
      row.mountPoint = MountPoints(disk.path, entry.offset, entry.length, mounts);
    }
    row.letter = MachineLetter(table, disk.path, entry.offset);
    rows.push_back(row);
  }
}

std::vector<DeviceRow> MachineRows(const DriveTable& table) {
  const std::vector<MountInfoEntry> mounts = ReadMountTable();
  std::vector<DeviceRow> rows;
  for (const BlockDevice& disk : ListMachineDisks()) {
    DeviceRow row;
    row.device = disk.path.empty() ? disk.name + " (no device node)" : disk.path;
    row.size = disk.size;
    row.model = EscapeForTerminal(!disk.backingFile.empty() ? disk.backingFile : disk.model);
    if (disk.path.empty()) {
      rows.push_back(row);
      continue;
    }
    ReadOnlyFile file;
    const int error = file.Open(disk.path);
    file.Close();
    const PartitionListing listing = error == 0 ? ListPartitions(disk.path) : PartitionListing{};
    if (error != 0) {
      row.fileSystem = std::string("(") + std::strerror(error) + ")";
    } else if (!listing.scheme.empty()) {
      row.table = SchemeName(listing.scheme);
    } else {
      FillFileSystem(row, disk.path, 0, disk.size);
      row.mountPoint = MountPoints(disk.path, 0, disk.size, mounts);
    }
    row.letter = listing.scheme.empty() ? MachineLetter(table, disk.path, 0) : "-";
    rows.push_back(row);
    AddPartitionRows(disk, listing, table, mounts, rows);
  }
  return rows;
}

std::string Cell(const std::string& text) { return text.empty() ? "-" : text; }
}  // namespace

int RunMachineDrivesListing(std::ostream& out) {
  const DriveTableResult table = DriveTableWithMachineDisks({}, ListMachineDisks());
  const std::vector<DeviceRow> rows = MachineRows(table.table);
  // Columns as wide as their longest cell, lsblk -f's order with the drive letter last.
  const std::vector<std::string> headings = {"Device", "Size", "Model", "Partition", "File system", "Label",
                                             "Mounted on", "Drive"};
  std::vector<std::vector<std::string>> cells;
  for (const DeviceRow& row : rows) {
    cells.push_back({row.device, ReadableSize(row.size), Cell(row.model), Cell(row.table), Cell(row.fileSystem),
                     Cell(row.label), Cell(row.mountPoint), row.letter});
  }
  std::vector<size_t> widths;
  for (const std::string& heading : headings) widths.push_back(heading.size());
  for (const auto& line : cells) {
    for (size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], line[i].size());
  }
  const auto print = [&out, &widths](const std::vector<std::string>& line) {
    std::string text;
    for (size_t i = 0; i < line.size(); ++i) {
      text += line[i];
      if (i + 1 < line.size()) text += std::string(widths[i] - line[i].size() + 2, ' ');
    }
    out << text << "\n";
  };
  print(headings);
  for (const auto& line : cells) print(line);
  if (rows.empty()) out << "No block devices were found.\n";
  return EXIT_DONE;
}

int RunDrivesCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  if (arguments.empty()) return RunMachineDrivesListing(out);
  const DriveTableResult table = DriveTable::FromArguments(arguments);
  int status = EXIT_DONE;
  std::vector<Row> rows;
  for (const std::string& argument : arguments) {
    const std::string path = DriveArgumentPath(argument);
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
      err << EscapeForTerminal(argument) << ": no such image, device or directory\n";
      status = EXIT_USAGE;
      continue;
    }
    const std::string tablePath = DriveTablePath(path);
    const std::string source = EscapeForTerminal(path) + (S_ISBLK(info.st_mode) ? " (device)" : S_ISDIR(info.st_mode) ? " (directory)" : " (file)");
    if (S_ISDIR(info.st_mode)) {
      std::string letter = "-";
      for (char l = 'A'; l <= 'Z'; ++l) {
        const DriveSlot& slot = table.table.Slot(l);
        if (slot.kind == DriveKind::kHostDirectory && slot.path == tablePath) letter = std::string(1, l) + ":";
      }
      rows.push_back({letter, source, "-", 0, 0, "host directory (a destination)"});
      continue;
    }
    ReadOnlyFile file;
    const uint64_t size = file.Open(path) == 0 ? file.Size() : 0;
    const PartitionListing listing = ListPartitions(path);
    // libblkid may read a boot sector with the 55AAh signature and no entries as an empty
    // partition table (exFAT): the volume is then the whole image.
    if (listing.scheme.empty() || listing.partitions.empty()) {
      rows.push_back({LetterAt(table.table, tablePath, 0), source, "whole", 0, size, Contents(path, 0, size)});
      continue;
    }
    for (const PartitionEntry& entry : listing.partitions) {
      Row row;
      row.letter = LetterAt(table.table, tablePath, entry.offset);
      row.source = source;
      row.partition = SchemeName(listing.scheme) + " " + std::to_string(entry.number) + ", type " + entry.typeText;
      row.offset = entry.offset;
      row.length = entry.length;
      row.contents = entry.extended ? std::string("extended partition") : Contents(path, entry.offset, entry.length);
      rows.push_back(row);
    }
  }
  for (const std::string& error : table.errors) err << EscapeForTerminal(error) << "\n";

  char line[160];
  std::snprintf(line, sizeof line, "%-5s  %-14s  %14s  %14s  %s\n", "Drive", "Partition", "Start", "Length",
                "File system");
  std::string text;
  std::string lastSource;
  for (const Row& row : rows) {
    if (row.source != lastSource) {
      text += row.source + "\n";
      text += line;
      lastSource = row.source;
    }
    char cells[256];
    std::snprintf(cells, sizeof cells, "%-5s  %-14s  %14llu  %14llu  ", row.letter.c_str(), row.partition.c_str(),
                  static_cast<unsigned long long>(row.offset), static_cast<unsigned long long>(row.length));
    text += cells + row.contents + "\n";
  }
  out << text;
  return status;
}
