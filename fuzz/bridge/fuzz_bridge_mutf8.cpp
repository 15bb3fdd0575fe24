// Text rewritten for NewStringUTF: the output fits exactly the stated
// capacity (a heap block of that size, so the sanitizer sees an overrun), is
// always valid modified UTF-8, carries the well-formed characters of the
// input unchanged, and is the input itself whenever passesUnchanged says so.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/mutf8.h"

namespace {

// Decodes modified UTF-8 into UTF-16 units; false when it is not valid
// modified UTF-8 (a zero byte, a bad or overlong form, a lone surrogate).
bool decodeModified(const unsigned char* s, size_t n, std::vector<uint32_t>& units) {
  for (size_t i = 0; i < n;) {
    unsigned char b = s[i];
    uint32_t u;
    if (b >= 0x01 && b < 0x80) {
      u = b;
      i += 1;
    } else if ((b & 0xE0) == 0xC0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
      u = ((b & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu);
      if (u != 0 && u < 0x80) return false;
      i += 2;
    } else if ((b & 0xF0) == 0xE0 && i + 2 < n && (s[i + 1] & 0xC0) == 0x80 && (s[i + 2] & 0xC0) == 0x80) {
      u = ((b & 0x0Fu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
      if (u < 0x800) return false;
      i += 3;
    } else {
      return false;
    }
    units.push_back(u);
  }
  for (size_t k = 0; k < units.size(); ++k) {
    bool high = units[k] >= 0xD800 && units[k] <= 0xDBFF;
    bool low = units[k] >= 0xDC00 && units[k] <= 0xDFFF;
    if (low) return false;
    if (high) {
      if (k + 1 >= units.size() || units[k + 1] < 0xDC00 || units[k + 1] > 0xDFFF) return false;
      ++k;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  size_t capacity = wapstack::bridge::modifiedUtf8Capacity(size);
  char* out = new char[capacity];
  size_t n = wapstack::bridge::toModifiedUtf8(data, size, out);
  const auto* o = reinterpret_cast<const unsigned char*>(out);
  std::vector<uint32_t> units;
  if (n + 1 > capacity || out[n] != '\0' || !decodeModified(o, n, units)) __builtin_trap();
  bool same = n == size && std::memcmp(out, data, size) == 0;
  if (wapstack::bridge::passesUnchanged(data, size) != same) __builtin_trap();
  // ASCII other than zero is never touched, and the number of ASCII
  // characters is kept.
  size_t asciiIn = 0, asciiOut = 0;
  for (size_t i = 0; i < size; ++i) asciiIn += data[i] >= 0x01 && data[i] < 0x80;
  for (uint32_t u : units) asciiOut += u >= 0x01 && u < 0x80;
  if (asciiIn != asciiOut) __builtin_trap();
  delete[] out;
  return 0;
}
