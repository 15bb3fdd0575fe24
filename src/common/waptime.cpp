// Time utilities over the C library's clock and calendar functions. Only
// the reentrant calendar functions are used (gmtime_r, localtime_r,
// asctime_r): the C library's shared results would mix the dates of
// threads. The static buffers below are those the exported functions return.
#include "wapstack/waptime.h"

#include <cstring>
#include <sys/time.h>
#include <unistd.h>

#include "common/time_text.h"

namespace {

char gGmtText[wapstack::kHttpDateSize];
char gAscText[26];  // asctime_r's fixed 24 characters, newline and NUL

bool toTimeT(const int32_t* t, time_t* out) {
  if (!t) return false;
  *out = static_cast<time_t>(*t);
  return true;
}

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

// asctime's fixed 24-character layout plus a newline, into out (26 bytes).
const char* ascOf(const struct tm* tm, char* out) { return tm ? asctime_r(tm, out) : nullptr; }

const char* ascUtc(time_t value, char* out) {
  struct tm utc;
  return ascOf(gmtime_r(&value, &utc), out);
}

}  // namespace

namespace wapstack {

char* formatHttpDate(int32_t t, char (&out)[kHttpDateSize]) {
  char ascBuf[26];
  const char* asc = ascUtc(static_cast<time_t>(t), ascBuf);
  out[0] = '\0';
  if (!asc || std::strlen(asc) < 24) return out;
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

WAPSTACK_API int32_t waptime_getElapsedSecondsFrom1970(void) { return static_cast<int32_t>(time(nullptr)); }

WAPSTACK_API int32_t waptime_getUnixTime(int32_t* t) {
  int32_t now = waptime_getElapsedSecondsFrom1970();
  if (t) *t = now;
  return now;
}

WAPSTACK_API void waptime_getSysTime(uint16_t fields[6]) {
  time_t now = time(nullptr);
  struct tm local;
  const struct tm* tm = localtime_r(&now, &local);
  if (!tm) return;
  fields[0] = static_cast<uint16_t>(tm->tm_year + 1900);
  fields[1] = static_cast<uint16_t>(tm->tm_mon + 1);
  fields[2] = static_cast<uint16_t>(tm->tm_mday);
  fields[3] = static_cast<uint16_t>(tm->tm_hour);
  fields[4] = static_cast<uint16_t>(tm->tm_min);
  fields[5] = static_cast<uint16_t>(tm->tm_sec);
}

WAPSTACK_API void waptime_pLocalTime(const int32_t* t, struct tm* out) {
  time_t value;
  if (!out || !toTimeT(t, &value)) return;
  struct tm local;
  if (localtime_r(&value, &local)) *out = local;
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

WAPSTACK_API const char* waptime_getUTCTimeStr(const int32_t* t) {
  time_t value;
  if (!toTimeT(t, &value)) return nullptr;
  return ascUtc(value, gAscText);
}

WAPSTACK_API const char* waptime_getGMTTimeStr(const int32_t* t) {
  if (!t) {
    gGmtText[0] = '\0';
    return gGmtText;
  }
  return wapstack::formatHttpDate(*t, gGmtText);
}

WAPSTACK_API const char* waptime_ascGmTime(const int32_t* t) { return waptime_getUTCTimeStr(t); }

WAPSTACK_API const char* waptime_ascLocalTime(const int32_t* t) {
  time_t value;
  if (!toTimeT(t, &value)) return nullptr;
  struct tm local;
  return ascOf(localtime_r(&value, &local), gAscText);
}

WAPSTACK_API int32_t waptime_nowTimeFrom1970(int32_t* t) {
  time_t now = time(nullptr);
  struct tm local;
  struct tm* tm = localtime_r(&now, &local);
  int32_t value = tm ? static_cast<int32_t>(mktime(tm)) : static_cast<int32_t>(now);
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
// 2007-2016, ...). Fields past their range carry over as mktime's would.
WAPSTACK_API int32_t waptime_mkGMTTime(const uint16_t fields[6]) {
  const int64_t year = 1900 + int64_t{fields[0]} + fields[1] / 12;
  const int64_t days = daysFromCivil(year, fields[1] % 12 + 1) + fields[2] - 1;
  const int64_t seconds = days * 86400 + int64_t{fields[3]} * 3600 + int64_t{fields[4]} * 60 + fields[5];
  return static_cast<int32_t>(seconds);
}

WAPSTACK_API size_t waptime_strFtime(char* buffer, size_t size, const char* format, const struct tm* tm) {
  return strftime(buffer, size, format, tm);
}

}
