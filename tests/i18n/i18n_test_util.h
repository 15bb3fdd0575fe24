// Helpers for the charset tests: every conversion runs on heap buffers of
// exactly the stated size, so ASan reports any access past either end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "wapstack/i18n.h"

namespace i18ntest {

using Bytes = std::vector<uint8_t>;
using Wide = std::vector<uint16_t>;

struct Decoded {
  int32_t result = 0;
  int32_t consumed = -7;  // left as is when the decoder does not set it
  Wide text;
};

// An exact-size heap copy (at least one byte, so the pointer is not null).
template <class T>
std::unique_ptr<T[]> exactCopy(const std::vector<T>& v) {
  std::unique_ptr<T[]> p(new T[v.empty() ? 1 : v.size()]);
  for (size_t i = 0; i < v.size(); ++i) p[i] = v[i];
  return p;
}

inline Decoded decode(int32_t id, const Bytes& source, int32_t capacity) {
  auto src = exactCopy(source);
  std::unique_ptr<uint16_t[]> dst(new uint16_t[capacity > 0 ? capacity : 1]);
  Decoded d;
  d.result = i18n_mbsToWcs(id, src.get(), static_cast<int32_t>(source.size()), dst.get(), capacity, &d.consumed);
  if (d.result > 0) d.text.assign(dst.get(), dst.get() + d.result);
  return d;
}

inline int32_t decodeCount(int32_t id, const Bytes& source) {
  auto src = exactCopy(source);
  return i18n_mbsToWcs(id, src.get(), static_cast<int32_t>(source.size()), nullptr, 0, nullptr);
}

struct Encoded {
  int32_t result = 0;
  Bytes bytes;
};

inline Encoded encode(int32_t id, const Wide& source, int32_t size) {
  auto src = exactCopy(source);
  std::unique_ptr<uint8_t[]> dst(new uint8_t[size > 0 ? size : 1]);
  Encoded e;
  e.result = i18n_wcsToMbs(id, src.get(), static_cast<int32_t>(source.size()), dst.get(), size);
  if (e.result > 0) e.bytes.assign(dst.get(), dst.get() + e.result);
  return e;
}

inline int32_t encodeCount(int32_t id, const Wide& source) {
  auto src = exactCopy(source);
  return i18n_wcsToMbs(id, src.get(), static_cast<int32_t>(source.size()), nullptr, 0);
}

// Every CharsetId with a converter.
inline const std::vector<int32_t>& supportedIds() {
  static const std::vector<int32_t> ids = {28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598,
                                           28599, 865,   874,   1257,  38598, 28605, 28606, 936,
                                           20936, 950,   65001, 1200,  1201};
  return ids;
}

// The ISO-8859 ids other than 28591.
inline const std::vector<int32_t>& iso8859xIds() {
  static const std::vector<int32_t> ids = {28592, 28593, 28594, 28595, 28596, 28597, 28598,
                                           28599, 865,   874,   1257,  38598, 28605, 28606};
  return ids;
}

}  // namespace i18ntest
