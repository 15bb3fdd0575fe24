/*
 * Converts 32-bit numbers to text in hex or decimal, and holds the allocator pointer that the
 * codec's heap blocks come from.
 */
#include "wsp/codec/codec_internal.h"

#include "common/mem.h"

namespace wapstack::wsp {

MallocFn gCodecMalloc = wapstack::memAlloc;

int writeHex(char* out, uint32_t value) {
  char tmp[8];
  int n = 0;
  // The loop runs at least once, so zero gives "0".
  do {
    tmp[n++] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  out[n] = 0;
  return n;
}

int writeDecimal(char* out, uint32_t value) {
  char tmp[10];
  int n = 0;
  do {
    tmp[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = 0; i < n; ++i) out[i] = tmp[n - 1 - i];
  out[n] = 0;
  return n;
}

}  // namespace wapstack::wsp
