#include "cli/RecoverFileOutcome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <utility>

#include "cli/EntryTimes.h"
#include "cli/Sha256File.h"
#include "recovery/RecoverResult.h"

namespace {
// What EntryTime::AsLocalTime gives, through the run's converter: mktime alone would read
// the zone again for every time of every file.
std::optional<timespec> HostTime(LocalTimeConverter& converter, const EntryTime& time) {
  // A time that says its UTC offset (exFAT) is one instant, whatever the host's zone.
  if (const std::optional<std::time_t> utc = time.UtcSeconds()) return timespec{*utc, 0};
  const std::optional<std::time_t> seconds =
      converter.ToHostTime(time.year, time.month, time.day, time.hour, time.minute, time.second);
  if (!seconds) return std::nullopt;
  timespec result{};
  result.tv_sec = *seconds;
  return result;
}

std::string Joined(const std::string& directory, const std::string& name) {
  return directory + (directory == "/" ? "" : "/") + name;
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

FileOutcome RecoverFileOutcome::AfterWrite(int32_t index, const DeletedEntry& record, const std::string& path,
                                           int code, const std::string& planned, const RecoverTarget& target,
                                           int directory, const std::string& directoryPath) {
  const RecoverResult split = SplitRecoverResult(code);
  const RecoverResultInfo& info = DescribeRecoverResult(split.base);
  FileOutcome outcome = Of(index, record, path, info.word, info.message);
  if (split.SubstituteName() && outcome.message.empty()) outcome.message = "written under a substitute name";
  if (split.base == RECOVER_NAME_EXISTS) outcome.message += ": " + Joined(directoryPath, planned);
  if (info.wroteFile && !target.written.empty()) {
    outcome.output = Joined(directoryPath, target.written);
    LookAtWritten(record, split.base == RECOVER_OK, target.written, directory, outcome);
  }
  return outcome;
}

void RecoverFileOutcome::LookAtWritten(const DeletedEntry& record, bool whole, const std::string& written,
                                       int directory, FileOutcome& outcome) {
  if (setTimes_) {
    const EntryTimes times = ReadRecordTimes(record);
    timespec both[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
    if (times.accessed) both[0] = HostTime(localTimes_, *times.accessed).value_or(both[0]);
    if (times.modified) both[1] = HostTime(localTimes_, *times.modified).value_or(both[1]);
    ::utimensat(directory, written.c_str(), both, AT_SYMLINK_NOFOLLOW);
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
