// One header field (with its parameters) from arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "wapstack/wsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const int32_t len = static_cast<int32_t>(size);
  // Walk the input as the push path does: on failure step one byte.
  for (int32_t at = 0; at < len;) {
    WspHeaderField* f = nullptr;
    if (SVC_wsp_decodeHttpHeader(data + at, len - at, &f) == 1) {
      volatile uint8_t sink = f->name[0];
      for (WspParameter* p = f->params; p; p = p->next) sink = static_cast<uint8_t>(sink + p->value[0]);
      (void)sink;
      at += static_cast<int32_t>(f->consumed);
      SVC_wsp_freeHeader(f);
    } else {
      ++at;
    }
  }
  return 0;
}
