#include "cli/ScanCommand.h"

#include <cctype>
#include <memory>

#include "cli/ScanReport.h"
#include "cli/TextEscape.h"
#include "platform/DriveTable.h"
#include "volume/DezUzerDoc.h"

namespace {
constexpr const char* kUsage =
    "usage: salvexa-vantro-cli scan [--json] [--drive L] [--no-long-names] [--stats] IMAGE|DEVICE|L=PATH...\n";

// The document's user while the CLI runs it: messages are collected, not shown.
class CollectingUser : public DocumentUser {
 public:
  void MessageBox(const std::string& text, MessageIcon) override { messages.push_back(text); }
  void TitleChanged(const std::string&) override {}
  void CloseApplication() override { closeRequested = true; }

  std::vector<std::string> messages;
  bool closeRequested = false;
};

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
      if (i + 1 >= arguments.size() || arguments[i + 1].size() != 1 ||
          !std::isalpha(static_cast<unsigned char>(arguments[i + 1][0]))) {
        err << "--drive takes one drive letter\n" << kUsage;
        return false;
      }
      parsed.drive = static_cast<char>(std::toupper(static_cast<unsigned char>(arguments[++i][0])));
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

std::string FileSystemName(const CDezUzerDoc& document) {
  if (document.fileSystemType == FILE_SYSTEM_FAT32) {
    const CFat32Volume* scanner = document.fat32Scanner.get();
    return scanner != nullptr && scanner->isFat32 != 0 ? "FAT32" : "";
  }
  const CFatVolume* scanner = document.fatScanner.get();
  if (scanner == nullptr || scanner->lockResult != 0 || scanner->bootReadFailed != 0 || scanner->fatFailed != 0) {
    return "";
  }
  return scanner->isFat12 != 0 ? "FAT12" : "FAT16";
}

int32_t RecordCount(const CDezUzerDoc& document) {
  if (document.fileSystemType == FILE_SYSTEM_FAT32 && document.fat32Scanner) return document.fat32Scanner->recordCount;
  if (document.fileSystemType == FILE_SYSTEM_FAT16 && document.fatScanner) return document.fatScanner->recordCount;
  return 0;
}
}  // namespace

int RunScanCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  ScanArguments parsed;
  if (!ParseArguments(arguments, parsed, err)) return EXIT_USAGE;

  DriveTableResult table = DriveTable::FromArguments(parsed.drives);
  for (const std::string& error : table.errors) err << EscapeForTerminal(error) << "\n";
  if (!table.errors.empty()) return EXIT_USAGE;
  const char letter = parsed.drive != 0 ? parsed.drive : table.table.FirstRawVolume();
  if (letter == 0) {
    err << "No image or device to scan was given.\n";
    return EXIT_USAGE;
  }
  InstallDriveTable(table.table);

  CollectingUser user;
  DocumentSetup setup;
  setup.user = &user;
  CDezUzerDoc document(setup);
  document.findLongNames = parsed.findLongNames ? 1 : 0;
  document.OnDriveCommand(ID_DRIVE_A + static_cast<uint32_t>(letter - 'A'));

  ScanReport report;
  report.drive = letter;
  report.fileSystem = FileSystemName(document);
  report.messages = user.messages;
  report.entries = document.CurrentEntries();
  report.recordCount = RecordCount(document);
  if (parsed.json) {
    WriteScanJson(report, out);
  } else {
    for (const std::string& message : report.messages) err << message << "\n";
    WriteScanText(report, out);
  }
  if (parsed.stats && document.device != nullptr) {
    err << "bytes read: " << document.device->BytesRead() << ", read calls: " << document.device->ReadCalls() << "\n";
  }
  return report.messages.empty() ? EXIT_SCANNED : EXIT_OPEN_FAILED;
}
