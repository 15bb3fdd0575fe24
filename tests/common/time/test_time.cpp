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

TEST(WapTime, GmtText) {
  struct Case {
    int32_t t;
    const char* text;
  } cases[] = {
      {784975777, "Wed, 16 Nov 1994 08:49:37 GMT"},
      {784111777, "Sun,  6 Nov 1994 08:49:37 GMT"},  // the day keeps asctime's padding
      {0, "Thu,  1 Jan 1970 00:00:00 GMT"},
      {951782400, "Tue, 29 Feb 2000 00:00:00 GMT"},
      {1720000000, "Wed,  3 Jul 2024 09:46:40 GMT"},
      {INT32_MAX, "Tue, 19 Jan 2038 03:14:07 GMT"},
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
    int32_t t;
  } cases[] = {
      {{94, 10, 6, 8, 49, 37}, 784111777},
      {{94, 10, 16, 8, 49, 37}, 784975777},
      {{70, 0, 1, 0, 0, 0}, 0},
      {{100, 1, 29, 0, 0, 0}, 951782400},
      {{124, 6, 3, 9, 46, 40}, 1720000000},  // summer: no daylight shift
      {{112, 5, 1, 12, 0, 0}, 1338552000},   // Moscow was on +4 then, +3 in 1970
      {{138, 0, 19, 3, 14, 7}, INT32_MAX},
      {{94, 12, 1, 0, 0, 0}, 788918400},     // month 12: January of the next year
      {{94, 0, 31, 24, 0, 60}, 760060860},   // fields past their range carry over
  };
  for (const auto& c : cases) EXPECT_EQ(waptime_mkGMTTime(c.fields), c.t) << c.t;
}

TEST(WapTime, MkGmtTimeInvertsGmtime) {
  std::mt19937 rng(1994);
  std::uniform_int_distribution<int32_t> any(0, INT32_MAX);
  for (int i = 0; i < 20000; ++i) {
    const int32_t t = any(rng);
    const time_t value = t;
    struct tm utc {};
    ASSERT_TRUE(gmtime_r(&value, &utc));
    const uint16_t fields[6] = {static_cast<uint16_t>(utc.tm_year), static_cast<uint16_t>(utc.tm_mon),
                                static_cast<uint16_t>(utc.tm_mday), static_cast<uint16_t>(utc.tm_hour),
                                static_cast<uint16_t>(utc.tm_min),  static_cast<uint16_t>(utc.tm_sec)};
    ASSERT_EQ(waptime_mkGMTTime(fields), t) << "in " << zone();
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
  const int32_t t = 784111777;
  EXPECT_STREQ(waptime_getUTCTimeStr(&t), "Sun Nov  6 08:49:37 1994\n");
  EXPECT_STREQ(waptime_ascGmTime(&t), "Sun Nov  6 08:49:37 1994\n");
  const time_t value = t;
  struct tm local {};
  localtime_r(&value, &local);
  char want[32];
  std::strftime(want, sizeof want, "%a %b %e %H:%M:%S %Y\n", &local);
  EXPECT_STREQ(waptime_ascLocalTime(&t), want);
  struct tm copied {};
  waptime_pLocalTime(&t, &copied);
  EXPECT_EQ(copied.tm_hour, local.tm_hour);
  EXPECT_EQ(copied.tm_mday, local.tm_mday);
}

TEST(WapTime, Clocks) {
  int32_t t = 0;
  const int32_t now = waptime_getUnixTime(&t);
  EXPECT_EQ(t, now);
  EXPECT_GT(now, 1700000000);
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
