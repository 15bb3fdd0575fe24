// Octet-level WSP encodings: uintvars, short and long integers, value
// lengths, text and token strings, and the size functions the header
// decoders use to step over values.
#include <array>
#include <cstdlib>
#include <cstring>

#include "wapstack/common_alloc.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"

namespace wapstack::wsp {

namespace {

using wapstack::wsp::Writer;

// Bytes 0x09..0x0D: HT, LF and CR are TEXT; VT and FF are not.
constexpr uint8_t kTextControls[5] = {1, 1, 0, 0, 1};

// Writes the minimal uintvar of value to out (5 bytes of room); returns
// the byte count.
int32_t writeBytesUintvar(uint8_t* out, uint32_t value) {
  // Five bytes are enough for any value, since 32 bits in groups of 7 take at most five.
  Writer w{out, 5, 0};
  wapstack::wsp::writeUintvar(w, value);
  return static_cast<int32_t>(w.n);
}

// A uintvar holds at most 32 bits: before a fifth byte the value read may
// have at most 25 bits (a first byte of at most 0x8F), else the fifth byte
// would push bits out of the top.
bool wouldPass32Bits(uint32_t firstFour) { return (firstFour >> 25) != 0; }

}  // namespace

namespace {

// Token characters by octet: 0x21..0x7E but the separators.
constexpr std::array<bool, 256> tokenTable() {
  // Starts all false, so controls, space, 0x7F and the bytes from 0x80 up stay excluded without
  // being named.
  std::array<bool, 256> t{};
  for (int b = 0x21; b <= 0x7E; ++b) t[b] = true;
  // Must follow the loop that sets the range, which would otherwise switch the separators back on.
  for (const char* s = "()<>@,;:\\\"/[]?={}"; *s; ++s) t[static_cast<uint8_t>(*s)] = false;
  return t;
}
constexpr std::array<bool, 256> kTokenChars = tokenTable();

}  // namespace

bool isTokenChar(uint8_t b) { return kTokenChars[b]; }

// Accepts all bytes from 0x80 up, so UTF-8 text passes. 0x7F is refused; it serves as the quote
// mark in front of a text.
bool isTextChar(uint8_t b) {
  if (b >= 0x80 || (b >= 0x20 && b <= 0x7E)) return true;
  if (b >= 0x09 && b <= 0x0D) return kTextControls[b - 0x09] != 0;
  return false;
}

}  // namespace wapstack::wsp

using wapstack::wsp::isTextChar;
using wapstack::wsp::isTokenChar;
using wapstack::wsp::wouldPass32Bits;

