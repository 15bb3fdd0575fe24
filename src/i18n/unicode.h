// One-character encoders of the Unicode forms and ISO-8859-1, inline so that
// the conversion loops of the dispatcher and the UTF-8 services inline them.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace wapstack::i18n {

constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint8_t kQuestionMark = 0x3F;

inline int32_t wcToLatin1(uint16_t wc, uint8_t* d, int32_t room) {
  if (d && room >= 1) d[0] = wc <= 0xFF ? static_cast<uint8_t>(wc) : kQuestionMark;
  return 1;
}

// Surrogate units are written as three-byte sequences of their own (the wide
// form is UCS-2: there are no pairs to join).
inline int32_t wcToUtf8(uint16_t wc, uint8_t* d, int32_t room) {
  if (wc <= 0x7F) {
    if (d && room >= 1) d[0] = static_cast<uint8_t>(wc);
    return 1;
  }
  if (wc <= 0x7FF) {
    if (d && room >= 2) {
      d[0] = static_cast<uint8_t>(0xC0 | (wc >> 6));
      d[1] = static_cast<uint8_t>(0x80 | (wc & 0x3F));
    }
    return 2;
  }
  if (d && room >= 3) {
    d[0] = static_cast<uint8_t>(0xE0 | (wc >> 12));
    d[1] = static_cast<uint8_t>(0x80 | ((wc >> 6) & 0x3F));
    d[2] = static_cast<uint8_t>(0x80 | (wc & 0x3F));
  }
  return 3;
}

inline int32_t wcToUtf16be(uint16_t wc, uint8_t* d, int32_t room) {
  if (d && room >= 2) {
    d[0] = static_cast<uint8_t>(wc >> 8);
    d[1] = static_cast<uint8_t>(wc);
  }
  return 2;
}

inline int32_t wcToUtf16le(uint16_t wc, uint8_t* d, int32_t room) {
  if (d && room >= 2) {
    d[0] = static_cast<uint8_t>(wc);
    d[1] = static_cast<uint8_t>(wc >> 8);
  }
  return 2;
}

// Stores the 8 bytes at s as 8 wide characters at d. Neither pointer needs
// any alignment; the two ranges must not overlap.
inline void widen8(const uint8_t* s, uint16_t* d) {
#if defined(__SSE2__)
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
#elif defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  uint32_t half[2];
  std::memcpy(half, s, 8);
  uint64_t wide[2];
  for (int i = 0; i < 2; ++i) {
    uint64_t x = half[i];
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
    wide[i] = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
  }
  std::memcpy(d, wide, 16);
#else
  uint16_t wide[8];
  for (int i = 0; i < 8; ++i) wide[i] = s[i];
  std::memcpy(d, wide, 16);
#endif
}

// Encodes source[0..count) as UTF-8 into destination (not null), never
// cutting a character: one that does not fit whole ends the output, as in
// i18n_wcsToMbs. Returns the bytes written and sets *taken to the number of
// characters encoded.
int32_t encodeUtf8(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size, int32_t* taken);

// SVC_common_mbsToUtf8 for a single-byte charset (28591 read as
// windows-1252, or an id of isIso8859x) on len >= 1 bytes: the UTF-8 bytes
// written into destination (at most size, never cutting a character), or
// with a null destination the number needed.
int32_t sbcsToUtf8(int32_t charsetId, const uint8_t* source, int32_t len, uint8_t* destination, int32_t size);

// The ISO-8859 CharsetIds other than 28591, handled by iso8859xToWcs and
// wcsToIso8859x.
inline bool isIso8859x(int32_t charsetId) {
  switch (charsetId) {
    case 28592: case 28593: case 28594: case 28595: case 28596: case 28597: case 28598:
    case 28599: case 865: case 874: case 1257: case 38598: case 28605: case 28606:
      return true;
    default:
      return false;
  }
}

}  // namespace wapstack::i18n
