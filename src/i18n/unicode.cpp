// UTF-8 and UTF-16 decoders and the exported one-character encoders.
#include "i18n/unicode.h"

#include <cstring>

#include "i18n/simd.h"
#include "wapstack/i18n.h"

namespace {

using wapstack::i18n::kReplacement;

inline bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Length of the faulty sequence that starts with lead byte b at s[pos], or 0
// when a whole character is there (then *c and *step are set).
inline int32_t utf8Sequence(const uint8_t* s, int32_t pos, int32_t len, uint16_t* c, int32_t* step) {
  const uint8_t b = s[pos];
  const int32_t rest = len - pos - 1;
  if (b < 0xE0) {
    if (rest >= 1 && isContinuation(s[pos + 1])) {
      // Overlong forms are accepted: 0xC0 0x80 is U+0000.
      *c = static_cast<uint16_t>(((b & 0x1F) << 6) | (s[pos + 1] & 0x3F));
      *step = 2;
      return 0;
    }
    return 1;
  }
  if (b < 0xF0) {
    if (rest >= 2 && isContinuation(s[pos + 1]) && isContinuation(s[pos + 2])) {
      *c = static_cast<uint16_t>((b << 12) | ((s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F));
      *step = 3;
      return 0;
    }
    return (rest >= 1 && isContinuation(s[pos + 1])) ? 2 : 1;
  }
  if (b < 0xF8) {
    if (rest >= 3 && isContinuation(s[pos + 1]) && isContinuation(s[pos + 2]) &&
        isContinuation(s[pos + 3])) {
      *c = kReplacement;  // beyond U+FFFF: no wide form
      *step = 4;
      return 0;
    }
    int32_t faulty = 1;
    while (faulty < 3 && faulty <= rest && isContinuation(s[pos + faulty])) ++faulty;
    return faulty;
  }
  return 1;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The character that starts with byte s[pos] >= 0x80 when at least 4 bytes
// are left: no sequence can then reach the end. Returns the next position.
inline int32_t utf8NonAscii(const uint8_t* s, int32_t pos, int32_t len, uint16_t* c) {
  const uint8_t b = s[pos];
  const uint8_t b1 = s[pos + 1];
  if (b < 0xE0) {
    // A stray continuation byte or a whole two-byte character, told apart
    // with one branch.
    if ((b >= 0xC0) & isContinuation(b1)) {
      *c = static_cast<uint16_t>(((b & 0x1F) << 6) | (b1 & 0x3F));
      return pos + 2;
    }
    *c = kReplacement;
    return pos + 1;
  }
  if (b < 0xF0) {
    const uint8_t b2 = s[pos + 2];
    if (isContinuation(b1) && isContinuation(b2)) {
      *c = static_cast<uint16_t>((b << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
      return pos + 3;
    }
    *c = kReplacement;
    return pos + (isContinuation(b1) ? 2 : 1);
  }
  int32_t step;
  const int32_t faulty = utf8Sequence(s, pos, len, c, &step);
  if (faulty) {
    *c = kReplacement;
    step = faulty;
  }
  return pos + step;
}

// The number of ASCII bytes (0 to 8) at the start of the 8 bytes at s.
inline int asciiPrefix8(const uint8_t* s) {
  uint64_t word;
  std::memcpy(&word, s, 8);
  const uint64_t mask = word & kHighBits;
  if (!mask) return 8;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(mask) >> 3;
#else
  int k = 0;
  while (s[k] < 0x80) ++k;
  return k;
#endif
}

// The bulk of a decode, while at least 48 bytes of source and 16 characters
// of room are left. There no faulty sequence can reach the end, so the end
// rule is left to the general loop that finishes the source. Runs of ASCII go
// 8 bytes at a time: all 8 are widened into the destination even when only
// the first k are ASCII. The other 8 - k slots are then rewritten by the
// characters that follow: from at least 41 bytes of source and 9 characters
// of room, at least 9 more characters are produced (a character takes at most
// 4 bytes, the unconsumed end at most 3). So the destination ends up holding
// exactly what a byte by byte decode stores. Returns the position reached
// and sets *produced.
//
// Where the vector kernel runs, it takes the blocks of characters of one to
// three bytes (writing only the characters it produces, at least 21 a block,
// over any slots this loop stored ahead); this loop then goes on for at
// least 64 bytes before it is asked again, so that faulty or four-byte text
// pays for a look at a block only now and then.
template <bool store>
int32_t utf8Body(const uint8_t* s, int32_t len, uint16_t* d, int32_t capacity, int32_t* produced) {
  int32_t pos = 0, n = 0;
  const bool kernel = store && len >= 128 && wapstack::i18n::simd::enabled();
  int32_t askAgain = 0;
  while (len - pos >= 48 && capacity - n >= 16) {
    if (kernel && pos >= askAgain) {
      wapstack::i18n::simd::utf8Decode(s, len, d, capacity, &pos, &n);
      askAgain = pos + 64;
      continue;
    }
    const int ascii = asciiPrefix8(s + pos);
    if (store) wapstack::i18n::widen8(s + pos, d + n);
    pos += ascii;
    n += ascii;
    if (ascii == 8) continue;
    // A run of up to 8 non-ASCII characters (at most 32 bytes).
    const int32_t end = n + 8;
    do {
      uint16_t c;
      pos = utf8NonAscii(s, pos, len, &c);
      if (store) d[n] = c;
      ++n;
    } while (n < end && s[pos] >= 0x80);
  }
  *produced = n;
  return pos;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t i18n_utf8ToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination,
                                    int32_t capacity, int32_t* consumed) {
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  int32_t pos = 0;
  int32_t n = 0;
  if (destination) {
    pos = utf8Body<true>(source, len, destination, capacity, &n);
  } else {
    // Every character takes at least one byte: the limit of twice the
    // source length never ends the count.
    pos = utf8Body<false>(source, len, nullptr, len, &n);
  }
  const int64_t limit = destination ? capacity : 2 * static_cast<int64_t>(len);
  while (n < limit && pos < len) {
    const uint8_t b = source[pos];
    uint16_t c;
    int32_t step;
    if (b < 0x80) {
      c = b;
      step = 1;
    } else if (b < 0xC0) {
      // A continuation byte where a lead is expected, even the last byte.
      c = kReplacement;
      step = 1;
    } else {
      const int32_t faulty = utf8Sequence(source, pos, len, &c, &step);
      if (faulty) {
        // A faulty sequence that reaches the end may be the start of a
        // character whose rest is still to come: leave it unconsumed.
        if (pos + faulty >= len) break;
        c = kReplacement;
        step = faulty;
      }
    }
    if (destination) destination[n] = c;
    ++n;
    pos += step;
  }
  if (consumed) *consumed = pos;
  return n;
}

static int32_t utf16ToWcs(bool bigEndian, const uint8_t* source, int32_t sourceLength,
                          uint16_t* destination, int32_t capacity, int32_t* consumed) {
  const int32_t units = (source && sourceLength > 0) ? sourceLength / 2 : 0;
  if (!destination) return units;
  if (capacity < 0) return 0;
  const int32_t n = capacity < units ? capacity : units;
  // Byte by byte: the source need not be aligned. Surrogates pass through.
  if (bigEndian)
    for (int32_t i = 0; i < n; ++i)
      destination[i] = static_cast<uint16_t>((source[2 * i] << 8) | source[2 * i + 1]);
  else
    for (int32_t i = 0; i < n; ++i)
      destination[i] = static_cast<uint16_t>(source[2 * i] | (source[2 * i + 1] << 8));
  if (consumed) *consumed = 2 * n;
  return n;
}

WAPSTACK_API int32_t i18n_utf16beToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination,
                                       int32_t capacity, int32_t* consumed) {
  return utf16ToWcs(true, source, sourceLength, destination, capacity, consumed);
}

WAPSTACK_API int32_t i18n_utf16leToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination,
                                       int32_t capacity, int32_t* consumed) {
  return utf16ToWcs(false, source, sourceLength, destination, capacity, consumed);
}

WAPSTACK_API int32_t i18n_wcToLatin1(uint16_t wc, uint8_t* destination, int32_t room) {
  return wapstack::i18n::wcToLatin1(wc, destination, room);
}

WAPSTACK_API int32_t i18n_wcToUtf8(uint16_t wc, uint8_t* destination, int32_t room) {
  return wapstack::i18n::wcToUtf8(wc, destination, room);
}

WAPSTACK_API int32_t i18n_wcToUtf16be(uint16_t wc, uint8_t* destination, int32_t room) {
  return wapstack::i18n::wcToUtf16be(wc, destination, room);
}

WAPSTACK_API int32_t i18n_wcToUtf16le(uint16_t wc, uint8_t* destination, int32_t room) {
  return wapstack::i18n::wcToUtf16le(wc, destination, room);
}

}  // extern "C"
