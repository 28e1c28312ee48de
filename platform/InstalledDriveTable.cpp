#include "platform/InstalledDriveTable.h"

#include <utility>

namespace {

DriveTable& ProcessDriveTable() {
  static DriveTable table;
  return table;
}

}  // namespace

void InstallDriveTable(DriveTable table) { ProcessDriveTable() = std::move(table); }

DriveTableResult SetUpDriveTable(const std::vector<std::string>& arguments) {
  DriveTableResult result = DriveTable::FromArguments(arguments);
  if (result.errors.empty()) InstallDriveTable(result.table);
  return result;
}

const DriveTable& InstalledDriveTable() { return ProcessDriveTable(); }
