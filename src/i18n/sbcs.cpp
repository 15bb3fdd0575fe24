// The ISO-8859 charsets other than ISO-8859-1, and windows-1252.
#include <cstdint>
#include <cstring>
#include <limits>

#include "i18n/sbcs_tables.h"
#include "i18n/simd.h"
#include "i18n/unicode.h"
#include "wapstack/i18n.h"

namespace {

using namespace wapstack::i18n;

int sbcsIndex(int32_t charsetId) {
  switch (charsetId) {
    case 28592: return kIso8859_2;
    case 28593: return kIso8859_3;
    case 28594: return kIso8859_4;
    case 28595: return kIso8859_5;
    case 28596: return kIso8859_6;
    case 28597: return kIso8859_7;
    case 28598: return kIso8859_8;
    case 28599: return kIso8859_9;
    case 865: return kIso8859_10;
    case 874: return kIso8859_11;
    case 1257: return kIso8859_13;
    case 38598: return kIso8859_14;
    case 28605: return kIso8859_15;
    case 28606: return kIso8859_16;
    default: return -1;
  }
}

// One table read per byte, four at a time: the loads are independent.
void decode(const uint16_t* table, const uint8_t* s, int32_t n, uint16_t* d) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint16_t a = table[s[i]], b = table[s[i + 1]], c = table[s[i + 2]], e = table[s[i + 3]];
    d[i] = a;
    d[i + 1] = b;
    d[i + 2] = c;
    d[i + 3] = e;
  }
  for (; i < n; ++i) d[i] = table[s[i]];
}

// The UTF-8 form of every ASCII byte in the same layout, a question mark for
// the zero byte: the converted text holds no zero byte.
constexpr struct AsciiUtf8 {
  uint8_t form[128][4];
  constexpr AsciiUtf8() : form{} {
    for (int b = 0; b < 128; ++b) {
      form[b][0] = b ? static_cast<uint8_t>(b) : kQuestionMark;
      form[b][3] = 1;
    }
  }
} kAsciiUtf8;

constexpr uint64_t kHighBits = 0x8080808080808080ull;
constexpr uint64_t kLowBits = 0x0101010101010101ull;

// The number of bytes (0 to 8) at the start of the 8 bytes at s that are
// ASCII and not zero, the ones copied as they are.
inline int plainPrefix8(const uint8_t* s) {
  uint64_t word;
  std::memcpy(&word, s, 8);
  // Zero bytes are marked exactly up to the first one: enough for its index.
  const uint64_t stop = (word | ((word - kLowBits) & ~word)) & kHighBits;
  if (!stop) return 8;
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_ctzll(stop) >> 3;
#else
  int k = 0;
  while (s[k] > 0 && s[k] < 0x80) ++k;
  return k;
#endif
}

// The UTF-8 form of byte b from the ASCII table or the charset's upper half,
// chosen without a branch (text mixes the two halves unpredictably).
inline const uint8_t* utf8Form(const uint8_t (*ascii)[4], const uint8_t (*high)[4], uint8_t b) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(ascii), h = reinterpret_cast<uintptr_t>(high);
  const uintptr_t upper = static_cast<uintptr_t>(0) - static_cast<uintptr_t>(b >> 7);
  return reinterpret_cast<const uint8_t*>(a ^ ((a ^ h) & upper)) + 4 * (b & 0x7F);
}

// The bulk of sbcsToUtf8 from *pos, *written: see there. formOf gives the
// four bytes of a byte's form.
template <typename FormOf>
inline void sbcsToUtf8Bulk(const uint8_t* s, int32_t len, uint8_t* d, int32_t size, int32_t* pos, int32_t* written,
                           FormOf formOf) {
  int32_t i = *pos, w = *written;
  while (len - i >= 16 + 3 && size - w >= 8 + 8 * 3 + 1 + 7) {
    const int k = plainPrefix8(s + i);
    std::memcpy(d + w, s + i, 8);
    i += k;
    w += k;
    // Copies in locals: the compiler cannot tell that d aliases neither.
    uint8_t bytes[8];
    std::memcpy(bytes, s + i, 8);
    for (int j = 0; j < 8; ++j) {
      uint8_t form[4];
      std::memcpy(form, formOf(bytes[j]), 4);
      std::memcpy(d + w, form, 4);
      w += form[3];
    }
    i += 8;
  }
  *pos = i;
  *written = w;
}

}  // namespace

