#include "recovery/RecoveredFileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>

#include "scan/EntryTimes.h"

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
}  // namespace

bool SetRecoveredFileTimes(int directory, const std::string& name, const DeletedEntry& record,
                           LocalTimeConverter& converter) {
  const EntryTimes times = ReadRecordTimes(record);
  timespec both[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (times.accessed) both[0] = HostTime(converter, *times.accessed).value_or(both[0]);
  if (times.modified) both[1] = HostTime(converter, *times.modified).value_or(both[1]);
  return ::utimensat(directory, name.c_str(), both, AT_SYMLINK_NOFOLLOW) == 0;
}
