#include "cli/ScanCommand.h"


#include "cli/ScanReport.h"
#include "platform/TextEscape.h"
#include "cli/DriveSession.h"

namespace {
constexpr const char* kUsage =
    "usage: salvexa-vantro-cli scan [--json] [--drive L] [--no-long-names] [--stats] IMAGE|DEVICE|L=PATH...\n";

struct ScanArguments {
  bool json = false;
  bool findLongNames = true;
  bool stats = false;
  char drive = 0;
  std::vector<std::string> drives;
};

bool ParseArguments(const std::vector<std::string>& arguments, ScanArguments& parsed, std::ostream& err) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--json") {
      parsed.json = true;
    } else if (argument == "--no-long-names") {
      parsed.findLongNames = false;
    } else if (argument == "--stats") {
      parsed.stats = true;
    } else if (argument == "--drive") {
      if (!ParseDriveOption(arguments, i, parsed.drive, err)) {
        err << kUsage;
        return false;
      }
    } else if (argument.size() > 2 && argument.rfind("--", 0) == 0) {
      err << "unknown option " << EscapeForTerminal(argument) << "\n" << kUsage;
      return false;
    } else {
      parsed.drives.push_back(argument);
    }
  }
  if (parsed.drives.empty()) {
    err << kUsage;
    return false;
  }
  return true;
}

}  // namespace

int RunScanCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  ScanArguments parsed;
  if (!ParseArguments(arguments, parsed, err)) return EXIT_USAGE;

  DriveSession session;
  if (!session.Open(parsed.drives, parsed.drive, err)) return EXIT_USAGE;
  session.Scan(parsed.findLongNames);

  ScanReport report;
  report.drive = session.letter;
  report.fileSystem = session.document->CurrentFileSystem();
  report.messages = session.user.messages;
  report.entries = session.document->CurrentEntries();
  report.recordCount = session.document->CurrentRecordCount();
  if (parsed.json) {
    WriteScanJson(report, out);
  } else {
    for (const std::string& message : report.messages) err << message << "\n";
    WriteScanText(report, out);
  }
  const HANDLE device = session.document->device;
  if (parsed.stats && device != nullptr) {
    err << "bytes read: " << device->BytesRead() << ", read calls: " << device->ReadCalls() << "\n";
  }
  return report.messages.empty() ? EXIT_SCANNED : EXIT_OPEN_FAILED;
}
