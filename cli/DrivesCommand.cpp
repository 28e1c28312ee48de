#include "cli/DrivesCommand.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "cli/DriveSession.h"
#include "cli/ExitStatus.h"
#include "cli/FileSystemProbe.h"
#include "platform/DrivePathProbe.h"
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

int RunDrivesCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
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
