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
// Levels up to this depth stay open for the files that follow; below it only the deepest
// does, so a crafted tree a thousand levels deep cannot run out of descriptors.
constexpr size_t kMaxHeldLevels = 32;
constexpr int kNotHeld = -1;
}  // namespace

OutputDirectory::~OutputDirectory() {
  CloseFrom(0);
  if (root_ >= 0) ::close(root_);
}

void OutputDirectory::CloseFrom(size_t depth) {
  while (levels_.size() > depth) {
    if (levels_.back() != kNotHeld) ::close(levels_.back());
    levels_.pop_back();
  }
  components_.resize(depth);
  pathLengths_.resize(depth);
  currentPath_.resize(depth == 0 ? rootPath_.size() : pathLengths_.back());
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

int OutputDirectory::OpenLevel(int at, const std::string& path, const std::string& component, std::string& error) {
  // A level that is there already is a directory to open; only where that fails do the
  // steps that make it, or say why not, come in, so the reasons are theirs.
  const int existing = ::openat(at, component.c_str(), kDirectoryOpenFlags);
  if (existing >= 0) return existing;
  if (::mkdirat(at, component.c_str(), kDirectoryMode) != 0 && errno != EEXIST) {
    error = "cannot make directory " + path + "/" + component + ": " + std::strerror(errno);
    return -1;
  }
  const int next = ::openat(at, component.c_str(), kDirectoryOpenFlags);
  const int openError = errno;
  if (next < 0) {
    struct stat info {};
    const bool link = ::fstatat(at, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
    error = path + "/" + component + " is not a directory of its own (" +
            (link || openError == ELOOP ? std::string("a symbolic link") : std::string(std::strerror(openError))) +
            ")";
  }
  return next;
}

bool OutputDirectory::Enter(const std::vector<std::string>& components, std::string& error) {
  if (components == components_) return true;
  // The levels both share stay open; the rest is opened below the last of them.
  size_t shared = 0;
  while (shared < components_.size() && shared < components.size() && components_[shared] == components[shared]) {
    ++shared;
  }
  // Only a level still open can be built on.
  while (shared > 0 && levels_[shared - 1] == kNotHeld) --shared;
  CloseFrom(shared);
  for (size_t depth = shared; depth < components.size(); ++depth) {
    const std::string& component = components[depth];
    const int next = OpenLevel(Descriptor(), currentPath_, component, error);
    if (next < 0) {
      // Back at the destination itself, which the next file may be handed.
      CloseFrom(0);
      ++generation_;
      return false;
    }
    if (levels_.size() > kMaxHeldLevels && levels_.back() != kNotHeld) {
      ::close(levels_.back());
      levels_.back() = kNotHeld;
    }
    levels_.push_back(next);
    components_.push_back(component);
    currentPath_ += (currentPath_ == "/" ? "" : "/") + component;
    pathLengths_.push_back(currentPath_.size());
  }
  ++generation_;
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
