#include "cli/ScanCommand.h"

#include <cctype>
#include <memory>

#include "cli/ScanReport.h"
#include "cli/TextEscape.h"
#include "platform/DriveInfo.h"
#include "platform/DriveTable.h"
#include "platform/Vwin32Device.h"
#include "volume/FatVolume.h"

namespace {
constexpr const char* kUsage =
    "usage: salvexa-vantro-cli scan [--json] [--drive L] [--no-long-names] IMAGE|DEVICE|L=PATH...\n";

// The scanner's host while the CLI runs it: the long-name switch, no progress window.
class CliScanHost : public ScanHost {
 public:
  explicit CliScanHost(bool findLongNames) : findLongNames_(findLongNames) {}
  bool FindLongNames() const override { return findLongNames_; }
  std::unique_ptr<ScanProgress> CreateScanProgress() override { return nullptr; }
  std::string DestinationPath() const override { return {}; }

 private:
  bool findLongNames_;
};

struct ScanArguments {
  bool json = false;
  bool findLongNames = true;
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

// The messages a failed open of the FAT12/16 scanner gives, in the order they are shown.
std::vector<std::string> OpenMessages(const CFatVolume& scanner, char letter) {
  std::vector<std::string> messages;
  if (scanner.lockResult != 0) messages.emplace_back("Cannot access drive. Close other applications before you continue.");
  const char rootPath[4] = {letter, ':', '\\', '\0'};
  if (GetDriveTypeA(rootPath) == DRIVE_REMOVABLE) {
    if (scanner.bootReadFailed != 0) messages.emplace_back("No valid disk in drive.");
    if (scanner.fatFailed != 0) messages.emplace_back("The program cannot work with this disk.\n");
  } else {
    if (scanner.bootReadFailed != 0) messages.emplace_back("Cannot read bootsector.\nCannot work with this drive.");
    if (scanner.fatFailed != 0) {
      messages.emplace_back("The program cannot work with this drive:\nthe FAT could not be read.");
    }
  }
  return messages;
}

std::string FileSystemName(const CFatVolume& scanner) {
  if (scanner.isFat32 != 0) return "FAT32";
  if (scanner.lockResult != 0 || scanner.bootReadFailed != 0 || scanner.fatFailed != 0) return "";
  return scanner.isFat12 != 0 ? "FAT12" : "FAT16";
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

  HANDLE device = CreateFileA("\\\\.\\vwin32", 0, 0, nullptr, 0, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  CliScanHost host(parsed.findLongNames);
  auto scanner = std::make_unique<CFatVolume>(letter, SCAN_WITH_PROGRESS, device, &host);

  ScanReport report;
  report.drive = letter;
  report.fileSystem = FileSystemName(*scanner);
  report.messages = OpenMessages(*scanner, letter);
  report.entries = scanner->entries.get();
  report.recordCount = scanner->recordCount;
  if (parsed.json) {
    WriteScanJson(report, out);
  } else {
    for (const std::string& message : report.messages) err << message << "\n";
    WriteScanText(report, out);
  }
  scanner.reset();
  CloseHandle(device);
  return report.messages.empty() ? EXIT_SCANNED : EXIT_OPEN_FAILED;
}
