/*
 * Formats addresses and bytes as text, converts uintvars both ways, and builds and hashes
 * repeatable test bodies; the functions share no state.
 */
#include "wapgw/bytes.h"

#include "support/text_util.h"

#include <cstdio>

namespace wapgw {

std::string dotted(uint32_t ip) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
  return buf;
}

Bytes fromHex(const std::string& text) { return testutil::hexBytes(text); }

std::string toHex(const uint8_t* data, size_t n, size_t max) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n && i < max; ++i) {
    std::snprintf(b, sizeof b, i ? " %02x" : "%02x", data[i]);
    s += b;
  }
  if (n > max) s += " ...";
  return s;
}

// Splits the value into groups of seven bits, lowest first, then writes them highest first with
// the top bit set on all but the last: 300 becomes 82 2c.
void putUintvar(Bytes& out, uint32_t value) {
  uint8_t tmp[5];
  int n = 0;
  do {
    tmp[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  for (int i = n - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(tmp[i] | (i ? 0x80 : 0)));
}

bool readUintvar(const Bytes& in, size_t& at, uint32_t& value) {
  uint64_t v = 0;
  for (int i = 0; i < 5; ++i) {
    if (at >= in.size()) return false;
    uint8_t b = in[at++];
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      // Five groups can hold 35 bits, so a value beyond 32 is refused here.
      if (v > 0xFFFFFFFFu) return false;
      value = static_cast<uint32_t>(v);
      return true;
    }
  }
  return false;
}

Bytes patternBody(size_t n, uint32_t salt) {
  Bytes out;
  out.reserve(n + 16);
  char line[24];
  // A line is 17 bytes while i has at most six digits, so the last overshoots n by at most 16,
  // which the resize cuts off.
  for (uint32_t i = 0; out.size() < n; ++i) {
    int k = std::snprintf(line, sizeof line, "%06u:%04x:line\n", i, (salt + i) & 0xFFFF);
    out.insert(out.end(), line, line + k);
  }
  out.resize(n);
  return out;
}

uint32_t fnv1a(const Bytes& b) {
  uint32_t h = 2166136261u;
  for (uint8_t c : b) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace wapgw
