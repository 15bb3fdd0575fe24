#include "common/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#if WAPSTACK_LIBLOG
#include <android/log.h>
#endif

#include "common/mem.h"

namespace wapstack {
namespace {

// No level yet: the first line takes it from WAPSTACK_LOG, unless the
// program has set one by then.
constexpr int32_t kLevelUnset = -1;
std::atomic<int32_t> gLevel{kLevelUnset};

#if WAPSTACK_LIBLOG
// A handset process has no standard output or error that anyone reads.
void defaultSink(LogLevel level, const char* text) {
  __android_log_print(level == LogLevel::Errors ? ANDROID_LOG_ERROR : ANDROID_LOG_DEBUG, "wapstack", "%s",
                      text);
}
#else
// Standard error: standard output belongs to the program (a page fetched
// to it must not carry our tracing).
void defaultSink(LogLevel, const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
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

// The level WAPSTACK_LOG names (off, errors or all, in any case); ALL when
// it is not set or names none of them.
int32_t levelFromEnvironment() {
  const char* value = std::getenv("WAPSTACK_LOG");
  if (value == nullptr) return WAPSTACK_LOG_ALL;
  if (strcasecmp(value, "off") == 0) return WAPSTACK_LOG_OFF;
  if (strcasecmp(value, "errors") == 0) return WAPSTACK_LOG_ERRORS;
  return WAPSTACK_LOG_ALL;
}

int32_t currentLevel() {
  int32_t level = gLevel.load(std::memory_order_relaxed);
  if (level != kLevelUnset) return level;
  const int32_t fromEnvironment = levelFromEnvironment();
  // A level the program set meanwhile wins; so does another thread's read.
  if (gLevel.compare_exchange_strong(level, fromEnvironment, std::memory_order_relaxed)) return fromEnvironment;
  return level;
}

}  // namespace

bool log_enabled(LogLevel level) { return currentLevel() >= static_cast<int32_t>(level); }

void log_forget_level() { gLevel.store(kLevelUnset, std::memory_order_relaxed); }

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
