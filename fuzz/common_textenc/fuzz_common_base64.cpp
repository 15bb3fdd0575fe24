// Base64 decoder on arbitrary text; encoder round trip on arbitrary bytes.
// The first byte picks the small buffer size.
#include <cstddef>
#include <cstdint>

#include "common_textenc/pieces.h"
#include "wapstack/textenc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int32_t small = 3 + data[0] % 64;
  fuzzcheck::checkDecoder(SVC_common_decodeBase64, data + 1, size - 1, small);
  fuzzcheck::checkEncoder(SVC_common_encodeBase64, SVC_common_decodeBase64, data + 1, size - 1, 78 + data[0] % 32);
  return 0;
}
