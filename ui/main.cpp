// salvexa-vantro: the window program. Its arguments fill the drive table as the CLI's do:
// PATH or L=PATH for images, devices and destination directories; the machine's drives
// follow, unless --no-machine-drives leaves them out (scripted runs and tests).
#include <QApplication>
#include <QString>

#include <iostream>
#include <string>
#include <vector>

#include "platform/InstalledDriveTable.h"
#include "platform/MachineDrives.h"
#include "platform/TextEscape.h"
#include "platform/ThreadHeaps.h"
#include "ui/CommandIds.h"
#include "ui/DezUzerApp.h"
#include "ui/MainFrame.h"
#include "ui/ModalMessageBox.h"
#include "ui/StringTable.h"

namespace {
constexpr const char* kNoMachineDrives = "--no-machine-drives";
}

int main(int argc, char** argv) {
  GrowThreadHeapsInLargeSteps();
  QApplication application(argc, argv);
  application.setApplicationName(StringTable::Program().Text(IDS_APP_TITLE));
  const QStringList arguments = QApplication::arguments().mid(1);
  std::vector<std::string> drives;
  bool machineDrives = true;
  for (const QString& argument : arguments) {
    if (argument == kNoMachineDrives) {
      machineDrives = false;
      continue;
    }
    drives.push_back(argument.toStdString());
  }
  DriveTableResult table = machineDrives ? SetUpDriveTableWithMachineDrives(drives) : DriveTable::FromArguments(drives);
  if (!machineDrives) InstallDriveTable(table.table);
  // An argument that cannot be used (a device the user may not read, a missing file) is
  // said and left out; the window starts with the others.
  if (!table.errors.empty()) {
    std::string report;
    for (const std::string& error : table.errors) {
      std::cerr << EscapeForTerminal(error) << "\n";
      report += EscapeForTerminal(error) + "\n";
    }
    if (report.find("Permission denied") != std::string::npos) {
      report += "\nA device that may only be read by its owner and group can be read after adding yourself to "
                "the group disk (then log in again), or by starting the program with pkexec.";
    }
    ModalMessageBox::Show(nullptr, report, MessageIcon::kWarning);
  }
  CDezUzerApp app;
  if (!app.InitInstance()) return 1;
  if (machineDrives && app.mainFrame() != nullptr) app.mainFrame()->WatchMachineDrives();
  return QApplication::exec();
}
