// Time texts for code inside the library. The exported waptime_ functions
// return static buffers; these write into the caller's, so client instances
// on separate threads never share one.
#pragma once

#include <cstdint>

namespace wapstack {

// Room for an HTTP date ("Wed, 16 Nov 1994 08:49:37 GMT") and its NUL.
inline constexpr int kHttpDateSize = 30;

// Writes t (seconds since 1970, to 2106) as an HTTP date in GMT, as
// waptime_getGMTTimeStr does, into out and returns out. Reentrant.
char* formatHttpDate(uint32_t t, char (&out)[kHttpDateSize]);

}  // namespace wapstack
