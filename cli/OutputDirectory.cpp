#include "cli/OutputDirectory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
constexpr mode_t kDirectoryMode = 0777;  // narrowed by the umask, as mkdir(1) does
constexpr int kDirectoryOpenFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
}  // namespace

OutputDirectory::~OutputDirectory() {
  CloseCurrent();
  if (root_ >= 0) ::close(root_);
}

void OutputDirectory::CloseCurrent() {
  if (current_ >= 0) ::close(current_);
  current_ = -1;
  components_.clear();
  currentPath_ = rootPath_;
}

bool OutputDirectory::Open(const std::string& hostPath, std::string& error) {
  root_ = ::open(hostPath.c_str(), kDirectoryOpenFlags);
  if (root_ < 0) {
    error = std::strerror(errno);
    return false;
  }
  rootPath_ = hostPath;
  while (rootPath_.size() > 1 && rootPath_.back() == '/') rootPath_.pop_back();
  currentPath_ = rootPath_;
  return true;
}

bool OutputDirectory::Enter(const std::vector<std::string>& components, std::string& error) {
  if (components == components_ && (current_ >= 0 || components.empty())) return true;
  CloseCurrent();
  int at = root_;
  std::string path = rootPath_;
  for (const std::string& component : components) {
    if (::mkdirat(at, component.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
      error = "cannot make directory " + path + "/" + component + ": " + std::strerror(errno);
      if (at != root_) ::close(at);
      return false;
    }
    const int next = ::openat(at, component.c_str(), kDirectoryOpenFlags);
    const int openError = errno;
    if (next < 0) {
      struct stat info {};
      const bool link = ::fstatat(at, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
      error = path + "/" + component + " is not a directory of its own (" +
              (link || openError == ELOOP ? std::string("a symbolic link") : std::string(std::strerror(openError))) +
              ")";
      if (at != root_) ::close(at);
      return false;
    }
    if (at != root_) ::close(at);
    at = next;
    path += (path == "/" ? "" : "/") + component;
  }
  current_ = components.empty() ? -1 : at;
  ++generation_;
  components_ = components;
  currentPath_ = path;
  return true;
}

std::vector<std::string> OutputDirectory::Names() const {
  std::vector<std::string> names;
  const int copy = ::openat(Descriptor(), ".", kDirectoryOpenFlags);
  if (copy < 0) return names;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return names;
  }
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(listing);
  return names;
}

std::string OutputDirectory::NumberedName(const std::string& name, unsigned n) {
  const size_t dot = name.rfind('.');
  const std::string number = " (" + std::to_string(n) + ")";
  // A leading dot starts a hidden name, not an extension.
  if (dot == std::string::npos || dot == 0) return name + number;
  return name.substr(0, dot) + number + name.substr(dot);
}