namespace wapstack::i18n {

// Bytes of a single-byte charset straight to UTF-8, as decoding to the wide
// form and encoding that as UTF-8 (a zero byte becomes a question mark) does.
// Each byte is one character of at most three UTF-8 bytes, taken from the
// tables as four bytes: in the bulk loop every form is stored whole (four
// bytes, the pad included) and the next form lands on the pad. Runs of plain
// ASCII are copied 8 bytes at a time, the bytes after the run included, and
// the 8 forms that always follow overwrite those. While the loop runs, at
// least 3 bytes of source and 7 of room stay after it, so the exact loop that
// finishes writes over every pad byte it left: the destination holds exactly
// the bytes of the result.
int32_t sbcsToUtf8(int32_t charsetId, const uint8_t* s, int32_t len, uint8_t* d, int32_t size) {
  const int cs = charsetId == 28591 ? kSbcsCount : sbcsIndex(charsetId);
  if (cs < 0 || len <= 0) return 0;
  const uint8_t(*high)[4] = kSbcsUtf8[cs];
  const uint8_t(*ascii)[4] = kAsciiUtf8.form;
  if (!d) {
    int64_t need = 0;
    for (int32_t i = 0; i < len; ++i) need += s[i] < 0x80 ? 1 : high[s[i] & 0x7F][3];
    return need > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(need);
  }
  int32_t i = 0, w = 0;
  if (len >= 1024) {
    // Long texts: both halves side by side in one table, one read a byte.
    uint8_t joined[256][4];
    std::memcpy(joined, ascii, sizeof kAsciiUtf8.form);
    std::memcpy(joined + 128, high, sizeof kSbcsUtf8[0]);
    sbcsToUtf8Bulk(s, len, d, size, &i, &w, [&](uint8_t b) { return joined[b]; });
  } else {
    sbcsToUtf8Bulk(s, len, d, size, &i, &w, [=](uint8_t b) { return utf8Form(ascii, high, b); });
  }
  for (; i < len; ++i) {
    const uint8_t* form = utf8Form(ascii, high, s[i]);
    const int32_t length = form[3];
    if (length > size - w) break;
    for (int32_t j = 0; j < length; ++j) d[w + j] = form[j];
    w += length;
  }
  return w;
}

}  // namespace wapstack::i18n

extern "C" {

WAPSTACK_API int32_t iso8859xToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed) {
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  if (!destination) return len;  // one wide character per byte, whatever the id
  const int cs = sbcsIndex(charsetId);
  if (cs < 0 || capacity < 0) return 0;
  const int32_t n = len < capacity ? len : capacity;
  const int32_t done = n >= 64 && simd::enabled() ? simd::sbcsDecode(kSbcsDecode[cs], source, n, destination) : 0;
  decode(kSbcsDecode[cs], source + done, n - done, destination + done);
  if (consumed) *consumed = n;
  return n;
}

WAPSTACK_API int32_t wcsToIso8859x(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size) {
  const int32_t count = (source && sourceCount > 0) ? sourceCount : 0;
  if (!destination) return count;  // one byte per character
  const int cs = sbcsIndex(charsetId);
  if (cs < 0 || size < 0) return 0;
  const int32_t n = count < size ? count : size;
  const uint8_t* row = kSbcsEncodeRows[cs];
  for (int32_t i = 0; i < n; ++i) destination[i] = sbcsEncode(row, source[i]);
  return n;
}

WAPSTACK_API uint16_t SVC_common_winlatin1CharToWcs(uint8_t byte) { return winlatin1ToWcsTable[byte]; }

}  // extern "C"
