#pragma once

#include <string>
#include <vector>

#include "platform/DriveTable.h"

// The process's drive table, as the programs installed it at start-up (empty until then).
// Every drive query and the sector device read it.

void InstallDriveTable(DriveTable table);
// Builds the table from the programs' PATH and L=PATH arguments and installs it when no
// argument was refused; the refusals are in the result's errors (nothing is installed).
DriveTableResult SetUpDriveTable(const std::vector<std::string>& arguments);
const DriveTable& InstalledDriveTable();
