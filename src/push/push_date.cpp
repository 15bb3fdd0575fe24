// Push dates: the packed-BCD OPAQUE form of SI created and si-expires
// (year, month, day, hour, minute, second; trailing zero bytes left out).
#include <cstring>

#include "wapstack/push.h"
#include "wapstack/waptime.h"

namespace {

// Two BCD digits; nibbles above 9 are not rejected here, the range checks
// catch what matters.
uint32_t bcd(uint8_t byte) { return (byte >> 4) * 10u + (byte & 0x0Fu); }

bool isLeap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to a valid date of the proleptic Gregorian calendar.
int64_t daysFromEpoch(int64_t y, uint32_t m, uint32_t d) {
  y -= m <= 2;
  const int64_t era = y / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

extern "C" {

WAPSTACK_API void SVC_pushcommon_decodeTime(const uint8_t** position, int32_t n, PushDateTime* out) {
  if (!position || !*position) return;
  if (n < 0) n = 0;
  const uint8_t* p = *position;
  if (out) {
    std::memset(out, 0, sizeof *out);
    if (n >= 1) out->year = bcd(p[0]);
    if (n >= 2) out->year = bcd(p[0]) * 100 + bcd(p[1]);
    uint32_t* rest[5] = {&out->month, &out->day, &out->hour, &out->minute, &out->second};
    for (int32_t i = 2; i < 7 && i < n; ++i) *rest[i - 2] = bcd(p[i]);
  }
  *position = p + n;
}

WAPSTACK_API int32_t pushcommon_checkDateTime(const PushDateTime* d) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (!d) return 0;
  if (d->year < 1970 || d->year > 9999 || d->month < 1 || d->month > 12 || d->day < 1) return 0;
  uint32_t days = kDays[d->month - 1] + ((d->month == 2 && isLeap(d->year)) ? 1 : 0);
  if (d->day > days) return 0;
  return d->hour <= 23 && d->minute <= 59 && d->second <= 59;
}

WAPSTACK_API int32_t SVC_pushcommon_getOpaqueDateTime(const uint8_t** position, int32_t n) {
  PushDateTime d{};
  SVC_pushcommon_decodeTime(position, n, &d);
  if (!pushcommon_checkDateTime(&d))  // one day from now, wrapping (not overflowing) past 2038
    return static_cast<int32_t>(static_cast<uint32_t>(waptime_nowTimeFrom1970(nullptr)) + 86400u);
  // The UTC seconds are computed here rather than through the C library's
  // local-time calendar: the result does not depend on the time zone's
  // history, costs no time-zone lookup, and a date after January 2038 keeps
  // its low 32 bits, which read unsigned (as the Java side does) stay right
  // until 2106, where a 32-bit time_t calendar fails.
  const int64_t t = daysFromEpoch(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
  return static_cast<int32_t>(static_cast<uint32_t>(t));
}

}  // extern "C"
