#include "cli/RecoverFileOutcome.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "scan/EntryTimes.h"
#include "recovery/RecoveredFileTimes.h"
#include "cli/OutputDirectory.h"
#include "cli/Sha256File.h"
#include "recovery/RecoverResult.h"

namespace {
constexpr const char* kPartialSuffix = ".partial";
constexpr unsigned kPartialNumbersTried = 1000;

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + (directory == "/" ? "" : "/") + name;
}

// Renames from to to in directory unless to exists: true when renamed.
bool RenameWithoutReplacing(int directory, const std::string& from, const std::string& to) {
  if (::renameat2(directory, from.c_str(), directory, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without RENAME_NOREPLACE (some FUSE drivers): the test and the rename
  // are two steps, and only a name that is free is taken.
  struct stat info {};
  if (::fstatat(directory, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  if (errno != ENOENT) return false;
  return ::renameat(directory, from.c_str(), directory, to.c_str()) == 0;
}

std::string CaseFlipped(std::string name) {
  for (char& c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::islower(u) != 0) {
      c = static_cast<char>(std::toupper(u));
    } else if (std::isupper(u) != 0) {
      c = static_cast<char>(std::tolower(u));
    }
  }
  return name;
}
}  // namespace

FileOutcome RecoverFileOutcome::Of(int32_t index, const DeletedEntry& record, const std::string& path,
                                   std::string result, std::string message) {
  FileOutcome outcome;
  outcome.index = index;
  outcome.path = path;
  outcome.size = record.fileSize;
  outcome.condition = record.condition == 0 ? "good" : "fair";
  outcome.result = std::move(result);
  outcome.message = std::move(message);
  return outcome;
}

std::string RecoverFileOutcome::PartialName(const std::string& name, unsigned n) {
  const std::string partial = name + kPartialSuffix;
  return n <= 1 ? partial : OutputDirectory::NumberedName(partial, n);
}

FileOutcome RecoverFileOutcome::AfterWrite(int32_t index, const DeletedEntry& record, const std::string& path,
                                           int code, const std::string& planned, const RecoverTarget& target,
                                           int directory, const std::string& directoryPath) {
  const RecoverResult split = SplitRecoverResult(code);
  const RecoverResultInfo& info = DescribeRecoverResult(split.base);
  FileOutcome outcome = Of(index, record, path, info.word, info.message);
  if (split.base == RECOVER_NAME_EXISTS) outcome.message += ": " + Joined(directoryPath, planned);
  if (!info.wroteFile || target.written.empty()) return outcome;

  std::string name = split.SubstituteName() ? StoredName(directory, target.written) : target.written;
  const bool whole = split.base == RECOVER_OK;
  if (split.base == RECOVER_INTERRUPTED) {
    if (::unlinkat(directory, name.c_str(), 0) == 0) {
      outcome.message += "; the partial file was removed";
      return outcome;
    }
    outcome.message += "; the partial file could not be removed";
  }
  if (!whole) {
    const std::string kept = KeepAsPartial(directory, name);
    if (kept.empty()) {
      outcome.message += "; it could not be given a partial name and keeps its own";
    } else {
      name = kept;
      outcome.message += "; what was written is kept as " + name;
    }
  } else if (split.SubstituteName()) {
    outcome.message = "written under a substitute name";
  }
  outcome.output = Joined(directoryPath, name);
  outcome.outputName = name;
  LookAtWritten(record, whole, name, directory, outcome);
  return outcome;
}

std::string RecoverFileOutcome::KeepAsPartial(int directory, const std::string& written) {
  for (unsigned n = 1; n <= kPartialNumbersTried; ++n) {
    const std::string candidate = PartialName(written, n);
    if (RenameWithoutReplacing(directory, written, candidate)) return candidate;
    if (errno != EEXIST) return "";
  }
  return "";
}

std::string RecoverFileOutcome::StoredName(int directory, const std::string& name) {
  // Only a directory that finds the name in the other case as well may have stored it
  // in another: elsewhere the name is what was created.
  struct stat info {};
  const std::string other = CaseFlipped(name);
  if (other == name || ::fstatat(directory, other.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return name;
  const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return name;
  DIR* listing = ::fdopendir(copy);
  if (listing == nullptr) {
    ::close(copy);
    return name;
  }
  std::string stored;
  while (const dirent* entry = ::readdir(listing)) {
    if (name == entry->d_name) {
      stored = name;
      break;
    }
    if (stored.empty() && ::strcasecmp(entry->d_name, name.c_str()) == 0) stored = entry->d_name;
  }
  ::closedir(listing);
  return stored.empty() ? name : stored;
}

void RecoverFileOutcome::LookAtWritten(const DeletedEntry& record, bool whole, const std::string& written,
                                       int directory, FileOutcome& outcome) {
  // Only a whole file gets the entry's times: a partial one is not what the entry held.
  if (setTimes_ && whole) {
    SetRecoveredFileTimes(directory, written, record, localTimes_);
  }
  if (hash_) {
    const int fd = ::openat(directory, written.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      outcome.sha256 = Sha256OfFile(fd, outcome.bytesWritten);
      ::close(fd);
    }
  } else if (!whole) {
    // A file that came back whole holds its size; the others are looked at.
    struct stat info {};
    if (::fstatat(directory, written.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
      outcome.bytesWritten = static_cast<uint64_t>(info.st_size);
    }
  } else {
    outcome.bytesWritten = record.fileSize;
  }
}
