/*
 * Formats diagnostic lines and delivers them to a replaceable sink. Both printf-like entry points
 * pass their arguments to vlog, which checks the level first, so a suppressed line costs no
 * formatting. The text is built in a stack buffer, or in a heap block when it is longer, and then
 * goes to the installed sink or the platform's default. The level and the sink are process-wide
 * state shared by all callers.
 */
#include "common/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#if defined(__ANDROID__)
#include <android/log.h>
#endif

#include "common/mem.h"

namespace wapstack {
namespace {

std::atomic<int32_t> gLevel{WAPSTACK_LOG_ALL};

#if defined(__ANDROID__)
// A handset process has no standard output that anyone reads.
void defaultSink(LogLevel level, const char* text) {
  // The fixed format keeps percent signs in the finished text from being read as conversions.
  __android_log_print(level == LogLevel::Errors ? ANDROID_LOG_ERROR : ANDROID_LOG_DEBUG, "wapstack", "%s",
                      text);
}
#else
void defaultSink(LogLevel, const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}
#endif

struct Sink {
  WapLogSink fn = nullptr;  // null: defaultSink
  void* context = nullptr;
};
Sink gSink;

void deliver(const Sink& sink, LogLevel level, const char* text) {
  if (sink.fn) {
    sink.fn(text, sink.context);
  } else {
    defaultSink(level, text);
  }
}

void vlog(LogLevel level, const char* format, va_list args) {
  if (!log_enabled(level)) return;
  Sink sink = gSink;
  // A discarding sink is known by its address, so the line is not even formatted.
  if (sink.fn == SVC_common_logDiscard) return;
  char small[256];
  va_list again;
  // The first vsnprintf uses up args; a second pass for a long line needs its own copy.
  va_copy(again, args);
  int need = std::vsnprintf(small, sizeof small, format, args);
  if (need < 0) {
    va_end(again);
    return;
  }
  // need leaves out the terminator, so 255 characters fit and 256 go to the heap.
  if (static_cast<size_t>(need) < sizeof small) {
    deliver(sink, level, small);
  } else if (auto* big = static_cast<char*>(memAlloc(static_cast<size_t>(need) + 1))) {
    std::vsnprintf(big, static_cast<size_t>(need) + 1, format, again);
    deliver(sink, level, big);
    memFree(big);
  } else {
    deliver(sink, level, small);  // no memory for the whole line: its start
  }
  va_end(again);
}

}  // namespace

bool log_enabled(LogLevel level) {
  return gLevel.load(std::memory_order_relaxed) >= static_cast<int32_t>(level);
}

void wap_logf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(LogLevel::All, format, args);
  va_end(args);
}

void wap_logf_error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vlog(LogLevel::Errors, format, args);
  va_end(args);
}

}  // namespace wapstack

extern "C" {

WAPSTACK_API void SVC_common_setLogSink(WapLogSink sink, void* context) {
  wapstack::gSink.fn = sink;
  // A null sink brings back the default one, which takes no context.
  wapstack::gSink.context = sink ? context : nullptr;
}

WAPSTACK_API void SVC_common_logDiscard(const char*, void*) {}

WAPSTACK_API void SVC_common_setLogLevel(int32_t level) {
  if (level < WAPSTACK_LOG_OFF) level = WAPSTACK_LOG_OFF;
  if (level > WAPSTACK_LOG_ALL) level = WAPSTACK_LOG_ALL;
  wapstack::gLevel.store(level, std::memory_order_relaxed);
}

}
