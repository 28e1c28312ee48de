#pragma once

#include <cstdint>
#include <ctime>
#include <optional>

// Local dates and times to host times, many in a row, with the answers mktime (tm_isdst
// -1) gives when called on each in turn. mktime looks at the zone again on every call -
// with TZ unset that is a stat of /etc/localtime, twice - which costs more than writing a
// small recovered file. Here the zone is read once, when the converter is made: a time
// the zone maps to exactly one instant is found through localtime_r, which reads no zone
// data again. The others, close to a change of the zone's offset, go to mktime, whose
// answer for them depends on the offset its previous call found; so the call it would
// have had before is made first.
class LocalTimeConverter {
 public:
  LocalTimeConverter();

  // Seconds since the epoch of that local time; nullopt where mktime gives -1.
  std::optional<std::time_t> ToHostTime(int year, int month, int day, int hour, int minute, int second);

  // mktime calls made, for tests.
  uint64_t MktimeCalls() const { return mktimeCalls_; }

 private:
  // The last time found without mktime since mktime's last call.
  std::optional<std::tm> notPassedToMktime_;
  uint64_t mktimeCalls_ = 0;
};
