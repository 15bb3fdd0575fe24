// Time utilities. The zone comes from TZ (CTest runs this binary in several
// zones); every expectation here holds in any of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <string>

#include "wapstack/waptime.h"

namespace {

std::string zone() {
  const char* tz = std::getenv("TZ");
  return tz ? tz : "";
}

TEST(WapTime, ZoneDataIsInstalled) {
  // Without the zone files glibc silently falls back to UTC and the zone runs
  // would prove nothing (Debian package tzdata).
  tzset();
  if (zone() == "UTC" || zone().empty()) GTEST_SKIP();
  time_t summer = 1720000000;  // 2024-07-03
  struct tm local {};
  localtime_r(&summer, &local);
  EXPECT_NE(local.tm_gmtoff, 0) << "no zone data for " << zone();
}

// Around the end of a signed 32-bit count (2038), the year 2100 (not a leap
// year) and the last second of the unsigned one.
constexpr uint32_t kSigned32End = 2147483647u;  // 2038-01-19 03:14:07
constexpr uint32_t kYear2040 = 2208988800u;
constexpr uint32_t kMarch2100 = 4107542400u;    // 2100-03-01, the day after 28 February
constexpr uint32_t kUnsigned32End = 4294967295u;  // 2106-02-07 06:28:15

TEST(WapTime, GmtText) {
  struct Case {
    uint32_t t;
    const char* text;
  } cases[] = {
      {784975777, "Wed, 16 Nov 1994 08:49:37 GMT"},
      {784111777, "Sun,  6 Nov 1994 08:49:37 GMT"},  // the day keeps asctime's padding
      {0, "Thu,  1 Jan 1970 00:00:00 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1720000000, "Wed,  3 Jul 2024 09:46:40 GMT"},
      {kSigned32End, "Tue, 19 Jan 2038 03:14:07 GMT"},
      {kSigned32End + 1, "Tue, 19 Jan 2038 03:14:08 GMT"},
      {kYear2040, "Sun,  1 Jan 2040 00:00:00 GMT"},
      {kMarch2100 - 1, "Sun, 28 Feb 2100 23:59:59 GMT"},
      {kMarch2100, "Mon,  1 Mar 2100 00:00:00 GMT"},
      {kUnsigned32End, "Sun,  7 Feb 2106 06:28:15 GMT"},
  };
  for (const auto& c : cases) {
    std::string got = waptime_getGMTTimeStr(&c.t);
    EXPECT_EQ(got, c.text);
    EXPECT_EQ(got.size(), 29u);
  }
  EXPECT_STREQ(waptime_getGMTTimeStr(nullptr), "");
}

TEST(WapTime, MkGmtTime) {
  struct Case {
    uint16_t fields[6];  // years since 1900, month 0-11, day, hour, minute, second
    uint32_t t;
  } cases[] = {
      {{94, 10, 6, 8, 49, 37}, 784111777},
      {{94, 10, 16, 8, 49, 37}, 784975777},
      {{70, 0, 1, 0, 0, 0}, 0},
      {{100, 1, 29, 0, 0, 0}, 951782400},
      {{124, 6, 3, 9, 46, 40}, 1720000000},  // summer: no daylight shift
      {{112, 5, 1, 12, 0, 0}, 1338552000},   // Moscow was on +4 then, +3 in 1970
      {{138, 0, 19, 3, 14, 7}, kSigned32End},
      {{138, 0, 19, 3, 14, 8}, kSigned32End + 1},
      {{140, 0, 1, 0, 0, 0}, kYear2040},
      {{200, 1, 29, 0, 0, 0}, kMarch2100},  // 29 February 2100 carries over to 1 March
      {{206, 1, 7, 6, 28, 15}, kUnsigned32End},
      {{206, 1, 7, 6, 28, 16}, kUnsigned32End},  // past the range: its end, not 1970
      {{999, 0, 1, 0, 0, 0}, kUnsigned32End},
      {{69, 11, 31, 23, 59, 59}, 0},              // before 1970: its start
      {{94, 12, 1, 0, 0, 0}, 788918400},     // month 12: January of the next year
      {{94, 0, 31, 24, 0, 60}, 760060860},   // fields past their range carry over
  };
  for (const auto& c : cases) EXPECT_EQ(waptime_mkGMTTime(c.fields), c.t) << c.t;
}

// The C library's gmtime (time_t has 64 bits here, on 32-bit ARM too) as the
// oracle over the whole range: the six numbers back to seconds, and the
// asctime text of the library's own calendar.
TEST(WapTime, UtcCalendarAgreesWithGmtime) {
  ASSERT_GE(sizeof(time_t), 8u);
  std::mt19937 rng(1994);
  std::uniform_int_distribution<uint32_t> any(0, UINT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const uint32_t t = i == 0 ? kUnsigned32End : any(rng);
    const time_t value = t;
    struct tm utc {};
    ASSERT_TRUE(gmtime_r(&value, &utc));
    const uint16_t fields[6] = {static_cast<uint16_t>(utc.tm_year), static_cast<uint16_t>(utc.tm_mon),
                                static_cast<uint16_t>(utc.tm_mday), static_cast<uint16_t>(utc.tm_hour),
                                static_cast<uint16_t>(utc.tm_min),  static_cast<uint16_t>(utc.tm_sec)};
    ASSERT_EQ(waptime_mkGMTTime(fields), t) << "in " << zone();
    char want[26];
    ASSERT_STREQ(waptime_getUTCTimeStr(&t), asctime_r(&utc, want)) << t;
  }
}

TEST(WapTime, LocalGmtDiff) {
  struct Case {
    const char* zone;
    int32_t diff;
  } cases[] = {{"UTC", 0}, {"Asia/Shanghai", -28800}, {"America/New_York", 18000}, {"Europe/Moscow", -10800}};
  for (const auto& c : cases) {
    if (zone() == c.zone) {
      EXPECT_EQ(waptime_localGMTDiff(), c.diff);
    }
  }
}

TEST(WapTime, AsctimeForms) {
  const uint32_t t = 784111777;
  EXPECT_STREQ(waptime_getUTCTimeStr(&t), "Sun Nov  6 08:49:37 1994\n");
  EXPECT_STREQ(waptime_ascGmTime(&t), "Sun Nov  6 08:49:37 1994\n");
  const uint32_t late = kSigned32End + 1;
  EXPECT_STREQ(waptime_ascGmTime(&late), "Tue Jan 19 03:14:08 2038\n");
  EXPECT_EQ(waptime_getUTCTimeStr(nullptr), nullptr);
  // Local time from the zone's rules, before and after 2038 and in 2100.
  for (uint32_t when : {t, kSigned32End, kSigned32End + 1, kYear2040, kMarch2100}) {
    const time_t value = when;
    struct tm local {};
    ASSERT_TRUE(localtime_r(&value, &local));
    char want[32];
    std::strftime(want, sizeof want, "%a %b %e %H:%M:%S %Y\n", &local);
    EXPECT_STREQ(waptime_ascLocalTime(&when), want) << when << " in " << zone();
    struct tm copied {};
    waptime_pLocalTime(&when, &copied);
    EXPECT_EQ(copied.tm_year, local.tm_year) << when;
    EXPECT_EQ(copied.tm_hour, local.tm_hour) << when;
    EXPECT_EQ(copied.tm_mday, local.tm_mday) << when;
  }
}

TEST(WapTime, Clocks) {
  uint32_t t = 0;
  const uint32_t now = waptime_getUnixTime(&t);
  EXPECT_EQ(t, now);
  EXPECT_GT(now, 1700000000u);
  uint32_t back = 0;
  const uint32_t local = waptime_nowTimeFrom1970(&back);  // through local time and back
  EXPECT_EQ(back, local);
  EXPECT_LE(local - now, 2u);
  uint16_t f[6];
  waptime_getSysTime(f);
  EXPECT_GE(f[0], 2023);
  EXPECT_GE(f[1], 1);
  EXPECT_LE(f[1], 12);
  // The millisecond clock is compared as unsigned, so a wrap is harmless.
  const uint32_t a = waptime_getElapsedMs();
  waptime_sleep(20);
  const uint32_t b = waptime_getElapsedMs();
  EXPECT_GE(static_cast<uint32_t>(b - a), 15u);
  EXPECT_LT(static_cast<uint32_t>(b - a), 10000u);
}

}  // namespace
