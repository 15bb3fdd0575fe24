/* Diagnostics. The library writes its diagnostic lines through one sink;
 * by default they go to standard output exactly as worded. */
#ifndef WAPSTACK_LOG_H
#define WAPSTACK_LOG_H

#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Receives each diagnostic text as printf would have written it (the text
 * carries its own newline). `text` is valid only during the call. */
typedef void (*WapLogSink)(const char* text, void* context);

/* Redirects the library's diagnostics. A null sink restores the default
 * (standard output). Not synchronised: set it before other threads use the
 * library. */
WAPSTACK_API void SVC_common_setLogSink(WapLogSink sink, void* context);

/* A sink that drops every line; pass it to silence the library. */
WAPSTACK_API void SVC_common_logDiscard(const char* text, void* context);

WAPSTACK_END_DECLS

#endif
