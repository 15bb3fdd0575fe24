// The two conversion entry points: bytes to wide characters and back, by
// CharsetId.
#include <cstdint>
#include <cstring>
#include <limits>

#include "i18n/dbcs.h"
#include "i18n/unicode.h"
#include "wapstack/i18n.h"

namespace {

using Encoder = int32_t (*)(uint16_t, uint8_t*, int32_t);

// ISO-8859-1: each byte is its own code point.
int32_t latin1ToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination, int32_t capacity,
                    int32_t* consumed) {
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  if (!destination) return len;
  if (capacity < 0) return 0;
  const int32_t n = len < capacity ? len : capacity;
  for (int32_t i = 0; i < n; ++i) destination[i] = source[i];
  if (consumed) *consumed = n;
  return n;
}

// Runs a one-character encoder over the source. Output is never cut inside a
// character: one that does not fit whole ends the output.
template <Encoder encode>
int32_t encodeAll(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size) {
  if (!source || count < 0) count = 0;
  if (!destination) {
    int64_t need = 0;
    for (int32_t i = 0; i < count; ++i) need += encode(source[i], nullptr, 0);
    return need > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(need);
  }
  int32_t written = 0;
  for (int32_t i = 0; i < count && written < size; ++i) {
    const int32_t room = size - written;
    const int32_t length = encode(source[i], destination + written, room);
    if (length > room) break;
    written += length;
  }
  return written;
}

// Encoders of one size per character: exactly the characters that fit whole
// are written, the rest is cut at a character boundary.
int32_t encodeLatin1(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size) {
  if (!source || count < 0) count = 0;
  if (!destination) return count;
  const int32_t n = size <= 0 ? 0 : (count < size ? count : size);
  for (int32_t i = 0; i < n; ++i) wapstack::i18n::wcToLatin1(source[i], destination + i, 1);
  return n;
}

template <bool bigEndian>
int32_t encodeUtf16(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size) {
  if (!source || count < 0) count = 0;
  if (!destination) {
    const int64_t need = 2 * static_cast<int64_t>(count);
    return need > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(need);
  }
  const int32_t n = size <= 0 ? 0 : (count < size / 2 ? count : size / 2);
  for (int32_t i = 0; i < n; ++i) {
    if (bigEndian)
      wapstack::i18n::wcToUtf16be(source[i], destination + 2 * i, 2);
    else
      wapstack::i18n::wcToUtf16le(source[i], destination + 2 * i, 2);
  }
  return 2 * n;
}

}  // namespace

namespace wapstack::i18n {

// The characters of the 8 wide ones at s that are not ASCII, as bit i for
// character i, with bit 8 set when one of them needs three bytes. The low
// bytes of all 8 are stored at d.
inline unsigned classify8(const uint16_t* s, uint8_t* d) {
#if defined(__SSE2__)
  const __m128i wide = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(wide, wide));
  const __m128i zero = _mm_setzero_si128();
  const __m128i other = _mm_cmpeq_epi16(_mm_and_si128(wide, _mm_set1_epi16(static_cast<short>(0xFF80))), zero);
  const __m128i three = _mm_cmpeq_epi16(_mm_and_si128(wide, _mm_set1_epi16(static_cast<short>(0xF800))), zero);
  // Both compare results as bytes: ASCII ones in the low 8, short ones in the high 8.
  const unsigned bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(other, three)));
  return (~bits & 0xFFu) | (((bits >> 8) != 0xFFu) ? 0x100u : 0u);
#else
  uint16_t wide[8];
  std::memcpy(wide, s, sizeof wide);
  uint8_t bytes[8];
  unsigned other = 0, high = 0;
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(wide[i]);
    other |= static_cast<unsigned>(wide[i] >= 0x80) << i;
    high |= wide[i];
  }
  std::memcpy(d, bytes, sizeof bytes);
  return other | (high >= 0x800 ? 0x100u : 0u);
#endif
}

inline int countTrailingZeros(unsigned x) {  // x != 0
#if defined(__GNUC__)
  return __builtin_ctz(x);
#else
  int k = 0;
  while (!(x & (1u << k))) ++k;
  return k;
#endif
}

