#include "cli/RecoverArguments.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/TextEscape.h"

namespace {
// A bare argument names a drive when it is L=PATH or something on the host; anything
// else is the path of a record.
bool NamesADrive(const std::string& argument) {
  if (argument.size() > 2 && argument[1] == '=' && std::isalpha(static_cast<unsigned char>(argument[0]))) return true;
  struct stat status {};
  return ::stat(argument.c_str(), &status) == 0;
}
}  // namespace

bool DestinationFromArgument(const std::string& to, std::string& destination, std::ostream& err) {
  if (LooksLikeDrivePath(to)) {
    err << "--to takes a host path (absolute, or relative to the working directory), not a drive path such as "
        << EscapeForTerminal(to) << "\n";
    return false;
  }
  if (to.find('\\') != std::string::npos) {
    err << "--to: a destination path holding \"\\\" cannot be used\n";
    return false;
  }
  destination = to;
  if (destination.empty()) {
    err << "--to takes the destination directory\n";
    return false;
  }
  if (destination[0] != '/') {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) {
      err << "the working directory cannot be found for the relative --to path\n";
      return false;
    }
    destination = std::string(here) + (std::strcmp(here, "/") == 0 ? "" : "/") + destination;
    std::free(here);
  }
  return true;
}

bool SplitRecoverArguments(const RecoverOptions& options, RecoverOptions& parsed, std::vector<std::string>& drives,
                           std::ostream& err) {
  parsed = options;
  for (const std::string& argument : options.arguments) {
    if (NamesADrive(argument)) {
      drives.push_back(argument);
    } else {
      parsed.selection.paths.push_back(argument);
    }
  }
  if (drives.empty()) {
    err << "recover: name the image or device to recover from";
    if (!options.arguments.empty()) {
      err << " (" << EscapeForTerminal(options.arguments.back()) << " names nothing on the host)";
    }
    err << "\n";
    return false;
  }
  if (parsed.selection.Empty()) {
    err << "recover: choose the files with --all, --index, --path, --under, --match or record paths\n";
    return false;
  }
  return true;
}

std::string DestinationDrivePath(const std::string& hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return hostPath;
  std::string path = "Z:" + hostPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool LooksLikeDrivePath(const std::string& text) {
  return text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}
