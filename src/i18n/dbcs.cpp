// GB2312, GBK and Big5: decoders, cell lookups, one-character encoders and
// the compact encoding index search.
//
// Decoding reads the lead x trail table directly. Encoding finds the
// character's place in the code array through the charset's aligned blocks
// of 32 characters (blockPosition: a few table reads instead of a binary
// search, and exactly what dbcsBinSearch answers over the compact index).
// The one-character encoders and dbcsEncodeRun share that lookup, with the
// charset's tables fixed at compile time; dbcsEncodeRun does no room check
// while the room left holds two bytes for every character left.
#include "i18n/dbcs.h"

#include <cstdint>
#include <limits>

#include "i18n/dbcs_tables.h"
#include "wapstack/i18n.h"

namespace wapstack::dbcs {
namespace {

constexpr uint16_t kReplacement = 0xFFFD;
constexpr uint8_t kQuestionMark = 0x3F;

struct Gb2312 {
  // Leads 0xA1-0xF7 (0xAA-0xAF included: they pair with a trail and give
  // U+FFFD), trails 0xA1-0xFE.
  static bool isLead(uint8_t b) { return b >= 0xA1 && b <= 0xF7; }
  static bool isTrail(uint8_t t) { return t >= 0xA1 && t <= 0xFE; }
  static uint16_t cell(uint8_t lead, uint8_t trail) {
    if (lead >= 0xAA && lead <= 0xAF) return kReplacement;
    int row = lead <= 0xA9 ? lead - 0xA1 : lead - 0xA7;
    return kGb2312Decode[row * kGb2312Columns + (trail - 0xA1)];
  }
};

struct Gbk {
  static bool isLead(uint8_t b) { return b >= 0x81 && b <= 0xFE; }
  static bool isTrail(uint8_t t) { return t >= 0x40 && t <= 0xFE && t != 0x7F; }
  static uint16_t cell(uint8_t lead, uint8_t trail) {
    return kGbkDecode[(lead - 0x81) * kGbkColumns + (trail - 0x40)];
  }
};

// Big5 trail bytes fall in two ranges; a column table avoids a branch per
// character on which one.
struct Big5Columns {
  uint8_t column[256];
  constexpr Big5Columns() : column() {
    for (int t = 0; t < 256; ++t)
      column[t] = t >= 0x40 && t <= 0x7E ? static_cast<uint8_t>(t - 0x40)
                  : t >= 0xA1 && t <= 0xFE ? static_cast<uint8_t>(t - 0x62)
                                           : 0xFF;
  }
};
constexpr Big5Columns kBig5Column;

struct Big5 {
  static bool isLead(uint8_t b) { return b >= 0xA1 && b <= 0xF9; }
  static bool isTrail(uint8_t t) { return kBig5Column.column[t] != 0xFF; }
  static uint16_t cell(uint8_t lead, uint8_t trail) {
    return kBig5Decode[(lead - 0xA1) * kBig5Columns + kBig5Column.column[trail]];
  }
};

// Decoder loop shared by the three charsets. With a null destination only
// the count matters, so the table is not read.
template <class Charset, bool kStore>
int32_t decodeLoop(const uint8_t* source, int32_t length, uint16_t* destination, int32_t limit,
                   int32_t* consumed) {
  int32_t pos = 0;
  int32_t produced = 0;
  while (produced < limit && pos < length) {
    uint8_t b = source[pos];
    uint16_t wc;
    if (b < 0x80) {
      wc = b;
      ++pos;
    } else if (Charset::isLead(b)) {
      if (pos + 1 >= length) break;  // a lone lead at the end waits for its trail
      uint8_t trail = source[pos + 1];
      if (Charset::isTrail(trail)) {
        wc = kStore ? Charset::cell(b, trail) : 0;
        pos += 2;
      } else {
        wc = kReplacement;
        ++pos;
      }
    } else {
      wc = kReplacement;
      ++pos;
    }
    if constexpr (kStore) destination[produced] = wc;
    ++produced;
  }
  if (consumed != nullptr) *consumed = pos;
  return produced;
}

template <class Charset>
int32_t decode(const uint8_t* source, int32_t length, uint16_t* destination, int32_t capacity,
               int32_t* consumed) {
  if (source == nullptr) length = 0;
  if (destination == nullptr) return decodeLoop<Charset, false>(source, length, nullptr, length, consumed);
  return decodeLoop<Charset, true>(source, length, destination, capacity, consumed);
}

// The encoding tables of one charset.
struct Gb2312Blocks {
  static constexpr const DbcsBlock* blocks = kGb2312Blocks;
  static constexpr const uint16_t* blockIndex = kGb2312BlockIndex;
  static constexpr const uint16_t* codes = kGb2312Codes;
};
struct GbkBlocks {
  static constexpr const DbcsBlock* blocks = kGbkBlocks;
  static constexpr const uint16_t* blockIndex = kGbkBlockIndex;
  static constexpr const uint16_t* codes = kGbkCodes;
};
struct Big5Blocks {
  static constexpr const DbcsBlock* blocks = kBig5Blocks;
  static constexpr const uint16_t* blockIndex = kBig5BlockIndex;
  static constexpr const uint16_t* codes = kBig5Codes;
};

// Bytes of one character: 1 for ASCII and for '?', 2 for a charset code.
template <class Tables>
inline int32_t charLength(uint16_t wc) {
  return wc >= 0x80 && blockPosition(Tables::blocks, Tables::blockIndex, wc) != kNoPosition ? 2 : 1;
}

// Writes one character where there is room for two bytes; returns the end
// of what it wrote.
template <class Tables>
inline uint8_t* put(uint16_t wc, uint8_t* out) {
  if (wc < 0x80) {
    *out = static_cast<uint8_t>(wc);
    return out + 1;
  }
  const uint32_t position = blockPosition(Tables::blocks, Tables::blockIndex, wc);
  if (position == kNoPosition) {
    *out = kQuestionMark;
    return out + 1;
  }
  const uint16_t code = Tables::codes[position];
  out[0] = static_cast<uint8_t>(code >> 8);
  out[1] = static_cast<uint8_t>(code & 0xFF);
  return out + 2;
}

// The one-character encoder: returns 1 for ASCII and for '?', 2 for a
// charset code, and writes the bytes only when they all fit in `room`
// (with room for two the string encoder's put does it all).
template <class Tables>
int32_t encode(uint16_t wc, uint8_t* destination, int32_t room) {
  if (destination != nullptr && room >= 2) return static_cast<int32_t>(put<Tables>(wc, destination) - destination);
  const int32_t length = charLength<Tables>(wc);
  if (length == 1 && destination != nullptr && room == 1) put<Tables>(wc, destination);
  return length;
}

template <class Tables>
int32_t encodeRun(const uint16_t* source, int32_t count, uint8_t* destination, int32_t size) {
  if (source == nullptr || count < 0) count = 0;
  if (destination == nullptr) {
    int64_t need = 0;
    for (int32_t i = 0; i < count; ++i) need += charLength<Tables>(source[i]);
    return need > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(need);
  }
  int32_t i = 0;
  int32_t written = 0;
  // A character takes at most two bytes, so the next (room / 2) characters
  // fit without a check. Each such stretch uses at least half of the room,
  // so a few stretches bring the room down to one byte.
  for (;;) {
    int32_t stretch = (size - written) / 2;
    if (stretch > count - i) stretch = count - i;
    if (stretch <= 0) break;
    uint8_t* out = destination + written;
    for (const uint16_t *in = source + i, *end = in + stretch; in != end; ++in) out = put<Tables>(*in, out);
    i += stretch;
    written = static_cast<int32_t>(out - destination);
  }
  // At most one byte of room is left: one more ASCII character or '?' may fit.
  if (i < count && written < size && charLength<Tables>(source[i]) == 1) put<Tables>(source[i], destination + written++);
  return written;
}

}  // namespace
}  // namespace wapstack::dbcs

