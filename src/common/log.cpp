#include "common/log.h"

#include <cstdarg>
#include <cstdio>

#include "common/mem.h"
#include "wapstack/log.h"

namespace wapstack {
namespace {

void stdoutSink(const char* text, void*) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

struct Sink {
  WapLogSink fn = stdoutSink;
  void* context = nullptr;
};
Sink gSink;

}  // namespace

void wap_logf(const char* format, ...) {
  Sink sink = gSink;
  if (sink.fn == SVC_common_logDiscard) return;
  char small[256];
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int need = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (need < 0) {
    va_end(again);
    return;
  }
  if (static_cast<size_t>(need) < sizeof small) {
    sink.fn(small, sink.context);
  } else if (auto* big = static_cast<char*>(memAlloc(static_cast<size_t>(need) + 1))) {
    std::vsnprintf(big, static_cast<size_t>(need) + 1, format, again);
    sink.fn(big, sink.context);
    memFree(big);
  } else {
    sink.fn(small, sink.context);  // no memory for the whole line: its start
  }
  va_end(again);
}

}  // namespace wapstack

extern "C" {

WAPSTACK_API void SVC_common_setLogSink(WapLogSink sink, void* context) {
  wapstack::gSink.fn = sink ? sink : wapstack::stdoutSink;
  wapstack::gSink.context = sink ? context : nullptr;
}

WAPSTACK_API void SVC_common_logDiscard(const char*, void*) {}

}
