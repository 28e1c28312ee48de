// Local times to host times for the recovered files: the converter gives mktime's answers
// call for call - also in a zone's overlaps and gaps, where mktime's answer depends on the
// offset its call before found - and leaves to mktime only the times close to a change of
// the zone's offset.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/LocalTimeConverter.h"

namespace {

constexpr std::time_t kMinute = 60;
constexpr std::time_t kHour = 60 * kMinute;
constexpr std::time_t kDay = 24 * kHour;
constexpr int kFirstYear = 1980;  // the range of FAT dates
constexpr int kLastYear = 2107;

struct ZoneCase {
  const char* name;
  const char* tz;     // a zone file under /usr/share/zoneinfo, or a POSIX rule
  bool fromFile;
  bool changesOffset;  // within the range of FAT dates
};
void PrintTo(const ZoneCase& c, std::ostream* out) { *out << c.name; }

// TZ set for the test and given back afterwards, also when the test fails.
class ZoneEnvironment {
 public:
  explicit ZoneEnvironment(const char* tz) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ZoneEnvironment() {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ZoneEnvironment(const ZoneEnvironment&) = delete;
  ZoneEnvironment& operator=(const ZoneEnvironment&) = delete;

 private:
  std::optional<std::string> old_;
};

struct WallTime {
  int year, month, day, hour, minute, second;
};

std::string Text(const WallTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

// Wall-clock fields counted as seconds, as if the zone were UTC: steps over them reach
// the times that a gap skips and that an overlap shows twice.
WallTime WallFromCount(std::time_t count) {
  std::tm parts{};
  ::gmtime_r(&count, &parts);
  return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

std::time_t CountOfYearStart(int year) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mday = 1;
  return ::timegm(&parts);
}

long OffsetAt(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  return local.tm_gmtoff;
}

// Times all over the range of FAT dates, and close around every change of the zone's
// offset (before, in and after its gap or overlap), in a fixed shuffled order so that
// every kind of time follows every other.
std::vector<WallTime> TimesToConvert() {
  std::vector<WallTime> times;
  const std::time_t first = CountOfYearStart(kFirstYear);
  const std::time_t end = CountOfYearStart(kLastYear + 1);
  for (std::time_t count = first; count < end; count += 3 * kDay + 7 * kHour + 11 * kMinute + 22) {
    times.push_back(WallFromCount(count));
  }
  for (std::time_t day = first - kDay; day < end; day += kDay) {
    const long before = OffsetAt(day);
    if (OffsetAt(day + kDay) == before) continue;
    // The instant of the change, to the second.
    std::time_t low = day;
    std::time_t high = day + kDay;
    while (high - low > 1) {
      const std::time_t middle = low + (high - low) / 2;
      (OffsetAt(middle) == before ? low : high) = middle;
    }
    const long after = OffsetAt(high);
    const std::time_t from = high + std::min(before, after) - 2 * kHour;
    const std::time_t to = high + std::max(before, after) + 2 * kHour;
    for (std::time_t wall = from; wall <= to; wall += 15 * kMinute) times.push_back(WallFromCount(wall));
  }
  std::mt19937 order(20240517);
  std::shuffle(times.begin(), times.end(), order);
  return times;
}

std::optional<std::time_t> Mktime(const WallTime& t) {
  std::tm parts{};
  parts.tm_year = t.year - 1900;
  parts.tm_mon = t.month - 1;
  parts.tm_mday = t.day;
  parts.tm_hour = t.hour;
  parts.tm_min = t.minute;
  parts.tm_sec = t.second;
  parts.tm_isdst = -1;
  const std::time_t seconds = std::mktime(&parts);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return seconds;
}

// mktime keeps the offset of its last answer for the next call: both sides start from
// the same one.
void StartMktimeFromTheSameCall() { Mktime({2000, 1, 15, 12, 0, 0}); }

class LocalTimes : public testing::TestWithParam<ZoneCase> {};

TEST_P(LocalTimes, GiveMktimesAnswersCallForCall) {
  const ZoneCase& c = GetParam();
  if (c.fromFile) {
    ASSERT_TRUE(std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.tz))
        << c.tz << ": no zone file (scripts/setup.sh installs tzdata)";
  }
  ZoneEnvironment zone(c.tz);
  const std::vector<WallTime> times = TimesToConvert();

  StartMktimeFromTheSameCall();
  std::vector<std::optional<std::time_t>> expected;
  expected.reserve(times.size());
  for (const WallTime& t : times) expected.push_back(Mktime(t));

  StartMktimeFromTheSameCall();
  LocalTimeConverter converter;
  int wrong = 0;
  for (size_t i = 0; i < times.size() && wrong < 10; ++i) {
    const WallTime& t = times[i];
    const std::optional<std::time_t> got = converter.ToHostTime(t.year, t.month, t.day, t.hour, t.minute, t.second);
    if (got != expected[i]) ++wrong;
    EXPECT_EQ(got, expected[i]) << Text(t) << " (call " << i << ")";
  }

  if (c.changesOffset) {
    // Only the times close to a change, and the calls before them, went to mktime.
    EXPECT_GT(converter.MktimeCalls(), 0u);
    EXPECT_LT(converter.MktimeCalls(), times.size() / 2);
  } else {
    EXPECT_EQ(converter.MktimeCalls(), 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, LocalTimes,
    testing::Values(ZoneCase{"Utc", "UTC0", false, false},
                    ZoneCase{"Kolkata", "Asia/Kolkata", true, false},
                    ZoneCase{"Berlin", "Europe/Berlin", true, true},
                    ZoneCase{"NewYork", "America/New_York", true, true},
                    ZoneCase{"LordHoweHalfHour", "Australia/Lord_Howe", true, true},
                    ZoneCase{"DublinWinterTime", "Europe/Dublin", true, true},
                    ZoneCase{"ApiaSkippedDay", "Pacific/Apia", true, true},
                    ZoneCase{"SaoPauloMidnightChanges", "America/Sao_Paulo", true, true},
                    ZoneCase{"PosixRule", "EST5EDT,M3.2.0,M11.1.0", false, true}),
    [](const testing::TestParamInfo<ZoneCase>& info) { return std::string(info.param.name); });

}  // namespace
