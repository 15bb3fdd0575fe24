// Small helpers of the transfer encodings: hex digits and base64 symbols.
#include <cstdint>

#include "wapstack/textenc.h"

extern "C" {

WAPSTACK_API int32_t encodeByte(int32_t value) {
  if (value < 0 || value > 15) return -1;
  return "0123456789ABCDEF"[value];
}

// Writes three bytes without a terminator, so out needs room for three: 0x3D gives "=3D".
WAPSTACK_API int32_t encode1to3(uint8_t byte, uint8_t* out) {
  out[0] = '=';
  out[1] = static_cast<uint8_t>(encodeByte(byte >> 4));
  out[2] = static_cast<uint8_t>(encodeByte(byte & 15));
  return 3;
}

WAPSTACK_API int32_t decodeByte(int32_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

WAPSTACK_API int32_t decode3to1(const uint8_t* in, uint8_t* out) {
  if (!in || in[0] != '=') return 0;
  const int32_t hi = decodeByte(in[1]);
  if (hi < 0) return 0;
  // in[2] is read only after in[1] proved to be a hex digit, so a terminated string cut short is
  // not read past its end.
  const int32_t lo = decodeByte(in[2]);
  if (lo < 0) return 0;
  if (out) *out = static_cast<uint8_t>(hi << 4 | lo);
  return 1;
}

WAPSTACK_API int32_t get_alphabet_index(int32_t c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // Padding gets its own index just above the 64 symbol values, which tells it from an invalid
  // character.
  if (c == '=') return 64;
  return -1;
}

}