using namespace wapstack::dbcs;

extern "C" {

WAPSTACK_API int32_t i18n_gb2312ToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination,
                                      int32_t capacity, int32_t* consumed) {
  return decode<Gb2312>(source, sourceLength, destination, capacity, consumed);
}

WAPSTACK_API int32_t i18n_gbkToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination,
                                   int32_t capacity, int32_t* consumed) {
  return decode<Gbk>(source, sourceLength, destination, capacity, consumed);
}

WAPSTACK_API int32_t i18n_big5ToWcs(const uint8_t* source, int32_t sourceLength, uint16_t* destination,
                                    int32_t capacity, int32_t* consumed) {
  return decode<Big5>(source, sourceLength, destination, capacity, consumed);
}

// The cell lookups answer U+FFFD for a pair outside the charset's grid
// rather than reading outside the table.
WAPSTACK_API uint16_t i18n_gb2312_gbToWc(uint8_t lead, uint8_t trail) {
  if (!Gb2312::isLead(lead) || !Gb2312::isTrail(trail)) return kReplacement;
  return Gb2312::cell(lead, trail);
}

WAPSTACK_API uint16_t i18n_gbk_gbToWc(uint8_t lead, uint8_t trail) {
  if (!Gbk::isLead(lead) || !Gbk::isTrail(trail)) return kReplacement;
  return Gbk::cell(lead, trail);
}

WAPSTACK_API uint16_t i18n_big5_big5ToWc(uint8_t lead, uint8_t trail) {
  if (!Big5::isLead(lead) || !Big5::isTrail(trail)) return kReplacement;
  return Big5::cell(lead, trail);
}

WAPSTACK_API int32_t i18n_gb2312_wcToGb(uint16_t wc, uint8_t* destination, int32_t room) {
  return encode<Gb2312Blocks>(wc, destination, room);
}

WAPSTACK_API int32_t i18n_gbk_wcToGb(uint16_t wc, uint8_t* destination, int32_t room) {
  return encode<GbkBlocks>(wc, destination, room);
}

WAPSTACK_API int32_t i18n_big5_wcToBig5(uint16_t wc, uint8_t* destination, int32_t room) {
  return encode<Big5Blocks>(wc, destination, room);
}

WAPSTACK_API int32_t dbcsBinSearch(const DbcsIndexRecord* index, int32_t recordCount, uint16_t character) {
  if (index == nullptr) return -1;
  int32_t low = 0;
  int32_t high = recordCount - 1;
  while (low <= high) {
    int32_t middle = low + (high - low) / 2;
    const DbcsIndexRecord& record = index[middle];
    if (character < record.first) {
      high = middle - 1;
    } else if (static_cast<uint32_t>(character) > static_cast<uint32_t>(record.first) + 31u) {
      low = middle + 1;
    } else {
      uint32_t i = static_cast<uint32_t>(character - record.first);
      if (!((record.bitmap >> i) & 1u)) return -1;
      return record.base + static_cast<int32_t>(bitCount(record.bitmap & ((1u << i) - 1u)));
    }
  }
  return -1;
}

}  // extern "C"

int32_t wapstack::dbcs::dbcsEncodeRun(int32_t charsetId, const uint16_t* source, int32_t count,
                                      uint8_t* destination, int32_t size) {
  switch (charsetId) {
    case 936: return encodeRun<GbkBlocks>(source, count, destination, size);
    case 20936: return encodeRun<Gb2312Blocks>(source, count, destination, size);
    case 950: return encodeRun<Big5Blocks>(source, count, destination, size);
    default: return -1;
  }
}
