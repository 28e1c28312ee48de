/*
 * Turns the packed date and time fields of a directory entry into calendar values, and those into
 * ISO text or a host timespec. ReadEntryTimes picks out the raw fields and Decode unpacks and
 * checks them, so a field that fails the check yields no time rather than a corrected one.
 */
#include "cli/EntryTimes.h"

#include <cstdio>

#include "format/DirectoryEntry.h"
#include "format/LittleEndian.h"

namespace {
constexpr int kEpochYear = 1980;
constexpr int kHundredthsPerSecond = 100;

bool DaysFit(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February 2024 allows 28 + 1 = 29 days. The month check above must come first, as it keeps this
  // index within the table.
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Date: bits 15-9 years since 1980, 8-5 month, 4-0 day. Time: 15-11 hours, 10-5 minutes,
// 4-0 two-second steps.
std::optional<EntryTime> Decode(uint16_t date, uint16_t time, int extraSeconds) {
  if (date == 0) return std::nullopt;
  EntryTime t;
  // 0x5A21 gives 45, 1 and 1: 2025-01-01. Seven bits of year reach 2107.
  t.year = kEpochYear + (date >> 9);
  t.month = (date >> 5) & 0x0F;
  t.day = date & 0x1F;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 0x3F;
  t.second = (time & 0x1F) * 2 + extraSeconds;
  // The bit fields can hold more than a clock shows: a seconds field of 30 gives 60, and the whole
  // time is then dropped.
  if (!DaysFit(t.year, t.month, t.day) || t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
  return t;
}
}  // namespace

std::string EntryTime::Iso8601() const {
  std::string text;
  AppendIso8601(text);
  return text;
}

std::string EntryTime::Iso8601Date() const {
  std::string text;
  AppendIso8601(text, true);
  return text;
}

void EntryTime::AppendIso8601(std::string& out, bool dateOnly) const {
  // Written digit by digit: the scan's JSON prints three of these per record.
  char text[] = "0000-00-00T00:00:00";
  const auto put = [&text](size_t at, int value, int digits) {
    // Fills from the last digit back, so short values keep leading zeros: 7 in two digits becomes
    // "07".
    for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
  };
  put(0, year, 4);
  put(5, month, 2);
  put(8, day, 2);
  put(11, hour, 2);
  put(14, minute, 2);
  put(17, second, 2);
  out.append(text, dateOnly ? 10 : sizeof text - 1);
}

std::optional<timespec> EntryTime::AsLocalTime() const {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;  // the zone's rule for that date decides
  const std::time_t seconds = std::mktime(&parts);
  // Decoded years start at 1980, so -1 can only mean failure here, not the second before 1970.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  timespec result{};
  result.tv_sec = seconds;
  return result;
}

EntryTimes ReadEntryTimes(std::span<const uint8_t> entry) {
  EntryTimes times;
  if (entry.size() < DIR_ENTRY_SIZE) return times;
  // Hundredths 0-199 add up to one more second to the two-second step.
  const int extra = le8(entry, DIR_CREATE_HUNDREDTHS) / kHundredthsPerSecond;
  const uint16_t createTime = le16(entry, DIR_CREATE_TIME);
  const uint16_t createDate = le16(entry, DIR_CREATE_DATE);
  // A byte of 150 adds 1 second; 200 to 255 would add 2, so such a byte is ignored and the time
  // kept without it.
  times.created = Decode(createDate, createTime, extra > 1 ? 0 : extra);
  times.modified = Decode(le16(entry, DIR_WRITE_DATE), le16(entry, DIR_WRITE_TIME), 0);
  times.accessed = Decode(le16(entry, DIR_ACCESS_DATE), 0, 0);
  return times;
}
