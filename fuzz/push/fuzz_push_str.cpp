// SVC_pushcommon_getStrFromPdu: the first byte picks the charset, the second
// gives the string table's length; the table follows, then the text run.
// The text read must be as long as the run measure allows for and the cursor
// must stay inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "wapstack/push.h"

namespace {
const uint32_t kCharsets[] = {106, 4, 3, 5, 8, 12, 1013, 1014, 1015, 1000, 1001, 17, 2026, 0};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  uint32_t charset = kCharsets[data[0] % (sizeof kCharsets / sizeof kCharsets[0])];
  size_t tableLength = data[1];
  if (tableLength > size - 2) tableLength = size - 2;
  const uint8_t* table = data + 2;
  const uint8_t* p = table + tableLength;
  int32_t n = static_cast<int32_t>(size - 2 - tableLength);
  int32_t measured = SVC_pushcommon_getLenOfContent(p, n, table, static_cast<int32_t>(tableLength), charset);
  const uint8_t* start = p;
  char* text = SVC_pushcommon_getStrFromPdu(&p, &n, table, static_cast<int32_t>(tableLength), charset);
  if (text) {
    if (measured < 1 || n < 0 || p < start || p > data + size || p + n != data + size) __builtin_trap();
    volatile size_t len = std::strlen(text);
    (void)len;
    std::free(text);
  }
  return 0;
}
