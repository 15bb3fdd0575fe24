// Drives both conversion dispatchers and both UTF-8 services with every
// supported charset. Input: byte 0 picks the charset, byte 1 how small the
// destinations are; the rest is the text. Every buffer is an exact-size heap
// block, so ASan reports any access past the source or the destination; the
// results are checked against the contracts of the header.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "wapstack/i18n.h"

namespace {

const int32_t kIds[] = {28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 865,  874,
                        1257,  38598, 28605, 28606, 936,   20936, 950,   65001, 1200,  1201, 57002};

void check(bool ok) {
  if (!ok) std::abort();
}

template <class T>
T* block(int32_t count) {
  return static_cast<T*>(std::malloc(static_cast<size_t>(count) * sizeof(T)));
}

// A size from 0 to full, chosen by the second input byte.
int32_t smaller(int32_t full, uint8_t pick) { return full <= 0 ? 0 : static_cast<int32_t>(pick % (full + 1)); }

void decodeAndEncode(int32_t id, const uint8_t* src, int32_t len, uint8_t pick) {
  const int32_t count = i18n_mbsToWcs(id, src, len, nullptr, 0, nullptr);
  if (count < 0) {
    check(id == 57002);
    return;
  }
  for (int32_t capacity : {count, smaller(count, pick)}) {
    uint16_t* wide = block<uint16_t>(capacity);
    int32_t consumed = 0;
    const int32_t n = i18n_mbsToWcs(id, src, len, wide, capacity, &consumed);
    check(n >= 0 && n <= capacity && consumed >= 0 && consumed <= len);
    const int32_t need = i18n_wcsToMbs(id, wide, n, nullptr, 0);
    check(need >= n);
    for (int32_t size : {need, smaller(need, pick)}) {
      uint8_t* bytes = block<uint8_t>(size);
      const int32_t written = i18n_wcsToMbs(id, wide, n, bytes, size);
      check(written >= 0 && written <= size && (size != need || written == need));
      std::free(bytes);
    }
    std::free(wide);
  }
}

// The text read as wide characters, encoded directly.
void encodeWide(int32_t id, const uint8_t* src, int32_t len, uint8_t pick) {
  const int32_t count = len / 2;
  uint16_t* wide = block<uint16_t>(count);
  for (int32_t i = 0; i < count; ++i) wide[i] = static_cast<uint16_t>(src[2 * i] | (src[2 * i + 1] << 8));
  const int32_t need = i18n_wcsToMbs(id, wide, count, nullptr, 0);
  if (need >= 0) {
    const int32_t size = smaller(need, pick);
    uint8_t* bytes = block<uint8_t>(size);
    const int32_t written = i18n_wcsToMbs(id, wide, count, bytes, size);
    check(written >= 0 && written <= size);
    std::free(bytes);
  }
  std::free(wide);
}

using Service = int32_t (*)(int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*);

void service(Service f, bool toUtf8, int32_t id, const uint8_t* src, int32_t len, uint8_t pick) {
  const int32_t need = f(id, src, len, nullptr, 0, nullptr);
  check(need >= 0);
  for (int32_t size : {need, smaller(need, pick)}) {
    uint8_t* out = block<uint8_t>(size);
    int32_t consumed = 0;
    const int32_t written = f(id, src, len, out, size, &consumed);
    check(written >= 0 && written <= size && (size != need || written == need));
    check(consumed >= 0 && consumed <= len);
    if (toUtf8)
      for (int32_t i = 0; i < written; ++i) check(out[i] != 0);
    std::free(out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 20)) return 0;
  const int32_t id = kIds[data[0] % (sizeof(kIds) / sizeof(kIds[0]))];
  const uint8_t pick = data[1];
  const int32_t len = static_cast<int32_t>(size - 2);
  // The text in a block of its own exact size.
  uint8_t* src = block<uint8_t>(len);
  if (len) std::memcpy(src, data + 2, static_cast<size_t>(len));
  decodeAndEncode(id, src, len, pick);
  encodeWide(id, src, len, pick);
  service(SVC_common_mbsToUtf8, true, id, src, len, pick);
  service(SVC_common_utf8ToMbs, false, id, src, len, pick);
  SVC_common_i18nDetectCharEncodingByBOM(src, len);
  SVC_common_i18nGuessCharEncoding(src, len);
  std::free(src);
  return 0;
}
