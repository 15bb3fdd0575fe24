// GB2312, GBK and Big5: decoding cases, encoders, round trips over every
// cell, the encoding indexes and the aligned-block lookup.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "i18n/dbcs_tables.h"
#include "wapstack/i18n.h"

namespace {

using Decoder = int32_t (*)(const uint8_t*, int32_t, uint16_t*, int32_t, int32_t*);
using Encoder = int32_t (*)(uint16_t, uint8_t*, int32_t);
using CellLookup = uint16_t (*)(uint8_t, uint8_t);

struct Charset {
  const char* name;
  Decoder decode;
  Encoder encode;
  CellLookup cell;
  std::vector<uint8_t> leads;
  std::vector<uint8_t> trails;
  const DbcsIndexRecord* index;
  int32_t indexCount;
  const uint16_t* codes;
  int32_t codeCount;
  const wapstack::dbcs::DbcsBlock* blocks;
  const uint16_t* blockIndex;
};

std::vector<uint8_t> range(int from, int to, int skip = -1) {
  std::vector<uint8_t> v;
  for (int b = from; b <= to; ++b)
    if (b != skip) v.push_back(static_cast<uint8_t>(b));
  return v;
}

std::vector<uint8_t> big5Trails() {
  std::vector<uint8_t> v = range(0x40, 0x7E);
  for (uint8_t b : range(0xA1, 0xFE)) v.push_back(b);
  return v;
}

const std::vector<Charset>& charsets() {
  using namespace wapstack::dbcs;
  static const std::vector<Charset> all = {
      {"GB2312", i18n_gb2312ToWcs, i18n_gb2312_wcToGb, i18n_gb2312_gbToWc, range(0xA1, 0xF7),
       range(0xA1, 0xFE), kGb2312Index, kGb2312IndexCount, kGb2312Codes, kGb2312CodeCount, kGb2312Blocks,
       kGb2312BlockIndex},
      {"GBK", i18n_gbkToWcs, i18n_gbk_wcToGb, i18n_gbk_gbToWc, range(0x81, 0xFE), range(0x40, 0xFE, 0x7F),
       kGbkIndex, kGbkIndexCount, kGbkCodes, kGbkCodeCount, kGbkBlocks, kGbkBlockIndex},
      {"Big5", i18n_big5ToWcs, i18n_big5_wcToBig5, i18n_big5_big5ToWc, range(0xA1, 0xF9), big5Trails(),
       kBig5Index, kBig5IndexCount, kBig5Codes, kBig5CodeCount, kBig5Blocks, kBig5BlockIndex},
  };
  return all;
}

const Charset& charset(const std::string& name) {
  for (const Charset& c : charsets())
    if (name == c.name) return c;
  throw std::runtime_error(name);
}

// --- decoding -----------------------------------------------------------

struct DecodeCase {
  const char* charset;
  std::vector<uint8_t> input;
  std::vector<uint16_t> output;
  int32_t consumed;
};

TEST(I18nDbcs, DecodeCases) {
  const std::vector<DecodeCase> cases = {
      {"GB2312", {0xB0, 0xA1}, {0x554A}, 2},
      {"GB2312", {0xAA, 0xA1}, {0xFFFD}, 2},           // lead without characters, valid trail
      {"GB2312", {0xA1, 0x41}, {0xFFFD, 0x41}, 2},     // invalid trail: one byte
      {"GB2312", {0xF8, 0x41}, {0xFFFD, 0x41}, 2},     // not a lead
      {"GB2312", {0xF8, 0xA1}, {0xFFFD}, 1},           // then a lone lead at the end
      {"GB2312", {0x41, 0xB0}, {0x41}, 1},             // lone lead at the end
      {"GBK", {0x81, 0x40}, {0x4E02}, 2},
      {"GBK", {0xAA, 0xA1}, {0xE000}, 2},
      {"GBK", {0xF8, 0xA1}, {0xE234}, 2},
      {"GBK", {0xA8, 0x92}, {0x2641}, 2},
      {"GBK", {0xFE, 0xFE}, {0xE4C5}, 2},              // last cell of the second user area
      {"GBK", {0x81, 0x7F}, {0xFFFD, 0x7F}, 2},
      {"GBK", {0x80, 0xFF}, {0xFFFD, 0xFFFD}, 2},
      {"GBK", {0xD6, 0xD0, 0x81}, {0x4E2D}, 2},
      {"Big5", {0xA4, 0x40}, {0x4E00}, 2},
      {"Big5", {0xA4, 0x7F}, {0xFFFD, 0x7F}, 2},
      {"Big5", {0xA1, 0x5A}, {0xFF3F}, 2},
      {"Big5", {0xA1, 0xC3}, {0xFFFD}, 2},
      {"Big5", {0xA3, 0xE1}, {0xFFFD}, 2},
      {"Big5", {0xC6, 0xCF}, {0x306B}, 2},
      {"Big5", {0xC8, 0x7A}, {0xF7E6}, 2},
      {"Big5", {0xF9, 0xFE}, {0x2593}, 2},
      {"Big5", {0x88, 0x59}, {0xFFFD, 0x59}, 2},       // supplementary codes are not decoded
      {"Big5", {0xA4}, {}, 0},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " case " + std::to_string(c.input[0]));
    const Charset& cs = charset(c.charset);
    std::vector<uint16_t> out(8, 0xAAAA);
    int32_t consumed = -1;
    int32_t n = cs.decode(c.input.data(), static_cast<int32_t>(c.input.size()), out.data(), 8, &consumed);
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(consumed, c.consumed);
    // Counting gives the same number and position.
    consumed = -1;
    EXPECT_EQ(cs.decode(c.input.data(), static_cast<int32_t>(c.input.size()), nullptr, 0, &consumed), n);
    EXPECT_EQ(consumed, c.consumed);
  }
}

