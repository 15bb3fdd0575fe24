// A parameter area from arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wapstack/wsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const uint8_t* p = data;
  int32_t left = static_cast<int32_t>(size);
  WspParameter* chain = nullptr;
  if (SVC_wsp_decodeHttpParam(&p, &left, &chain) == 1) {
    size_t total = 0;
    // strlen reads each string up to its terminator, so a missing one can show under the
    // sanitizers.
    for (WspParameter* q = chain; q; q = q->next) total += std::strlen(q->name) + std::strlen(q->value);
    (void)total;
  }
  // Outside the success branch, so a chain left by a failed parse is freed too.
  SVC_wsp_freeParameter(chain);
  return 0;
}
