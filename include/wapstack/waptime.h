/* Time utilities over the system clock and calendar.
 *
 * Seconds are seconds since 1970-01-01 00:00:00 UTC in unsigned 32-bit
 * numbers, valid from 1970 to 2106-02-07 06:28:15 (a signed count would end
 * in January 2038), on every platform: also where time_t has 32 bits (a
 * 32-bit Android handset). The six-number dates differ between the two
 * functions that take them: waptime_getSysTime writes (year, month 1-12,
 * day, hour, minute, second) in local time; waptime_mkGMTTime reads (years
 * since 1900, month 0-11, day, hour, minute, second) in UTC.
 *
 * The text results live in static buffers of the library: use them before
 * the next call and do not call these from two threads at once. (The library
 * itself formats dates into buffers of its own callers, with the reentrant
 * calendar functions, so client instances never share these.) */
#ifndef WAPSTACK_WAPTIME_H
#define WAPSTACK_WAPTIME_H

#include <stddef.h>
#include <stdint.h>
#include <time.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

WAPSTACK_API uint32_t waptime_getElapsedSecondsFrom1970(void);
WAPSTACK_API uint32_t waptime_getUnixTime(uint32_t* t);
WAPSTACK_API void waptime_getSysTime(uint16_t fields[6]);
/* Copies the local calendar record of *t into *out; nothing on failure. */
WAPSTACK_API void waptime_pLocalTime(const uint32_t* t, struct tm* out);
WAPSTACK_API void waptime_sleep(uint32_t ms);
/* Wall clock in milliseconds, wrapping at 2^32: compare as unsigned. */
WAPSTACK_API uint32_t waptime_getElapsedMs(void);
/* asctime of *t in UTC, or null for a null t. */
WAPSTACK_API const char* waptime_getUTCTimeStr(const uint32_t* t);
/* HTTP date such as "Wed, 16 Nov 1994 08:49:37 GMT" (a single-digit day keeps
 * its space padding); "" for a null t. Static buffer. */
WAPSTACK_API const char* waptime_getGMTTimeStr(const uint32_t* t);
WAPSTACK_API const char* waptime_ascGmTime(const uint32_t* t);
/* asctime of *t in local time, or null when it cannot be converted. */
WAPSTACK_API const char* waptime_ascLocalTime(const uint32_t* t);
WAPSTACK_API uint32_t waptime_nowTimeFrom1970(uint32_t* t);
/* -(local - UTC) of the zone's standard time, in seconds (signed). */
WAPSTACK_API int32_t waptime_localGMTDiff(void);
/* Seconds of a UTC date given as six numbers (see above); a date before
 * 1970 gives 0 and one after 2106-02-07 06:28:15 gives 4294967295, the ends
 * of the range, rather than a number that wrapped round. */
WAPSTACK_API uint32_t waptime_mkGMTTime(const uint16_t fields[6]);
WAPSTACK_API size_t waptime_strFtime(char* buffer, size_t size, const char* format, const struct tm* tm);

WAPSTACK_END_DECLS

#endif