TEST(I18nDbcs, DecodeStopsAtCapacity) {
  const uint8_t gbk[] = {0xD6, 0xD0, 0x41, 0xCE, 0xC4};  // U+4E2D 'A' U+6587
  for (int32_t capacity = 0; capacity <= 3; ++capacity) {
    SCOPED_TRACE(capacity);
    uint16_t out[4] = {0xAAAA, 0xAAAA, 0xAAAA, 0xAAAA};
    int32_t consumed = -1;
    int32_t n = i18n_gbkToWcs(gbk, 5, out, capacity, &consumed);
    const int32_t expectedConsumed[] = {0, 2, 3, 5};
    EXPECT_EQ(n, capacity);
    EXPECT_EQ(consumed, expectedConsumed[capacity]);
    EXPECT_EQ(out[capacity], 0xAAAA) << "wrote past the capacity";
  }
  int32_t consumed = -1;
  EXPECT_EQ(i18n_gbkToWcs(gbk, 5, nullptr, 0, &consumed), 3);
  EXPECT_EQ(consumed, 5);
  EXPECT_EQ(i18n_big5ToWcs(nullptr, 4, nullptr, 0, nullptr), 0);
  uint16_t one[1];
  EXPECT_EQ(i18n_gb2312ToWcs(gbk, -1, one, 1, &consumed), 0);
  EXPECT_EQ(consumed, 0);
}

// --- encoding -----------------------------------------------------------

struct EncodeCase {
  const char* charset;
  uint16_t wc;
  std::vector<uint8_t> bytes;
};

