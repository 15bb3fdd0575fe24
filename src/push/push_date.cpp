// Push dates: the packed-BCD OPAQUE form of SI created and si-expires
// (year, month, day, hour, minute, second; trailing zero bytes left out).
#include "wapstack/push.h"
#include "wapstack/waptime.h"

namespace {

// Two BCD digits; nibbles above 9 are not rejected here, the range checks
// catch what matters.
uint32_t bcd(uint8_t byte) { return (byte >> 4) * 10u + (byte & 0x0Fu); }

bool isLeap(uint32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Days from 1970-01-01 to a valid date of the proleptic Gregorian calendar
// (years counted from March, so that the leap day ends the year); the year
// is at least 1970, so unsigned arithmetic serves.
uint64_t daysFromEpoch(uint64_t y, uint64_t m, uint64_t d) {
  y -= m <= 2;
  const uint64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  return y * 365 + y / 4 - y / 100 + y / 400 + doy - 719468;
}

// The fields present in n bytes; the others stay zero.
void decodeFields(const uint8_t* p, int32_t n, PushDateTime& out) {
  if (n >= 2) out.year = bcd(p[0]) * 100 + bcd(p[1]);
  else if (n >= 1) out.year = bcd(p[0]);
  if (n >= 3) out.month = bcd(p[2]);
  if (n >= 4) out.day = bcd(p[3]);
  if (n >= 5) out.hour = bcd(p[4]);
  if (n >= 6) out.minute = bcd(p[5]);
  if (n >= 7) out.second = bcd(p[6]);
}

bool validDate(const PushDateTime& d) {
  static const uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (d.year < 1970 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
  uint32_t days = kDays[d.month - 1] + ((d.month == 2 && isLeap(d.year)) ? 1 : 0);
  if (d.day > days) return false;
  return d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

}  // namespace

extern "C" {

WAPSTACK_API void SVC_pushcommon_decodeTime(const uint8_t** position, int32_t n, PushDateTime* out) {
  if (!position || !*position) return;
  if (n < 0) n = 0;
  const uint8_t* p = *position;
  if (out) {
    *out = PushDateTime{};
    decodeFields(p, n, *out);
  }
  *position = p + n;
}

WAPSTACK_API int32_t pushcommon_checkDateTime(const PushDateTime* d) {
  return d && validDate(*d);
}

WAPSTACK_API uint32_t SVC_pushcommon_getOpaqueDateTime(const uint8_t** position, int32_t n) {
  PushDateTime d{};
  if (position && *position) {
    if (n < 0) n = 0;
    decodeFields(*position, n, d);
    *position += n;
  }
  if (!validDate(d)) return waptime_nowTimeFrom1970(nullptr) + 86400u;  // one day from now
  // The UTC seconds are computed here rather than through the C library's
  // local-time calendar: the result does not depend on the time zone's
  // history, costs no time-zone lookup, and holds for every date to 2106
  // where a 32-bit time_t calendar ends in 2038.
  const uint64_t t = daysFromEpoch(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
  return t > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(t);
}

}  // extern "C"