// Encodes the 8 characters at s, none above U+07FF, at d + written without a
// branch per character: each stores its two-byte form (an ASCII character
// its byte and a spare one) and moves on by its size. The spare byte after
// the last one is left for the character that follows to overwrite. Returns
// the new written.
inline int32_t encodeShort8(const uint16_t* s, uint8_t* d, int32_t written) {
  uint16_t wide[8];
  std::memcpy(wide, s, sizeof wide);
  for (int i = 0; i < 8; ++i) {
    const uint32_t c = wide[i];
    const uint32_t two = (0xC0u | (c >> 6)) | ((0x80u | (c & 0x3F)) << 8);
    const uint32_t wideMask = 0u - static_cast<uint32_t>(c >= 0x80);
    const uint32_t form = (c & ~wideMask) | (two & wideMask);
    const uint8_t bytes[2] = {static_cast<uint8_t>(form), static_cast<uint8_t>(form >> 8)};
    std::memcpy(d + written, bytes, 2);
    written += 1 + static_cast<int32_t>(c >= 0x80);
  }
  return written;
}

// Without a room check per character while the worst case of a step fits.
// Each step stores the low bytes of 8 characters and keeps those of the k
// ASCII ones at the start; unless all 8 were ASCII, the next kRun characters
// follow one at a time (each with the branch of its size: text keeps to one
// script for a while) and, a byte at least each, overwrite the 8 - k bytes
// after the ASCII run. So the destination holds exactly the bytes of the
// result. A character that does not fit whole ends the output.
int32_t encodeUtf8(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size, int32_t* taken) {
  constexpr int32_t kRun = 16;
  int32_t i = 0, written = 0;
  while (count - i >= 8 + kRun && size - written >= 8 + 3 * kRun) {
    const unsigned kind = classify8(source + i, destination + written);
    if (!kind) {
      i += 8;
      written += 8;
      continue;
    }
    // Three or more characters of two bytes (the run of a script other than
    // Latin) and none of three: one step without a branch per character.
    const unsigned other = kind & 0xFFu, rest = other & (other - 1);
    if (kind < 0x100 && (rest & (rest - 1))) {
      written = encodeShort8(source + i, destination, written);
      i += 8;
      continue;
    }
    const int k = countTrailingZeros(kind | 0x100u);
    i += k;
    written += k;
    for (const int32_t end = i + kRun; i < end; ++i) {
      const uint16_t c = source[i];
      uint8_t* d = destination + written;
      if (c < 0x80) {
        d[0] = static_cast<uint8_t>(c);
        written += 1;
      } else if (c < 0x800) {
        d[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
        d[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        written += 2;
      } else {
        d[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
        d[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
        d[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        written += 3;
      }
    }
  }
  for (; i < count && written < size; ++i) {
    const int32_t room = size - written;
    const int32_t length = wcToUtf8(source[i], destination + written, room);
    if (length > room) break;
    written += length;
  }
  *taken = i;
  return written;
}

}  // namespace wapstack::i18n

extern "C" {

WAPSTACK_API int32_t i18n_mbsToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed) {
  using wapstack::i18n::isIso8859x;
  if (isIso8859x(charsetId))
    return iso8859xToWcs(charsetId, source, sourceLength, destination, capacity, consumed);
  switch (charsetId) {
    case 65001: return i18n_utf8ToWcs(source, sourceLength, destination, capacity, consumed);
    case 1201: return i18n_utf16beToWcs(source, sourceLength, destination, capacity, consumed);
    case 1200: return i18n_utf16leToWcs(source, sourceLength, destination, capacity, consumed);
    case 936: return i18n_gbkToWcs(source, sourceLength, destination, capacity, consumed);
    case 20936: return i18n_gb2312ToWcs(source, sourceLength, destination, capacity, consumed);
    case 950: return i18n_big5ToWcs(source, sourceLength, destination, capacity, consumed);
    case 28591: return latin1ToWcs(source, sourceLength, destination, capacity, consumed);
    default: return -1;
  }
}

WAPSTACK_API int32_t i18n_wcsToMbs(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size) {
  namespace i18n = wapstack::i18n;
  if (i18n::isIso8859x(charsetId)) return wcsToIso8859x(charsetId, source, sourceCount, destination, size);
  switch (charsetId) {
    case 28591: return encodeLatin1(source, sourceCount, destination, size);
    case 65001: {
      if (!destination || !source || sourceCount <= 0)
        return encodeAll<i18n::wcToUtf8>(source, sourceCount, destination, size);
      int32_t taken;
      return i18n::encodeUtf8(source, sourceCount, destination, size, &taken);
    }
    case 1200: return encodeUtf16<false>(source, sourceCount, destination, size);
    case 1201: return encodeUtf16<true>(source, sourceCount, destination, size);
    case 936: return wapstack::dbcs::dbcsEncodeRun(936, source, sourceCount, destination, size);
    case 20936: return wapstack::dbcs::dbcsEncodeRun(20936, source, sourceCount, destination, size);
    case 950: return wapstack::dbcs::dbcsEncodeRun(950, source, sourceCount, destination, size);
    default: return -1;
  }
}

}  // extern "C"