TEST(I18nDbcs, EncodeCases) {
  const std::vector<EncodeCase> cases = {
      {"Big5", 0x4E00, {0xA4, 0x40}},
      {"Big5", 0x00C0, {0x88, 0x59}},  // supplementary code
      {"Big5", 0x9F9C, {0x8B, 0xF8}},  // supplementary code, though 0xC074 decodes to it
      {"Big5", 0x2593, {0x3F}},        // decoded at 0xF9FE, not encoded
      {"Big5", 0xFF3F, {0xA1, 0xC4}},  // one of its two cells
      {"Big5", 0x0041, {0x41}},
      {"GB2312", 0x20AC, {0x3F}},
      {"GB2312", 0x554A, {0xB0, 0xA1}},
      {"GB2312", 0x007F, {0x7F}},
      {"GBK", 0x4E02, {0x81, 0x40}},
      {"GBK", 0x2641, {0xA8, 0x92}},
      {"GBK", 0xE864, {0xFE, 0xA0}},   // last open cell in code order
      {"GBK", 0xFFFD, {0x3F}},
      {"GBK", 0x0080, {0x3F}},
  };
  for (const EncodeCase& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + " U+" + std::to_string(c.wc));
    const Charset& cs = charset(c.charset);
    uint8_t out[3] = {0xAA, 0xAA, 0xAA};
    int32_t size = cs.encode(c.wc, out, 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + size), c.bytes);
    EXPECT_EQ(out[size], 0xAA);
    EXPECT_EQ(cs.encode(c.wc, nullptr, 3), size);
  }
}

TEST(I18nDbcs, EncodeWritesNothingWhenRoomIsShort) {
  for (const Charset& cs : charsets()) {
    SCOPED_TRACE(cs.name);
    const uint16_t han = cs.name == std::string("Big5") ? 0x4E00 : 0x554A;
    for (int32_t room = -1; room <= 1; ++room) {
      uint8_t out[2] = {0xAA, 0xAA};
      EXPECT_EQ(cs.encode(han, out, room), 2);
      EXPECT_EQ(out[0], 0xAA);
      EXPECT_EQ(out[1], 0xAA);
    }
    uint8_t out[1] = {0xAA};
    EXPECT_EQ(cs.encode(0x41, out, 0), 1);
    EXPECT_EQ(cs.encode(0xFFFF, out, 0), 1);
    EXPECT_EQ(out[0], 0xAA);
  }
}

// Every decodable cell encodes back to itself. Big5 has the three
// differences of its encoder: each character decoded from two cells
// encodes to one of them, U+9F9C goes to the supplementary code 0x8BF8, and
// U+2593 is not encodable.
TEST(I18nDbcs, EveryCellRoundTrips) {
  for (const Charset& cs : charsets()) {
    SCOPED_TRACE(cs.name);
    const bool big5 = cs.name == std::string("Big5");
    std::map<uint16_t, std::set<uint16_t>> cellsOf;
    for (uint8_t lead : cs.leads)
      for (uint8_t trail : cs.trails) {
        uint8_t in[2] = {lead, trail};
        uint16_t wc = 0;
        int32_t consumed = 0;
        ASSERT_EQ(cs.decode(in, 2, &wc, 1, &consumed), 1);
        ASSERT_EQ(consumed, 2);
        ASSERT_EQ(wc, cs.cell(lead, trail));
        if (wc != 0xFFFD) cellsOf[wc].insert(static_cast<uint16_t>(lead << 8 | trail));
      }
    int doubles = 0;
    for (const auto& [wc, cells] : cellsOf) {
      uint8_t out[2] = {0, 0};
      int32_t size = cs.encode(wc, out, 2);
      const uint16_t code = static_cast<uint16_t>(out[0] << 8 | out[1]);
      if (big5 && wc == 0x2593) {
        EXPECT_EQ(size, 1);
        EXPECT_EQ(out[0], 0x3F);
        continue;
      }
      if (big5 && wc == 0x9F9C) {
        EXPECT_EQ(code, 0x8BF8);
        continue;
      }
      ASSERT_EQ(size, 2) << std::hex << wc;
      EXPECT_TRUE(cells.count(code)) << std::hex << wc << " -> " << code;
      if (cells.size() > 1) ++doubles;
    }
    EXPECT_EQ(doubles, big5 ? 19 : 0);
  }
}

// --- indexes --------------------------------------------------------------

