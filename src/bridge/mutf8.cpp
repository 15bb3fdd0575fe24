/*
 * Both functions walk the text with the same ASCII shortcut and the same scanner, so they agree on
 * where characters begin. A new rewriting case in the first needs a matching rejection in the
 * second, or text would skip its rewrite.
 */
#include "bridge/mutf8.h"

#include <cstdint>

#include "common/utf8_scan.h"

namespace wapstack::bridge {
namespace {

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
    size_t len = utf8Scan(text + i, n - i, &cp, &bad);
    if (len == 0) {
      o = putThreeByte(o, 0xFFFD);
      i += bad;
    } else if (cp == 0) {
      *o++ = static_cast<char>(0xC0);
      *o++ = static_cast<char>(0x80);
      i += 1;
    } else if (len == 4) {
      // U+1F600 leaves v = 0xF600, which gives D83D and DE00, written as ED A0 BD ED B8 80: six
      // bytes from four.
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
    size_t len = utf8Scan(text + i, n - i, &cp, &bad);
    // Ill-formed, supplementary and zero input are the three cases that toModifiedUtf8 rewrites.
    if (len == 0 || len == 4 || cp == 0) return false;
    i += len;
  }
  return true;
}

}  // namespace wapstack::bridge
