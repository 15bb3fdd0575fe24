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

// Stores the low bytes of the 8 wide characters at s at d when all 8 are
// ASCII, and returns whether they were.
inline bool ascii8(const uint16_t* s, uint8_t* d) {
  uint16_t wide[8];
  std::memcpy(wide, s, sizeof wide);
  uint16_t any = 0;
  for (int i = 0; i < 8; ++i) any |= wide[i];
  if (any >= 0x80) return false;
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(wide[i]);
  std::memcpy(d, bytes, sizeof bytes);
  return true;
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

// Without a room check per character while the worst case (3 bytes a
// character) of 8 characters fits, runs of ASCII 8 at a time; the tail goes
// one character at a time.
int32_t encodeUtf8(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size, int32_t* taken) {
  int32_t i = 0, written = 0;
  while (count - i >= 8 && size - written >= 24) {
    if (ascii8(source + i, destination + written)) {
      i += 8;
      written += 8;
      continue;
    }
    const int32_t end = i + 8;
    for (; i < end; ++i) written += wcToUtf8(source[i], destination + written, 3);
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