TEST(I18nDbcs, IndexSizes) {
  EXPECT_EQ(wapstack::dbcs::kGb2312IndexCount, 589);
  EXPECT_EQ(wapstack::dbcs::kGb2312CodeCount, 7445);
  EXPECT_EQ(wapstack::dbcs::kGbkIndexCount, 783);
  EXPECT_EQ(wapstack::dbcs::kGbkCodeCount, 23940);
  EXPECT_EQ(wapstack::dbcs::kBig5IndexCount, 972);
  // The design count for Big5 is 18,674 encodable characters, 4,800 of them
  // supplementary. The tables here are built from the Hong Kong set as
  // Python's big5hkscs codec carries it (HKSCS-2004), with the characters
  // beyond 16 bits at their Big5 user-defined PUA places: that set holds
  // 4,541 supplementary characters, and the decoding table yields 13,846
  // characters (13,844 besides U+2593, not encoded, and U+9F9C, counted with
  // the supplement). No table on this machine carries the missing 259
  // supplementary and 30 ordinary characters, and none is made up.
  const int32_t designed = 18674, built = 18385;
  EXPECT_EQ(wapstack::dbcs::kBig5CodeCount, built)
      << "expected " << designed << " by design; this table set gives " << built;
  int32_t supplementary = 0;
  for (int32_t i = 0; i < wapstack::dbcs::kBig5CodeCount; ++i) {
    const int lead = wapstack::dbcs::kBig5Codes[i] >> 8;
    if ((lead >= 0x87 && lead <= 0xA0) || lead >= 0xFA) ++supplementary;
  }
  EXPECT_EQ(supplementary, 4541) << "4,800 by design";
}

TEST(I18nDbcs, IndexRecordsAreSortedAndConsistent) {
  for (const Charset& cs : charsets()) {
    SCOPED_TRACE(cs.name);
    int32_t position = 0;
    for (int32_t r = 0; r < cs.indexCount; ++r) {
      const DbcsIndexRecord& rec = cs.index[r];
      ASSERT_EQ(rec.base, position);
      ASSERT_TRUE(rec.bitmap & 1u) << "a record starts at an encodable character";
      if (r > 0) {
        ASSERT_GT(rec.first, cs.index[r - 1].first + 31);
      }
      position += __builtin_popcount(rec.bitmap);
    }
    EXPECT_EQ(position, cs.codeCount);
  }
}

// The aligned-block lookup, and so every encoder, answers exactly what the
// binary search of the index answers.
TEST(I18nDbcs, BlockPositionMatchesBinarySearch) {
  for (const Charset& cs : charsets()) {
    SCOPED_TRACE(cs.name);
    int32_t found = 0;
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      const uint16_t wc = static_cast<uint16_t>(c);
      const int32_t expected = dbcsBinSearch(cs.index, cs.indexCount, wc);
      const uint32_t position = wapstack::dbcs::blockPosition(cs.blocks, cs.blockIndex, wc);
      ASSERT_EQ(position == wapstack::dbcs::kNoPosition ? -1 : static_cast<int32_t>(position), expected)
          << "U+" << std::hex << c;
      if (expected >= 0) ++found;
      if (c >= 0x80) {
        uint8_t out[2];
        const int32_t size = cs.encode(wc, out, 2);
        ASSERT_EQ(size, expected >= 0 ? 2 : 1);
        if (expected >= 0) {
          ASSERT_EQ(out[0] << 8 | out[1], cs.codes[expected]);
        }
      }
    }
    EXPECT_EQ(found, cs.codeCount);
  }
}

TEST(I18nDbcs, BinarySearchEdges) {
  const DbcsIndexRecord records[] = {{0x0100, 0, 0x80000001u}, {0x0200, 2, 0x00000002u}};
  const struct {
    uint16_t wc;
    int32_t expected;
  } cases[] = {{0x00FF, -1}, {0x0100, 0}, {0x0101, -1}, {0x011F, 1}, {0x0120, -1},
               {0x0200, -1}, {0x0201, 2}, {0x021F, -1}, {0xFFFF, -1}};
  for (const auto& c : cases) EXPECT_EQ(dbcsBinSearch(records, 2, c.wc), c.expected) << c.wc;
  EXPECT_EQ(dbcsBinSearch(records, 0, 0x0100), -1);
  EXPECT_EQ(dbcsBinSearch(nullptr, 0, 0x0100), -1);
}

}  // namespace
