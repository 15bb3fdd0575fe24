/* Diagnostics. The library writes its diagnostic lines through one sink;
 * by default they go, exactly as worded, to standard error, never to the
 * program's standard output (on Android to the Android log, tag "wapstack",
 * since nobody reads a handset process's standard streams). None of them is
 * needed for operation.
 *
 * The environment variable WAPSTACK_LOG sets the level (below) without a
 * change to the program: off, errors or all (the default), read when the
 * library writes its first line. SVC_common_setLogLevel wins over it. */
#ifndef WAPSTACK_LOG_H
#define WAPSTACK_LOG_H

#include <stdint.h>

#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Receives each diagnostic text as printf would have written it (the text
 * carries its own newline). `text` is valid only during the call. */
typedef void (*WapLogSink)(const char* text, void* context);

/* Redirects the library's diagnostics. A null sink restores the default
 * (standard error; the Android log on Android). Not synchronised: set it
 * before other threads use the library. */
WAPSTACK_API void SVC_common_setLogSink(WapLogSink sink, void* context);

/* A sink that drops every line; pass it to silence the library. */
WAPSTACK_API void SVC_common_logDiscard(const char* text, void* context);

/* Which lines are written at all, whatever the sink. ERRORS keeps the
 * failures: the network ("network fatal error", "WSP_connect_error", ...),
 * memory (" realloc error"), a lost timer, a refused session, a transaction
 * given up, the bridge's load errors. ALL adds the protocol tracing. */
#define WAPSTACK_LOG_OFF 0
#define WAPSTACK_LOG_ERRORS 1
#define WAPSTACK_LOG_ALL 2 /* the default */

/* Sets the level, whatever WAPSTACK_LOG says; a value below WAPSTACK_LOG_OFF
 * counts as OFF, one above WAPSTACK_LOG_ALL as ALL. Safe to call from any
 * thread at any time. */
WAPSTACK_API void SVC_common_setLogLevel(int32_t level);

WAPSTACK_END_DECLS

#endif
