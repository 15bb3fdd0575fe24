// Single-byte charset data, generated into tables/sbcs_tables.cpp by
// scripts/gen_sbcs_tables.py.
#pragma once

#include <cstdint>

namespace wapstack::i18n {

// The ISO-8859 charsets other than ISO-8859-1, in the generator's order.
enum Sbcs : int {
  kIso8859_2,
  kIso8859_3,
  kIso8859_4,
  kIso8859_5,
  kIso8859_6,
  kIso8859_7,
  kIso8859_8,
  kIso8859_9,
  kIso8859_10,
  kIso8859_11,
  kIso8859_13,
  kIso8859_14,
  kIso8859_15,
  kIso8859_16,
  kSbcsCount
};

// The wide character of every byte (U+FFFD where unassigned).
extern const uint16_t kSbcsDecode[kSbcsCount][256];

// Encoding of wide character c in charset cs, one lookup:
//   kSbcsEncodeBlocks[kSbcsEncodeRows[cs][kSbcsEncodeSlot[c >> 7]]][c & 0x7F]
// gives the byte, 0x3F (a question mark) where no byte encodes c.
extern const uint8_t kSbcsEncodeSlot[512];
extern const uint8_t* const kSbcsEncodeRows[kSbcsCount];
extern const uint8_t kSbcsEncodeBlocks[][128];

inline uint8_t sbcsEncode(const uint8_t* row, uint16_t c) {
  return kSbcsEncodeBlocks[row[kSbcsEncodeSlot[c >> 7]]][c & 0x7F];
}

// For each byte 0x80..0xFF the UTF-8 bytes of its wide character padded to
// three, then their number; one row per charset of the Sbcs order, then
// windows-1252.
extern const uint8_t kSbcsUtf8[kSbcsCount + 1][128][4];

}  // namespace wapstack::i18n
