#include "cli/RecoverCliCommand.h"

#include <sys/stat.h>

#include <cctype>
#include <charconv>

#include "cli/DriveSession.h"
#include "platform/TextEscape.h"
#include "recovery/DestinationCheck.h"
#include "recovery/RecoverCommand.h"
#include "scan/RecordPaths.h"

namespace {
constexpr const char* kUsage =
    "usage: salvexa-vantro-cli recover [--drive L] --to DEST [--all | --index N ... | --path P ... | P ...] "
    "IMAGE|DEVICE|L=PATH...\n";

struct RecoverArguments {
  char drive = 0;
  std::string destination;
  bool all = false;
  std::vector<int32_t> indices;
  std::vector<std::string> recordPaths;
  std::vector<std::string> drives;
};

// A bare argument names a drive when it is L=PATH or something on the host; anything
// else is the path of a record.
bool NamesADrive(const std::string& argument) {
  if (argument.size() > 2 && argument[1] == '=' && std::isalpha(static_cast<unsigned char>(argument[0]))) return true;
  struct stat status {};
  return ::stat(argument.c_str(), &status) == 0;
}

bool ParseIndex(const std::string& text, int32_t& index) {
  const char* end = text.data() + text.size();
  const auto [rest, error] = std::from_chars(text.data(), end, index);
  return error == std::errc() && rest == end && index >= 0;
}

bool ParseArguments(const std::vector<std::string>& arguments, RecoverArguments& parsed, std::ostream& err) {
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    if (argument == "--drive") {
      if (!ParseDriveOption(arguments, i, parsed.drive, err)) return false;
    } else if (argument == "--to" && hasValue) {
      parsed.destination = arguments[++i];
    } else if (argument == "--all") {
      parsed.all = true;
    } else if (argument == "--index" && hasValue) {
      int32_t index = 0;
      if (!ParseIndex(arguments[++i], index)) {
        err << "--index takes a record index\n";
        return false;
      }
      parsed.indices.push_back(index);
    } else if (argument == "--path" && hasValue) {
      parsed.recordPaths.push_back(arguments[++i]);
    } else if (argument.rfind("--", 0) == 0) {
      err << "unknown or incomplete option " << EscapeForTerminal(argument) << "\n";
      return false;
    } else if (NamesADrive(argument)) {
      parsed.drives.push_back(argument);
    } else {
      parsed.recordPaths.push_back(argument);
    }
  }
  if (parsed.destination.empty() || parsed.drives.empty()) return false;
  const int ways = (parsed.all ? 1 : 0) + (parsed.indices.empty() ? 0 : 1) + (parsed.recordPaths.empty() ? 0 : 1);
  if (ways != 1) {
    err << "choose the files with exactly one of --all, --index or record paths\n";
    return false;
  }
  return true;
}

// The record indices the arguments select, in list order; false when a path or index
// names no record.
bool Selection(const CDeletedEntryArray& entries, const RecoverArguments& parsed, std::vector<int32_t>& selection,
               std::ostream& err) {
  if (parsed.all) {
    for (int32_t i = 0; i < entries.GetSize(); ++i) {
      if (entries[i].kind == ENTRY_DELETED_FILE) selection.push_back(i);
    }
    return true;
  }
  for (const int32_t index : parsed.indices) {
    if (index >= entries.GetSize() || entries[index].depth <= 0) {
      err << "no record with index " << index << "\n";
      return false;
    }
    selection.push_back(index);
  }
  const std::vector<std::string> paths = RecordPaths(entries);
  for (const std::string& wanted : parsed.recordPaths) {
    int32_t found = -1;
    for (int32_t i = 0; i < entries.GetSize() && found < 0; ++i) {
      if (paths[static_cast<size_t>(i)] == wanted && entries[i].kind < ENTRY_FAILED) found = i;
    }
    if (found < 0) {
      err << "no record at " << EscapeForTerminal(wanted) << "\n";
      return false;
    }
    selection.push_back(found);
  }
  return true;
}

// A message on one line: its line feeds become spaces, control characters are escaped.
std::string OneLine(std::string message) {
  for (char& c : message) {
    if (c == '\n') c = ' ';
  }
  return EscapeControlCharacters(message);
}
}  // namespace

std::string DestinationDrivePath(const std::string& destination) {
  if (destination.empty() || destination[0] != '/') return destination;
  std::string path = "Z:" + destination;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

int RunRecoverCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  RecoverArguments parsed;
  if (!ParseArguments(arguments, parsed, err)) {
    err << kUsage;
    return EXIT_USAGE;
  }
  DriveSession session;
  if (!session.Open(parsed.drives, parsed.drive, err)) return EXIT_USAGE;
  session.Scan(true);
  for (const std::string& message : session.user.messages) err << OneLine(message) << "\n";
  const CDeletedEntryArray* entries = session.document->CurrentEntries();
  if (!session.user.messages.empty() || entries == nullptr) return EXIT_USAGE;

  std::vector<int32_t> selection;
  if (!Selection(*entries, parsed, selection, err)) return EXIT_USAGE;

  bool accepted = true;
  const RecoverRun run = RecoverSelected(*session.document, selection, [&] {
    if (!AcceptDestination(*session.document, DestinationDrivePath(parsed.destination))) {
      accepted = false;
      session.document->destinationCancelled = 1;
    }
  });
  for (const std::string& message : session.user.messages) out << OneLine(message) << "\n";
  if (!accepted) return EXIT_USAGE;
  return run.ran && run.notRecovered == 0 && run.recovered > 0 ? EXIT_ALL_RECOVERED : EXIT_SOME_NOT_RECOVERED;
}
