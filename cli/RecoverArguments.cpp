#include "cli/RecoverArguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "cli/DriveSession.h"
#include "platform/ScannedSources.h"
#include "platform/TextEscape.h"

namespace {
// The descriptors a run may hold at once beside the standard streams: the volume, the
// destination, a few of its levels, the report and one output file, with room to spare.
constexpr size_t kDescriptorsARunTakes = 12;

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
  struct stat info {};
  if (::lstat(WithoutTrailingSteps(destination).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    err << "--to: " << EscapeForTerminal(to)
        << " is a symbolic link; give the directory it leads to (a destination is never reached through a link)\n";
    return false;
  }
  return true;
}

std::string WithoutTrailingSteps(std::string path) {
  for (;;) {
    if (path.size() > 1 && path.back() == '/') {
      path.pop_back();
    } else if (path.size() > 2 && path.compare(path.size() - 2, 2, "/.") == 0) {
      path.resize(path.size() - 2);
    } else {
      break;
    }
  }
  return path.empty() ? "/" : path;
}

bool OutputsAvoidTheVolume(const RecoverOptions& options, const std::string& destination,
                           const std::vector<std::string>& drives, std::ostream& err) {
  // By identity: the image's file, the device's number. A path on a file system that the
  // volume itself backs (the image mounted, through a loop device or FUSE) is the
  // destination check's to refuse, as a path on the scanned drive.
  ScannedSources sources;
  for (const std::string& drive : drives) sources.Add(DriveArgumentPath(drive));
  if (!options.report.empty() && sources.Holds(options.report)) {
    err << "--report: " << EscapeForTerminal(options.report)
        << " is the image or device recovered from; it is only ever read\n";
    return false;
  }
  if (sources.Holds(destination)) {
    err << "--to: " << EscapeForTerminal(destination)
        << " is the image or device recovered from; it is only ever read\n";
    return false;
  }
  return true;
}

bool EnoughDescriptors(std::ostream& err) {
  std::vector<int> held;
  bool enough = true;
  while (held.size() < kDescriptorsARunTakes) {
    const int fd = ::open("/", O_PATH | O_CLOEXEC);
    if (fd < 0) {
      enough = errno != EMFILE && errno != ENFILE;
      break;
    }
    held.push_back(fd);
  }
  for (const int fd : held) ::close(fd);
  if (!enough) {
    err << "recover: too few file descriptors are left to this process (ulimit -n): a run takes "
        << kDescriptorsARunTakes << "\n";
  }
  return enough;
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
  // Without image arguments, --drive picks one of the machine's drives.
  if (drives.empty() && parsed.drive == 0) {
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
