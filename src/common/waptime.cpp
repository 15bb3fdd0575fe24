// Time utilities over the C library's clock and calendar functions. Only
// the reentrant calendar functions are used (localtime_r, asctime_r): the C
// library's shared results would mix the dates of threads. The static
// buffers below are those the exported functions return.
//
// Seconds are unsigned 32-bit, to 2106. UTC dates are computed here, so
// they hold wherever time_t is 32 bits; local dates need the C library's
// zone rules, through a 64-bit time_t (glibc on 32-bit targets is built
// with _TIME_BITS=64) or bionic's 64-bit calendar on a 32-bit handset.
#include "wapstack/waptime.h"

#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#if defined(__ANDROID__) && !defined(__LP64__)
#include <time64.h>
#endif

#include "common/time_text.h"

namespace {

char gGmtText[wapstack::kHttpDateSize];
char gAscText[26];  // asctime_r's fixed 24 characters, newline and NUL

constexpr int64_t kSecondsPerDay = 86400;

// Days from 1970-01-01 to the first of `month` (1-12) of `year`, proleptic
// Gregorian calendar.
int64_t daysFromCivil(int64_t year, int64_t month) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The UTC calendar record of t, as gmtime would give it (but for the day of
// the year, which asctime does not show).
struct tm utcCalendar(uint32_t t) {
  const int64_t days = t / kSecondsPerDay;
  const int64_t seconds = t % kSecondsPerDay;
  // Years counted from March 0000, so that the leap day ends the year.
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;  // 1-12
  const int64_t year = yoe + era * 400 + (month <= 2);
  struct tm out = {};
  out.tm_year = static_cast<int>(year - 1900);
  out.tm_mon = static_cast<int>(month - 1);
  out.tm_mday = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  out.tm_hour = static_cast<int>(seconds / 3600);
  out.tm_min = static_cast<int>(seconds / 60 % 60);
  out.tm_sec = static_cast<int>(seconds % 60);
  out.tm_wday = static_cast<int>((days + 4) % 7);  // 1970-01-01 was a Thursday
  return out;
}

// The local calendar record of t; false when the C library cannot convert
// it (a time_t of 32 bits without a 64-bit calendar beside it).
bool localCalendar(uint32_t t, struct tm* out) {
#if defined(__ANDROID__) && !defined(__LP64__)
  const time64_t value = t;
  return localtime64_r(&value, out) != nullptr;
#else
  if (sizeof(time_t) < sizeof(int64_t) && t > static_cast<uint32_t>(INT32_MAX)) return false;
  const auto value = static_cast<time_t>(t);
  return localtime_r(&value, out) != nullptr;
#endif
}

// time_t read as the unsigned 32-bit seconds: where time_t is 32 bits and
// has wrapped past 2038, the same bits.
uint32_t secondsOf(time_t value) { return static_cast<uint32_t>(value); }

}  // namespace

namespace wapstack {

char* formatHttpDate(uint32_t t, char (&out)[kHttpDateSize]) {
  char asc[26];
  const struct tm utc = utcCalendar(t);
  out[0] = '\0';
  if (!asctime_r(&utc, asc) || std::strlen(asc) < 24) return out;
  // "Www Mmm dd hh:mm:ss yyyy" -> "Www, dd Mmm yyyy hh:mm:ss GMT"
  std::memcpy(out, asc, 3);            // weekday
  out[3] = ',';
  out[4] = asc[7];                     // the space before the day
  std::memcpy(out + 5, asc + 8, 2);    // day, space padded
  std::memcpy(out + 7, asc + 3, 4);    // space and month
  std::memcpy(out + 11, asc + 19, 5);  // space and year
  std::memcpy(out + 16, asc + 10, 9);  // space and time
  std::memcpy(out + 25, " GMT", 5);
  return out;
}

}  // namespace wapstack

extern "C" {

WAPSTACK_API uint32_t waptime_getElapsedSecondsFrom1970(void) { return secondsOf(time(nullptr)); }

WAPSTACK_API uint32_t waptime_getUnixTime(uint32_t* t) {
  uint32_t now = waptime_getElapsedSecondsFrom1970();
  if (t) *t = now;
  return now;
}

WAPSTACK_API void waptime_getSysTime(uint16_t fields[6]) {
  struct tm local;
  if (!localCalendar(waptime_getElapsedSecondsFrom1970(), &local)) return;
  fields[0] = static_cast<uint16_t>(local.tm_year + 1900);
  fields[1] = static_cast<uint16_t>(local.tm_mon + 1);
  fields[2] = static_cast<uint16_t>(local.tm_mday);
  fields[3] = static_cast<uint16_t>(local.tm_hour);
  fields[4] = static_cast<uint16_t>(local.tm_min);
  fields[5] = static_cast<uint16_t>(local.tm_sec);
}

WAPSTACK_API void waptime_pLocalTime(const uint32_t* t, struct tm* out) {
  struct tm local;
  if (t && out && localCalendar(*t, &local)) *out = local;
}

WAPSTACK_API void waptime_sleep(uint32_t ms) {
  // 1000 x ms microseconds overflows a 32-bit useconds_t past 71 minutes:
  // longer sleeps go in several steps.
  constexpr uint64_t kStep = 1000000000;  // microseconds
  for (uint64_t us = uint64_t{ms} * 1000u; us > 0;) {
    const uint64_t step = us < kStep ? us : kStep;
    usleep(static_cast<useconds_t>(step));
    us -= step;
  }
}

WAPSTACK_API uint32_t waptime_getElapsedMs(void) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return static_cast<uint32_t>(static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u);
}

WAPSTACK_API const char* waptime_getUTCTimeStr(const uint32_t* t) {
  if (!t) return nullptr;
  const struct tm utc = utcCalendar(*t);
  return asctime_r(&utc, gAscText);
}

WAPSTACK_API const char* waptime_getGMTTimeStr(const uint32_t* t) {
  if (!t) {
    gGmtText[0] = '\0';
    return gGmtText;
  }
  return wapstack::formatHttpDate(*t, gGmtText);
}

WAPSTACK_API const char* waptime_ascGmTime(const uint32_t* t) { return waptime_getUTCTimeStr(t); }

WAPSTACK_API const char* waptime_ascLocalTime(const uint32_t* t) {
  struct tm local;
  if (!t || !localCalendar(*t, &local)) return nullptr;
  return asctime_r(&local, gAscText);
}

WAPSTACK_API uint32_t waptime_nowTimeFrom1970(uint32_t* t) {
  const uint32_t now = waptime_getElapsedSecondsFrom1970();
  struct tm local;
  uint32_t value = now;
  if (localCalendar(now, &local)) {
    const time_t back = mktime(&local);
    if (back != static_cast<time_t>(-1)) value = secondsOf(back);
  }
  if (t) *t = value;
  return value;
}

WAPSTACK_API int32_t waptime_localGMTDiff(void) {
  struct tm day = {};
  day.tm_year = 70;
  day.tm_mon = 0;
  day.tm_mday = 2;
  day.tm_isdst = 0;
  return static_cast<int32_t>(mktime(&day) - 86400);
}

// Calendar arithmetic rather than mktime less the 1970 zone difference: the
// two agree wherever the zone's standard offset is what it was in 1970, and
// this stays right where it changed since (Moscow 2011-2014, Caracas
// 2007-2016, ...) and past 2038 where time_t has 32 bits. Fields past their
// range carry over as mktime's would.
WAPSTACK_API uint32_t waptime_mkGMTTime(const uint16_t fields[6]) {
  const int64_t year = 1900 + int64_t{fields[0]} + fields[1] / 12;
  const int64_t days = daysFromCivil(year, fields[1] % 12 + 1) + fields[2] - 1;
  const int64_t seconds = days * kSecondsPerDay + int64_t{fields[3]} * 3600 + int64_t{fields[4]} * 60 + fields[5];
  if (seconds < 0) return 0;
  return seconds > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(seconds);
}

WAPSTACK_API size_t waptime_strFtime(char* buffer, size_t size, const char* format, const struct tm* tm) {
  return strftime(buffer, size, format, tm);
}

}
