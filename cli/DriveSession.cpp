#include "cli/DriveSession.h"

#include <cctype>

#include "cli/TextEscape.h"
#include "platform/DriveTable.h"

bool DriveSession::Open(const std::vector<std::string>& drives, char requested, std::ostream& err) {
  DriveTableResult table = DriveTable::FromArguments(drives);
  for (const std::string& error : table.errors) err << EscapeForTerminal(error) << "\n";
  if (!table.errors.empty()) return false;
  letter = requested != 0 ? requested : table.table.FirstRawVolume();
  if (letter == 0) {
    err << "No image or device to scan was given.\n";
    return false;
  }
  InstallDriveTable(table.table);
  DocumentSetup setup;
  setup.user = &user;
  document = std::make_unique<CDezUzerDoc>(setup);
  return true;
}

void DriveSession::Scan(bool findLongNames) {
  document->findLongNames = findLongNames ? 1 : 0;
  document->OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
}

std::string DriveSession::FileSystemName() const {
  if (document->fileSystemType == FILE_SYSTEM_FAT32) {
    const CFat32Volume* scanner = document->fat32Scanner.get();
    return scanner != nullptr && scanner->isFat32 != 0 && scanner->lockResult == 0 && scanner->bootReadFailed == 0 &&
                   scanner->fatFailed == 0
               ? "FAT32"
               : "";
  }
  const CFatVolume* scanner = document->fatScanner.get();
  if (scanner == nullptr || scanner->lockResult != 0 || scanner->bootReadFailed != 0 || scanner->fatFailed != 0) {
    return "";
  }
  return scanner->isFat12 != 0 ? "FAT12" : "FAT16";
}

int32_t DriveSession::RecordCount() const {
  if (document->fileSystemType == FILE_SYSTEM_FAT32 && document->fat32Scanner) {
    return document->fat32Scanner->recordCount;
  }
  if (document->fileSystemType == FILE_SYSTEM_FAT16 && document->fatScanner) return document->fatScanner->recordCount;
  return 0;
}

bool ParseDriveOption(const std::vector<std::string>& arguments, size_t& i, char& letter, std::ostream& err) {
  if (i + 1 >= arguments.size() || arguments[i + 1].size() != 1 ||
      !std::isalpha(static_cast<unsigned char>(arguments[i + 1][0]))) {
    err << "--drive takes one drive letter\n";
    return false;
  }
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arguments[++i][0])));
  return true;
}
