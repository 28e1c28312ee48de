#include "cli/RecoverOutputPlan.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "cli/OutputDirectory.h"
#include "platform/HostFiles.h"

namespace {
constexpr size_t kLongestFileName = 255;

std::string EntryName(const DeletedEntry& record) {
  return std::string(record.name, strnlen(record.name, sizeof record.name));
}

std::string Lowered(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The name in the other case, letter by letter ("a.TXT" for "A.txt").
std::string CaseFlipped(std::string name) {
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::islower(u) != 0 ? std::toupper(u) : std::tolower(u));
  }
  return name;
}

bool Exists(int directory, const std::string& name) {
  struct stat info {};
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}
}  // namespace

bool RecoverOutputPlan::UsableHere(const std::string& name) {
  return name.size() <= kLongestFileName && IsUsableFileName(name);
}

void RecoverOutputPlan::WalkTo(int32_t index) {
  for (int32_t i = walked_ + 1; i <= index; ++i) walk_.Visit(i, entries_[i]);
  walked_ = std::max(walked_, index);
}

void RecoverOutputPlan::Restart() {
  walk_ = RecordPathWalk{};
  walked_ = 0;
}

void RecoverOutputPlan::Plan(int32_t index) {
  WalkTo(index);
  // The files of one directory come one after another: their directories are worked out
  // once. Directory records keep their names for the whole run.
  const std::vector<int32_t>& chain = walk_.Chain();
  const size_t levels = flat_ || chain.empty() ? 0 : chain.size() - 1;
  if (levels != componentChain_.size() || !std::equal(componentChain_.begin(), componentChain_.end(), chain.begin())) {
    componentChain_.assign(chain.begin(), chain.begin() + static_cast<std::ptrdiff_t>(levels));
    components_.clear();
    relative_.clear();
    for (const int32_t directory : componentChain_) {
      const std::string name = EntryName(entries_[directory]);
      // A directory name that cannot be one here is replaced by one from its record.
      components_.push_back(UsableHere(name) ? name : "DIR_" + std::to_string(directory));
      relative_ += components_.back() + "/";
    }
  }
  originalName_ = EntryName(entries_[index]);
  const std::hash<std::string> hash;
  name_ = originalName_;
  numbered_ = 1;
  for (unsigned n = 2; written_.count(hash(relative_ + name_)) != 0; ++n) {
    name_ = OutputDirectory::NumberedName(originalName_, n);
    numbered_ = n;
  }
}

void RecoverOutputPlan::SkipTakenNumbers(int directory) {
  if (OwnName()) return;
  struct stat info {};
  for (unsigned n = numbered_ + 1; ::fstatat(directory, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0; ++n) {
    name_ = OutputDirectory::NumberedName(originalName_, n);
    numbered_ = n;
  }
}

bool RecoverOutputPlan::TakenByAnotherSpelling(int directory) const {
  if (folded_.count(std::hash<std::string>()(relative_ + Lowered(name_))) == 0) return false;
  const std::string flipped = CaseFlipped(name_);
  return flipped != name_ && Exists(directory, name_) && Exists(directory, flipped);
}

void RecoverOutputPlan::TakeNextNumber(int directory) {
  ++numbered_;
  name_ = OutputDirectory::NumberedName(originalName_, numbered_);
  SkipTakenNumbers(directory);
}

void RecoverOutputPlan::NoteWritten(const std::string& name) {
  written_.insert(std::hash<std::string>()(relative_ + name));
  folded_.insert(std::hash<std::string>()(relative_ + Lowered(name)));
}

std::string RecoverOutputPlan::HostPathUnder(const std::string& destination) const {
  std::string path = destination;
  for (const std::string& component : components_) path += (path == "/" ? "" : "/") + component;
  return path + (path == "/" ? "" : "/") + name_;
}