extern "C" {

// Moves the cursor past one to five bytes, for which the caller must have room. 300 becomes 0x82
// 0x2C and returns 2.
WAPSTACK_API int32_t SVC_wsp_encodeUintvar(uint8_t** cursor, uint32_t value) {
  if (!cursor || !*cursor) return -1;
  int32_t n = wapstack::wsp::writeBytesUintvar(*cursor, value);
  *cursor += n;
  return n;
}

// Returns 1 or 0, not a byte count. A failed read leaves the cursor advanced and value partly
// filled, so neither may be used afterwards.
WAPSTACK_API int32_t SVC_wsp_decodeUintvar(const uint8_t** cursor, uint32_t* value) {
  if (!cursor || !*cursor || !value) return 0;
  *value = 0;
  for (int i = 0; i < 5; ++i) {
    uint8_t b = *(*cursor)++;
    // Tested before the shift, while the lost bits can still be seen. 8F FF FF FF 7F passes and
    // gives 0xFFFFFFFF; a first byte of 0x90 fails here.
    if (i == 4 && wouldPass32Bits(*value)) return 0;
    *value = (*value << 7) | (b & 0x7Fu);
    if (b < 0x80) return 1;
  }
  return 0;
}

// The bounded form: it reads at most *limit bytes and returns how many it used. value is written
// on success alone, but the cursor moves even on failure, and *limit is not reduced.
WAPSTACK_API int32_t wsp_expandUintVar(const uint8_t** cursor, const int32_t* limit, uint32_t* value) {
  if (!cursor || !*cursor || !limit || !value || *limit <= 0) return -1;
  uint32_t v = 0;
  int32_t max = *limit < 5 ? *limit : 5;
  for (int32_t i = 0; i < max; ++i) {
    uint8_t b = *(*cursor)++;
    if (i == 4 && wouldPass32Bits(v)) return -1;
    v = (v << 7) | (b & 0x7Fu);
    if (b < 0x80) {
      *value = v;
      return i + 1;
    }
  }
  // Reached when the limit, or the fifth byte, still has its continuation bit set.
  return -1;
}

WAPSTACK_API int32_t SVC_wsp_encodeShortInteger(uint8_t** cursor, uint32_t value) {
  if (!cursor || !*cursor || value > 127) return 0;
  *(*cursor)++ = static_cast<uint8_t>(0x80 | value);
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_decodeShortInteger(const uint8_t** cursor, uint32_t* value) {
  if (!cursor || !*cursor || !value || **cursor < 0x80) return 0;
  *value = *(*cursor)++ & 0x7Fu;
  return 1;
}

// Refuses values below 128, which belong to the short form. 300 (0x012C) becomes 02 01 2C: the
// byte count, then the value with its high byte first.
WAPSTACK_API int32_t SVC_wsp_encodeLongInteger(uint8_t** cursor, uint32_t value) {
  if (!cursor || !*cursor || value < 128) return 0;
  int n = 0;
  for (uint32_t v = value; v != 0; v >>= 8) ++n;
  uint8_t* p = *cursor;
  *p++ = static_cast<uint8_t>(n);
  for (int i = n - 1; i >= 0; --i) *p++ = static_cast<uint8_t>(value >> (8 * i));
  *cursor = p;
  return 1;
}

// Works on a copy of the cursor, so a refused length leaves both cursor and value as they were.
WAPSTACK_API int32_t SVC_wsp_decodeLongInteger(const uint8_t** cursor, uint32_t* value) {
  if (!cursor || !*cursor || !value) return 0;
  const uint8_t* p = *cursor;
  uint8_t n = *p++;
  if (n < 1 || n > 4) return 0;
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | *p++;
  *value = v;
  *cursor = p;
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_encodeIntegerValue(uint8_t** cursor, uint32_t value) {
  if (!cursor || !*cursor) return 0;
  return value <= 127 ? SVC_wsp_encodeShortInteger(cursor, value) : SVC_wsp_encodeLongInteger(cursor, value);
}

// The high bit of the first byte picks the form. Bytes from 0x20 to 0x7F go to the long form and
// fail there as lengths above 4.
WAPSTACK_API int32_t SVC_wsp_decodeIntegerValue(const uint8_t** cursor, uint32_t* value) {
  if (!cursor || !*cursor || !value) return 0;
  return **cursor >= 0x80 ? SVC_wsp_decodeShortInteger(cursor, value) : SVC_wsp_decodeLongInteger(cursor, value);
}

WAPSTACK_API int32_t SVC_wsp_encodeValueLength(uint8_t** cursor, uint32_t length) {
  if (!cursor || !*cursor) return -1;
  // 31 is itself the mark for a uintvar length, so 30 is the last one-byte length. 31 is sent as
  // 1F 1F and returns 2.
  if (length <= 30) {
    *(*cursor)++ = static_cast<uint8_t>(length);
    return 1;
  }
  *(*cursor)++ = 0x1F;
  return 1 + SVC_wsp_encodeUintvar(cursor, length);
}

WAPSTACK_API int32_t SVC_wsp_decodeValueLength(const uint8_t** cursor, uint32_t* length) {
  if (!cursor || !*cursor || !length) return 0;
  uint8_t b = **cursor;
  if (b <= 30) {
    *length = b;
    ++*cursor;
    return 1;
  }
  if (b != 0x1F) return 0;
  // From here on the cursor has moved, even if the uintvar then fails; a first byte above 0x1F
  // leaves it in place.
  ++*cursor;
  return SVC_wsp_decodeUintvar(cursor, length);
}

// Accepts a short integer, a counted big-endian number or 0x1F with a uintvar. Cursor, remaining
// and value change together at the end, so a failure alters none of them.
WAPSTACK_API int32_t wsp_getIntValue(const uint8_t** cursor, int32_t* remaining, uint32_t* value) {
  if (!cursor || !*cursor || !remaining || !value || *remaining < 1) return -1;
  const uint8_t* p = *cursor;
  uint8_t b = p[0];
  int32_t used;
  uint32_t v = 0;
  if (b >= 0x80) {
    v = b & 0x7Fu;
    used = 1;
  } else if (b <= 30) {
    // The count byte itself takes one of the remaining bytes. A count of 0 is accepted and gives
    // the value 0.
    if (b > *remaining - 1) return -1;
    for (int i = 1; i <= b; ++i) v = (v << 8) | p[i];
    used = 1 + b;
  } else if (b == 0x1F) {
    const uint8_t* q = p + 1;
    int32_t limit = *remaining - 1;
    int32_t n = wsp_expandUintVar(&q, &limit, &v);
    if (n < 0) return -1;
    used = 1 + n;
  } else {
    return -1;
  }
  *value = v;
  *cursor = p + used;
  *remaining -= used;
  return used;
}

WAPSTACK_API int32_t SVC_wsp_encodeTextString(uint8_t** cursor, const char* text) {
  if (!cursor || !*cursor || !text) return 0;
  size_t n = std::strlen(text);
  // The whole text is checked before anything is written, so a refusal leaves the output
  // untouched.
  for (size_t i = 0; i < n; ++i)
    if (!isTextChar(static_cast<uint8_t>(text[i]))) return 0;
  uint8_t* p = *cursor;
  // Without this quote, a first byte of 0x80 or more would read as a short integer or token.
  if (n > 0 && static_cast<uint8_t>(text[0]) >= 0x80) *p++ = 0x7F;
  std::memcpy(p, text, n + 1);
  *cursor = p + n + 1;
  return 1;
}

WAPSTACK_API char* SVC_wsp_decodeTextString(const uint8_t** cursor, int32_t* length, WspAllocFn alloc) {
  if (!cursor || !*cursor || !length || !alloc) return nullptr;
  const uint8_t* p = *cursor;
  if (*p == 0x7F) ++p;
  size_t n = std::strlen(reinterpret_cast<const char*>(p));
  auto* out = static_cast<char*>(alloc(n + 1));
  if (!out) return nullptr;
  std::memset(out, 0, n + 1);
  int32_t kept = 0;
  // Drops bytes that are not text. For 61 01 62 00 the result is "ab" with length 2, while the
  // cursor moves by all 4 bytes.
  for (size_t i = 0; i < n; ++i)
    if (isTextChar(p[i])) out[kept++] = static_cast<char>(p[i]);
  *length = kept;
  *cursor = p + n + 1;
  return out;
}

WAPSTACK_API int32_t SVC_wsp_encodeTokenString(uint8_t** cursor, const char* text) {
  // Unlike a text string, a token may not be empty.
  if (!cursor || !*cursor || !text || !*text) return 0;
  size_t n = std::strlen(text);
  for (size_t i = 0; i < n; ++i)
    if (!isTokenChar(static_cast<uint8_t>(text[i]))) return 0;
  std::memcpy(*cursor, text, n + 1);
  *cursor += n + 1;
  return 1;
}

WAPSTACK_API char* SVC_wsp_decodeTokenString(const uint8_t** cursor, int32_t* length, WspAllocFn alloc) {
  if (!cursor || !*cursor || !length || !alloc) return nullptr;
  const uint8_t* p = *cursor;
  size_t n = std::strlen(reinterpret_cast<const char*>(p));
  auto* out = static_cast<char*>(alloc(n + 1));
  if (!out) return nullptr;
  std::memset(out, 0, n + 1);
  int32_t kept = 0;
  for (size_t i = 0; i < n; ++i)
    if (isTokenChar(p[i])) out[kept++] = static_cast<char>(p[i]);
  // Nothing usable was left; the cursor and length stay unchanged.
  if (kept == 0) {
    SVC_common_free(out);  // releases plain heap blocks and accounted ones alike
    return nullptr;
  }
  *length = kept;
  *cursor = p + n + 1;
  return out;
}

WAPSTACK_API char* wsp_strdup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(wapstack::wsp::codecMalloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// Stops at the first byte outside 0x20 to 0x7F, not just at a NUL, and does not count it.
WAPSTACK_API int32_t wsp_strlen(const uint8_t* text) {
  if (!text) return -1;
  int32_t n = 0;
  while (static_cast<uint8_t>(text[n] - 32) < 96) ++n;
  return n;
}

// The size includes the NUL: "abc" gives 4, or -1 when max is 3.
WAPSTACK_API int32_t fnHeader_strlenN(const uint8_t* text, int32_t max) {
  if (!text || max <= 0) return -1;
  const void* nul = std::memchr(text, 0, static_cast<size_t>(max));
  if (!nul) return -1;
  return static_cast<int32_t>(static_cast<const uint8_t*>(nul) - text) + 1;
}

WAPSTACK_API int32_t GetParaValueLength(const uint8_t* p, int32_t available) {
  // Refusing values below 1 keeps a negative count from becoming a huge unsigned one in the cast.
  if (!p || available < 1) return -1;
  return wapstack::wsp::valueSize(wapstack::wsp::Cursor{p, static_cast<uint32_t>(available)});
}

WAPSTACK_API int32_t fnPUB_CompactUintVar(uint8_t* out, int32_t value) {
  if (!out) return 0;
  // Zero takes this branch and is written as the single byte 0x00; the cast below sees positive
  // values alone.
  if (value <= 0) {
    out[0] = static_cast<uint8_t>(value & 0x7F);
    return 1;
  }
  return wapstack::wsp::writeBytesUintvar(out, static_cast<uint32_t>(value));
}

}  // extern "C"
