#include "platform/LocalTimeConverter.h"

namespace {

// No zone changes its offset by a day or more: a time whose offset is the same a day
// before and a day after lies in no gap and no overlap.
constexpr std::time_t kDaySeconds = 24 * 60 * 60;
constexpr int kYearBase = 1900;

bool SameFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

bool OffsetAt(std::time_t when, long& offset) {
  std::tm local{};
  if (::localtime_r(&when, &local) == nullptr) return false;
  offset = local.tm_gmtoff;
  return true;
}

}  // namespace

LocalTimeConverter::LocalTimeConverter() { ::tzset(); }

std::optional<std::time_t> LocalTimeConverter::ToHostTime(int year, int month, int day, int hour, int minute,
                                                           int second) {
  std::tm wanted{};
  wanted.tm_year = year - kYearBase;
  wanted.tm_mon = month - 1;
  wanted.tm_mday = day;
  wanted.tm_hour = hour;
  wanted.tm_min = minute;
  wanted.tm_sec = second;
  wanted.tm_isdst = -1;

  // The fields read as UTC, moved by the offset found there, and checked: the same fields
  // come back, and the offset holds a day to either side. Fields out of their ranges
  // come back changed and are left to mktime.
  std::tm asUtcFields = wanted;
  const std::time_t asUtc = ::timegm(&asUtcFields);
  long guess = 0;
  if (asUtc != -1 && SameFields(asUtcFields, wanted) && OffsetAt(asUtc, guess)) {
    const std::time_t candidate = asUtc - guess;
    std::tm found{};
    long before = 0;
    long after = 0;
    if (candidate != -1 && ::localtime_r(&candidate, &found) != nullptr && SameFields(found, wanted) &&
        OffsetAt(candidate - kDaySeconds, before) && OffsetAt(candidate + kDaySeconds, after) &&
        before == found.tm_gmtoff && after == found.tm_gmtoff) {
      notPassedToMktime_ = wanted;
      return candidate;
    }
  }

  if (notPassedToMktime_) {
    std::tm previous = *notPassedToMktime_;
    ++mktimeCalls_;
    std::mktime(&previous);
    notPassedToMktime_.reset();
  }
  std::tm parts = wanted;
  ++mktimeCalls_;
  const std::time_t seconds = std::mktime(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return seconds;
}
