// Constant tables of the double-byte charsets, generated into
// src/i18n/tables/dbcs_*.cpp by scripts/gen_dbcs_tables.py.
//
// Per charset: the decoding table (rows of lead bytes by columns of trail
// bytes, U+FFFD for an unassigned cell), the encoding index (records of 32
// characters with a presence bitmap, sorted and not overlapping), the code
// array beside it (lead byte high, trail byte low, in character order), and
// the same characters cut at the aligned blocks of 32 for the encoders: the
// block index (aligned block to its DbcsBlock; 0, the empty block, when it
// holds no character) and the blocks (see blockPosition).
#ifndef WAPSTACK_I18N_DBCS_TABLES_H
#define WAPSTACK_I18N_DBCS_TABLES_H

#include <cstdint>

#include "wapstack/i18n.h"

namespace wapstack::dbcs {

inline constexpr int kBlockCount = 0x10000 / 32;

// An aligned block of 32 characters: which of them the charset has, and
// the code-array position of the first character of each byte of the bitmap.
struct DbcsBlock {
  uint32_t bitmap;
  uint16_t byteBase[4];
};

inline constexpr int kGb2312Rows = 81, kGb2312Columns = 94;
inline constexpr int kGbkRows = 126, kGbkColumns = 191;
inline constexpr int kBig5Rows = 89, kBig5Columns = 157;

extern const uint16_t kGb2312Decode[kGb2312Rows * kGb2312Columns];
extern const DbcsIndexRecord kGb2312Index[];
extern const int32_t kGb2312IndexCount;
extern const uint16_t kGb2312Codes[];
extern const int32_t kGb2312CodeCount;
extern const DbcsBlock kGb2312Blocks[];
extern const uint16_t kGb2312BlockIndex[kBlockCount];

extern const uint16_t kGbkDecode[kGbkRows * kGbkColumns];
extern const DbcsIndexRecord kGbkIndex[];
extern const int32_t kGbkIndexCount;
extern const uint16_t kGbkCodes[];
extern const int32_t kGbkCodeCount;
extern const DbcsBlock kGbkBlocks[];
extern const uint16_t kGbkBlockIndex[kBlockCount];

extern const uint16_t kBig5Decode[kBig5Rows * kBig5Columns];
extern const DbcsIndexRecord kBig5Index[];
extern const int32_t kBig5IndexCount;
extern const uint16_t kBig5Codes[];
extern const int32_t kBig5CodeCount;
extern const DbcsBlock kBig5Blocks[];
extern const uint16_t kBig5BlockIndex[kBlockCount];

// Set bits of a 32-bit word, without a library call where the target has
// no population-count instruction enabled.
inline uint32_t bitCount(uint32_t x) {
#if defined(__POPCNT__)
  return static_cast<uint32_t>(__builtin_popcount(x));
#endif
  x = x - ((x >> 1) & 0x55555555u);
  x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0Fu;
  return (x * 0x01010101u) >> 24;
}

// Set bits of the numbers 0 to 127, and for each bit of a 32-bit bitmap
// the mask of the bits below it in its own byte.
struct SmallBitCounts {
  uint8_t count[128];
  uint32_t belowInByte[32];
  constexpr SmallBitCounts() : count(), belowInByte() {
    for (int v = 1; v < 128; ++v) count[v] = static_cast<uint8_t>(count[v >> 1] + (v & 1));
    for (int bit = 0; bit < 32; ++bit) belowInByte[bit] = ((1u << (bit & 7)) - 1u) << (bit & 24);
  }
};
inline constexpr SmallBitCounts kSmallBitCounts;

inline constexpr uint32_t kNoPosition = 0xFFFFFFFFu;

// The code-array position of `wc` through the aligned blocks (the same
// answer as dbcsBinSearch over the charset's index, kNoPosition for -1):
// the base of its byte of the bitmap plus the characters before it in that
// byte.
inline uint32_t blockPosition(const DbcsBlock* blocks, const uint16_t* blockIndex, uint32_t wc) {
  const DbcsBlock& block = blocks[blockIndex[wc >> 5]];
  const uint32_t bit = wc & 31u;
  const uint32_t bitmap = block.bitmap;
  if (!((bitmap >> bit) & 1u)) return kNoPosition;
  const uint32_t below = (bitmap & kSmallBitCounts.belowInByte[bit]) >> (bit & 24u);
  return block.byteBase[bit >> 3] + kSmallBitCounts.count[below];
}

}  // namespace wapstack::dbcs

#endif
