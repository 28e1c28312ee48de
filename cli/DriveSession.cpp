#include "cli/DriveSession.h"

#include "platform/DriveLetter.h"
#include "platform/TextEscape.h"
#include "platform/DriveTable.h"

bool DriveSession::Open(const std::vector<std::string>& drives, char requested, std::ostream& err) {
  DriveTableResult table = SetUpDriveTable(drives);
  for (const std::string& error : table.errors) err << EscapeForTerminal(error) << "\n";
  for (const std::string& notice : table.unlettered) err << EscapeForTerminal(notice) << "\n";
  if (!table.errors.empty()) return false;
  letter = requested != 0 ? requested : table.table.FirstRawVolume();
  if (letter == 0) {
    err << "No image or device to scan was given.\n";
    return false;
  }
  DocumentSetup setup;
  setup.user = &user;
  document = std::make_unique<CDezUzerDoc>(setup);
  return true;
}

void DriveSession::Scan(bool findLongNames) {
  document->findLongNames = findLongNames ? 1 : 0;
  document->OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));
}

bool ParseDriveOption(const std::vector<std::string>& arguments, size_t& i, char& letter, std::ostream& err) {
  const auto given = i + 1 < arguments.size() && arguments[i + 1].size() == 1
                        ? NormalDriveLetter(arguments[i + 1][0])
                        : std::nullopt;
  if (!given) {
    err << "--drive takes one drive letter\n";
    return false;
  }
  letter = *given;
  ++i;
  return true;
}
