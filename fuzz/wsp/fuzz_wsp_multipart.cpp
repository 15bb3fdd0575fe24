// WSP multipart bodies from arbitrary bytes: parts inside the body, and a
// body that decodes encodes back to parts that decode the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "wapstack/wsp.h"

namespace {

// Compares lengths and bytes, not pointers, because the two decodes point into different buffers.
// With both lengths 0 memcmp is skipped, so an empty piece's pointer is not read.
bool same(const WspPart& a, const WspPart& b) {
  auto eq = [](const uint8_t* p, uint32_t n, const uint8_t* q, uint32_t m) {
    return n == m && (n == 0 || std::memcmp(p, q, n) == 0);
  };
  return eq(a.contentType, a.contentTypeLength, b.contentType, b.contentTypeLength) &&
         eq(a.headers, a.headersLength, b.headers, b.headersLength) && eq(a.data, a.dataLength, b.data, b.dataLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  WspMultipart* m = nullptr;
  const int32_t n = SVC_wsp_decodeMultipart(data, static_cast<uint32_t>(size), &m);
  if (n < 0) return 0;
  for (uint32_t i = 0; i < m->count; ++i) {
    const WspPart& p = m->parts[i];
    // One past the end is allowed: an empty part at the very end has p.data equal to data + size.
    if (p.data < data || p.data + p.dataLength > data + size || p.contentType + p.contentTypeLength > data + size)
      std::abort();
  }
  // A null buffer with room 0 only measures; the second call must then write exactly that length.
  const int32_t length = SVC_wsp_encodeMultipart(m->parts, m->count, nullptr, 0);
  if (length < 0) std::abort();
  std::vector<uint8_t> body(static_cast<size_t>(length));
  if (SVC_wsp_encodeMultipart(m->parts, m->count, body.data(), static_cast<uint32_t>(body.size())) != length)
    std::abort();
  WspMultipart* again = nullptr;
  // The result must equal the first decode's before parts are paired by index.
  if (SVC_wsp_decodeMultipart(body.data(), static_cast<uint32_t>(body.size()), &again) != n) std::abort();
  for (uint32_t i = 0; i < m->count; ++i)
    if (!same(m->parts[i], again->parts[i])) std::abort();
  // Parts point into body and data, so they get no free of their own.
  std::free(again);
  std::free(m);
  return 0;
}
