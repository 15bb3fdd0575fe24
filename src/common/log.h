// Internal diagnostics: every line the library prints goes through wap_logf
// or wap_logf_error, which differ only in the level at which the line is
// written (SVC_common_setLogLevel).
#pragma once

#include "wapstack/log.h"

#if defined(__GNUC__)
#define WAPSTACK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define WAPSTACK_PRINTF(f, a)
#endif

// The Android log is the default sink on a handset and in a platform build
// (inside an Android source tree, or on the host against Debian's builds of
// liblog and libnativehelper).
#if defined(__ANDROID__) || defined(WAPSTACK_ANDROID_PLATFORM)
#define WAPSTACK_LIBLOG 1
#else
#define WAPSTACK_LIBLOG 0
#endif

namespace wapstack {

enum class LogLevel : int32_t { Errors = WAPSTACK_LOG_ERRORS, All = WAPSTACK_LOG_ALL };

// Formats like printf and hands the text to the current sink (standard
// error by default, the Android log on Android). The text carries its own
// newline, as printf's would. Written at level ALL: protocol tracing.
void wap_logf(const char* format, ...) WAPSTACK_PRINTF(1, 2);

// The same for a failure (the network, memory, a lost timer, a refused
// session, a transaction given up): written at ERRORS and ALL.
void wap_logf_error(const char* format, ...) WAPSTACK_PRINTF(1, 2);

// Whether a line of this level is written now; for lines that do not go
// through the sink (the bridge's load errors go to the Android log). Until
// SVC_common_setLogLevel is called, the first call reads the level from the
// environment: WAPSTACK_LOG=off, errors or all (the default).
bool log_enabled(LogLevel level);

// Forgets the level, as before the first line: the next line reads
// WAPSTACK_LOG again. For tests.
void log_forget_level();

}  // namespace wapstack
