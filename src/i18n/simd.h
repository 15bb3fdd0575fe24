// Vector kernels of the decoders, for processors that have the instructions
// they need: x86-64 with AVX-512 (BW, VL, VBMI, VBMI2), found when the
// library first asks. They take the bulk of long texts; the portable loops
// do the rest, and all of it where the kernels are missing.
#pragma once

#include <cstdint>

namespace wapstack::i18n::simd {

// Whether the kernels run: the processor has them and they are not turned
// off.
bool enabled();

// Turns the kernels off, or back on where the processor has them, so that
// tests run the portable loops on such a processor too.
void setEnabled(bool on);

// Decodes the longest prefix of the n bytes at s made of whole 64-byte
// blocks through the 256 wide characters of a single-byte table, into d.
// Returns the bytes decoded (a multiple of 64, one character each).
int32_t sbcsDecode(const uint16_t* table, const uint8_t* s, int32_t n, uint16_t* d);

// Decodes UTF-8 from *pos, writing characters at d + *produced, while at
// least 66 bytes of source and 64 characters of room are left and the next
// 64 bytes hold only whole characters of one to three bytes (the last may
// end in the two bytes after them). Advances *pos and *produced; writes
// nothing past the characters it produces.
void utf8Decode(const uint8_t* s, int32_t len, uint16_t* d, int32_t capacity, int32_t* pos, int32_t* produced);

}  // namespace wapstack::i18n::simd
