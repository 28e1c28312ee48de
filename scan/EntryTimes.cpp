#include "scan/EntryTimes.h"

#include <cstdio>

#include "format/DirectoryEntry.h"
#include "format/ExFatEntrySet.h"
#include "scan/DeletedEntry.h"
#include "format/LittleEndian.h"

namespace {
constexpr int kEpochYear = 1980;
constexpr int kHundredthsPerSecond = 100;
constexpr int kMinutesPerOffsetStep = 15;
constexpr uint8_t kOffsetStepsMask = 0x7F;
constexpr int kOffsetSignBit = 0x40;

bool DaysFit(int year, int month, int day) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

// Date: bits 15-9 years since 1980, 8-5 month, 4-0 day. Time: 15-11 hours, 10-5 minutes,
// 4-0 two-second steps.
std::optional<EntryTime> Decode(uint16_t date, uint16_t time, int extraSeconds) {
  if (date == 0) return std::nullopt;
  EntryTime t;
  t.year = kEpochYear + (date >> 9);
  t.month = (date >> 5) & 0x0F;
  t.day = date & 0x1F;
  t.hour = time >> 11;
  t.minute = (time >> 5) & 0x3F;
  t.second = (time & 0x1F) * 2 + extraSeconds;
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
  times.created = Decode(createDate, createTime, extra > 1 ? 0 : extra);
  times.modified = Decode(le16(entry, DIR_WRITE_DATE), le16(entry, DIR_WRITE_TIME), 0);
  times.accessed = Decode(le16(entry, DIR_ACCESS_DATE), 0, 0);
  return times;
}

namespace {
std::optional<int> UtcOffsetOf(uint8_t stored) {
  if ((stored & EXFAT_UTC_OFFSET_VALID) == 0) return std::nullopt;
  // Seven bits of signed 15-minute steps.
  int steps = stored & kOffsetStepsMask;
  if ((steps & kOffsetSignBit) != 0) steps -= 2 * kOffsetSignBit;
  return steps * kMinutesPerOffsetStep;
}

std::optional<EntryTime> DecodeExFat(std::span<const uint8_t> entry, size_t at, int tenMilliseconds,
                                     uint8_t offset) {
  const uint32_t stamp = le32(entry, at);
  const int extra = tenMilliseconds / kHundredthsPerSecond;
  std::optional<EntryTime> time = Decode(static_cast<uint16_t>(stamp >> 16), static_cast<uint16_t>(stamp & 0xFFFF),
                                         extra > 1 ? 0 : extra);
  if (time) time->utcOffsetMinutes = UtcOffsetOf(offset);
  return time;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}
}  // namespace

std::optional<std::time_t> EntryTime::UtcSeconds() const {
  if (!utcOffsetMinutes) return std::nullopt;
  const int64_t local = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return static_cast<std::time_t>(local - int64_t{*utcOffsetMinutes} * 60);
}

EntryTimes ReadExFatEntryTimes(std::span<const uint8_t> entry) {
  EntryTimes times;
  if (entry.size() < EXFAT_ENTRY_SIZE) return times;
  times.created = DecodeExFat(entry, EXFAT_FILE_CREATED, le8(entry, EXFAT_FILE_CREATED_10MS),
                              le8(entry, EXFAT_FILE_CREATED_UTC_OFFSET));
  times.modified = DecodeExFat(entry, EXFAT_FILE_MODIFIED, le8(entry, EXFAT_FILE_MODIFIED_10MS),
                               le8(entry, EXFAT_FILE_MODIFIED_UTC_OFFSET));
  times.accessed = DecodeExFat(entry, EXFAT_FILE_ACCESSED, 0, le8(entry, EXFAT_FILE_ACCESSED_UTC_OFFSET));
  return times;
}

std::string UtcOffsetText(int minutes) {
  char text[8];
  const int magnitude = minutes < 0 ? -minutes : minutes;
  std::snprintf(text, sizeof text, "%c%02d:%02d", minutes < 0 ? '-' : '+', magnitude / 60 % 100, magnitude % 60);
  return text;
}

EntryTimes ReadRecordTimes(const DeletedEntry& record) {
  if ((record.exFatFlags & RECORD_EXFAT) != 0) return ReadExFatEntryTimes(record.rawEntry);
  return ReadEntryTimes(record.rawEntry);
}
