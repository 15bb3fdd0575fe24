// Well-formedness of UTF-8 text by the rules of Unicode (no overlong forms,
// no encoded surrogates, nothing above U+10FFFF), with ill-formed input
// measured as maximal subparts so that each becomes exactly one U+FFFD. Used
// wherever received text must be made valid before it leaves the library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wapstack {

// Length of the well-formed UTF-8 sequence at p (1 to 4) with its scalar
// value in *cp, or 0 when the bytes there start an ill-formed sequence; in
// that case *bad is the length of its maximal subpart (at least 1).
inline size_t utf8Scan(const unsigned char* p, size_t n, uint32_t* cp, size_t* bad) {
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

}  // namespace wapstack
