// Constant tables of the double-byte charsets, generated into
// src/i18n/tables/dbcs_*.cpp by scripts/gen_dbcs_tables.py.
//
// Per charset: the decoding table (rows of lead bytes by columns of trail
// bytes, U+FFFD for an unassigned cell), the encoding index (records of 32
// characters with a presence bitmap, sorted and not overlapping), the code
// array beside it (lead byte high, trail byte low, in character order), and
// the block map: for each aligned block of 32 characters, the first index
// record whose span reaches into the block, or kNoRecord.
#ifndef WAPSTACK_I18N_DBCS_TABLES_H
#define WAPSTACK_I18N_DBCS_TABLES_H

#include <cstdint>

#include "wapstack/i18n.h"

namespace wapstack::dbcs {

inline constexpr uint16_t kNoRecord = 0xFFFF;
inline constexpr int kBlockMapSize = 0x10000 / 32;

inline constexpr int kGb2312Rows = 81, kGb2312Columns = 94;
inline constexpr int kGbkRows = 126, kGbkColumns = 191;
inline constexpr int kBig5Rows = 89, kBig5Columns = 157;

extern const uint16_t kGb2312Decode[kGb2312Rows * kGb2312Columns];
extern const DbcsIndexRecord kGb2312Index[];
extern const int32_t kGb2312IndexCount;
extern const uint16_t kGb2312Codes[];
extern const int32_t kGb2312CodeCount;
extern const uint16_t kGb2312BlockMap[kBlockMapSize];

extern const uint16_t kGbkDecode[kGbkRows * kGbkColumns];
extern const DbcsIndexRecord kGbkIndex[];
extern const int32_t kGbkIndexCount;
extern const uint16_t kGbkCodes[];
extern const int32_t kGbkCodeCount;
extern const uint16_t kGbkBlockMap[kBlockMapSize];

extern const uint16_t kBig5Decode[kBig5Rows * kBig5Columns];
extern const DbcsIndexRecord kBig5Index[];
extern const int32_t kBig5IndexCount;
extern const uint16_t kBig5Codes[];
extern const int32_t kBig5CodeCount;
extern const uint16_t kBig5BlockMap[kBlockMapSize];

// The code-array position of `wc` through the block map: the same answer as
// dbcsBinSearch over the same index, without the search.
inline int32_t blockMapLookup(const DbcsIndexRecord* index, int32_t count, const uint16_t* blockMap,
                              uint16_t wc) {
  uint32_t r = blockMap[wc >> 5];
  if (r == kNoRecord) return -1;
  // An aligned block meets at most two records: the one found and the next.
  for (int k = 0; k < 2 && r < static_cast<uint32_t>(count); ++k, ++r) {
    const DbcsIndexRecord& rec = index[r];
    if (wc < rec.first) return -1;
    uint32_t i = static_cast<uint32_t>(wc - rec.first);
    if (i < 32) {
      if (!((rec.bitmap >> i) & 1u)) return -1;
      uint32_t below = rec.bitmap & ((1u << i) - 1u);
      return rec.base + __builtin_popcount(below);
    }
  }
  return -1;
}

}  // namespace wapstack::dbcs

#endif
