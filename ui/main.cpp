// salvexa-vantro: the window program. Its arguments fill the drive table as the CLI's do:
// PATH or L=PATH for images, devices and destination directories.
#include <QApplication>
#include <QString>

#include <iostream>
#include <string>
#include <vector>

#include "platform/InstalledDriveTable.h"
#include "platform/TextEscape.h"
#include "platform/ThreadHeaps.h"
#include "ui/CommandIds.h"
#include "ui/DezUzerApp.h"
#include "ui/ModalMessageBox.h"
#include "ui/StringTable.h"

namespace {
constexpr int kExitUsage = 2;
}

int main(int argc, char** argv) {
  GrowThreadHeapsInLargeSteps();
  QApplication application(argc, argv);
  application.setApplicationName(StringTable::Program().Text(IDS_APP_TITLE));
  const QStringList arguments = QApplication::arguments().mid(1);
  std::vector<std::string> drives;
  for (const QString& argument : arguments) drives.push_back(argument.toStdString());
  const DriveTableResult table = SetUpDriveTable(drives);
  if (!table.errors.empty()) {
    std::string report;
    for (const std::string& error : table.errors) {
      std::cerr << EscapeForTerminal(error) << "\n";
      report += error + "\n";
    }
    ModalMessageBox::Show(nullptr, report, MessageIcon::kWarning);
    return kExitUsage;
  }
  CDezUzerApp app;
  if (!app.InitInstance()) return 1;
  return QApplication::exec();
}
