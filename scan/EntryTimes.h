#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>

// A date and time as a directory entry stores it: local time of the machine that wrote
// it, no zone, two-second steps (creation adds hundredths).
struct EntryTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  // exFAT: the offset from UTC of the clock that wrote it, when the entry gives one.
  std::optional<int> utcOffsetMinutes;

  // "YYYY-MM-DDTHH:MM:SS", ISO 8601 without a zone because FAT keeps none.
  std::string Iso8601() const;
  // "YYYY-MM-DD": for the access date, which has no time.
  std::string Iso8601Date() const;
  // Appends Iso8601() or, with dateOnly, Iso8601Date().
  void AppendIso8601(std::string& out, bool dateOnly = false) const;
  // The instant it stands for, in seconds since 1970 UTC: only with a UTC offset.
  std::optional<std::time_t> UtcSeconds() const;
  // The time on the host's clock, taking the stored time as local time.
  std::optional<timespec> AsLocalTime() const;
};

// The entry's times; nullopt where the field is 0 or no valid date and time.
struct EntryTimes {
  std::optional<EntryTime> created;
  std::optional<EntryTime> modified;
  std::optional<EntryTime> accessed;  // a date only: the time is midnight
};

// Reads the three times of a 32-byte directory entry (an entry shorter than that has none).
EntryTimes ReadEntryTimes(std::span<const uint8_t> entry);
// Reads the three times of an exFAT file entry: 32-bit timestamps (FAT's date in the high
// half, its time in the low one), 10 ms parts and UTC offsets.
EntryTimes ReadExFatEntryTimes(std::span<const uint8_t> entry);
// "+01:00", "-05:30", "+00:00"; the JSON form of an offset.
std::string UtcOffsetText(int minutes);
// The times of a record, read as its volume stores them.
struct DeletedEntry;
EntryTimes ReadRecordTimes(const DeletedEntry& record);
