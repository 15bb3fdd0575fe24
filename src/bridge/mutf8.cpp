#include "bridge/mutf8.h"

#include <cstdint>

namespace wapstack::bridge {
namespace {

// Length of the well-formed UTF-8 sequence at p (1 to 4) with its scalar
// value in *cp, or 0 when the bytes there start an ill-formed sequence; in
// that case *bad is the length of its maximal subpart (at least 1).
size_t decodeOne(const unsigned char* p, size_t n, uint32_t* cp, size_t* bad) {
  unsigned char b = p[0];
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t need;
  uint32_t value;
  unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    value = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;       // no overlong forms
    else if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    value = b & 0x07;
    if (b == 0xF0) lo = 0x90;       // no overlong forms
    else if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    *bad = 1;
    return 0;
  }
  for (size_t i = 1; i < need; ++i) {
    unsigned char c = i < n ? p[i] : 0;
    bool ok = i < n && (i == 1 ? (c >= lo && c <= hi) : (c >= 0x80 && c <= 0xBF));
    if (!ok) {
      *bad = i;
      return 0;
    }
    value = (value << 6) | (c & 0x3F);
  }
  *cp = value;
  return need;
}

char* putThreeByte(char* o, uint32_t unit) {
  *o++ = static_cast<char>(0xE0 | (unit >> 12));
  *o++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
  *o++ = static_cast<char>(0x80 | (unit & 0x3F));
  return o;
}

}  // namespace

size_t toModifiedUtf8(const unsigned char* text, size_t n, char* out) {
  char* o = out;
  size_t i = 0;
  while (i < n) {
    unsigned char b = text[i];
    if (b != 0 && b < 0x80) {  // the common case: plain ASCII
      *o++ = static_cast<char>(b);
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t bad = 0;
    size_t len = decodeOne(text + i, n - i, &cp, &bad);
    if (len == 0) {
      o = putThreeByte(o, 0xFFFD);
      i += bad;
    } else if (cp == 0) {
      *o++ = static_cast<char>(0xC0);
      *o++ = static_cast<char>(0x80);
      i += 1;
    } else if (len == 4) {
      uint32_t v = cp - 0x10000;
      o = putThreeByte(o, 0xD800 | (v >> 10));
      o = putThreeByte(o, 0xDC00 | (v & 0x3FF));
      i += 4;
    } else {
      for (size_t k = 0; k < len; ++k) *o++ = static_cast<char>(text[i + k]);
      i += len;
    }
  }
  *o = '\0';
  return static_cast<size_t>(o - out);
}

bool passesUnchanged(const unsigned char* text, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = text[i];
    if (b != 0 && b < 0x80) {
      ++i;
      continue;
    }
    uint32_t cp = 0;
    size_t bad = 0;
    size_t len = decodeOne(text + i, n - i, &cp, &bad);
    if (len == 0 || len == 4 || cp == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace wapstack::bridge
