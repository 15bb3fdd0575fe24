// The whole-string DBCS encoder against the one-character encoders applied
// in turn (both go through the aligned-block lookup, which test_dbcs.cpp
// checks against the binary search of the index).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "i18n/dbcs.h"
#include "wapstack/i18n.h"

namespace {

using Encoder = int32_t (*)(uint16_t, uint8_t*, int32_t);
using CellLookup = uint16_t (*)(uint8_t, uint8_t);

// The id selects the charset in dbcsEncodeRun and i18n_wcsToMbs, while encode is the one-character
// function their output is held against, so both must name the same charset. The lead range is
// inclusive at both ends.
struct Charset {
  const char* name;
  int32_t id;
  Encoder encode;
  CellLookup cell;
  int leadFrom, leadTo;
};

const std::vector<Charset>& charsets() {
  static const std::vector<Charset> all = {
      {"GB2312", 20936, i18n_gb2312_wcToGb, i18n_gb2312_gbToWc, 0xA1, 0xF7},
      {"GBK", 936, i18n_gbk_wcToGb, i18n_gbk_gbToWc, 0x81, 0xFE},
      {"Big5", 950, i18n_big5_wcToBig5, i18n_big5_big5ToWc, 0xA1, 0xF9},
  };
  return all;
}

// The per-character loop of i18n_wcsToMbs written out plainly.
int32_t referenceRun(Encoder encode, const uint16_t* source, int32_t count, uint8_t* destination, int32_t size) {
  // A null source or negative count is treated as empty text, so the result is 0 in both modes.
  if (source == nullptr || count < 0) count = 0;
  // Without a destination the run only counts: size is ignored and the full length is returned.
  if (destination == nullptr) {
    int64_t need = 0;
    for (int32_t i = 0; i < count; ++i) need += encode(source[i], nullptr, 0);
    return static_cast<int32_t>(need);
  }
  int32_t written = 0;
  // A zero or negative size never enters the loop and gives 0.
  for (int32_t i = 0; i < count && written < size; ++i) {
    const int32_t length = encode(source[i], destination + written, size - written);
    // The encoder returns the length a character needs even when it writes nothing for lack of
    // room. With size 3 and two double-byte characters, the second needs 2 with 1 left, so the run
    // ends at 2 and the third byte stays untouched.
    if (length > size - written) break;
    written += length;
  }
  return written;
}

// Characters of the charset's decoding table, to draw encodable text from.
std::vector<uint16_t> encodable(const Charset& cs) {
  std::vector<uint16_t> pool;
  for (int lead = cs.leadFrom; lead <= cs.leadTo; ++lead)
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      // Trails run over one wide range for all three charsets, and the 0xFFFD test drops the cells
      // without a character. A character found in two Big5 cells enters the pool twice.
      const uint16_t wc = cs.cell(static_cast<uint8_t>(lead), static_cast<uint8_t>(trail));
      if (wc != 0xFFFD) pool.push_back(wc);
    }
  return pool;
}

// A mix of ASCII (including NUL and 0x7F), charset characters, and others:
// Latin-1, Hangul, surrogates, U+FFFF, and any BMP value.
std::vector<uint16_t> randomText(std::mt19937& rng, const std::vector<uint16_t>& pool, size_t length) {
  std::vector<uint16_t> text(length);
  for (uint16_t& wc : text) {
    // Of eight draws, two give ASCII and three come from the pool, which must not be empty because
    // its size is the divisor. Mixing one-byte and two-byte results shifts where character
    // boundaries fall against the destination's end.
    switch (rng() % 8) {
      case 0: case 1: wc = static_cast<uint16_t>(rng() % 0x80); break;
      case 2: wc = static_cast<uint16_t>(0x80 + rng() % 0x80); break;
      case 3: wc = static_cast<uint16_t>(rng() % 2 ? 0xAC00 + rng() % 0x2BA4 : 0xD800 + rng() % 0x800); break;
      case 4: wc = static_cast<uint16_t>(rng() % 8 ? rng() : 0xFFFF); break;
      default: wc = pool[rng() % pool.size()]; break;
    }
  }
  return text;
}

// Same return value, same bytes, and nothing written past them.
void expectSameRun(const Charset& cs, const std::vector<uint16_t>& text, int32_t size) {
  const int32_t count = static_cast<int32_t>(text.size());
  // Eight spare bytes follow the usable size, also when size is zero or negative. Both buffers
  // start as 0xA5 and are compared whole, so a stray write between the returned length and the
  // buffer's end shows up too.
  const size_t buffer = static_cast<size_t>(size > 0 ? size : 0) + 8;
  std::vector<uint8_t> expected(buffer, 0xA5), actual(buffer, 0xA5);
  const int32_t want = referenceRun(cs.encode, text.data(), count, expected.data(), size);
  const int32_t got = wapstack::dbcs::dbcsEncodeRun(cs.id, text.data(), count, actual.data(), size);
  ASSERT_EQ(got, want) << cs.name << " count " << count << " size " << size;
  ASSERT_EQ(actual, expected) << cs.name << " count " << count << " size " << size;
}

TEST(I18nDbcsRun, EveryCharacterAlone) {
  for (const Charset& cs : charsets()) {
    std::vector<uint16_t> all(0x10000);
    // The counter is 32 bits wide because a 16-bit one would wrap after 0xFFFF and never end the
    // loop.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) all[c] = static_cast<uint16_t>(c);
    const int32_t need = referenceRun(cs.encode, all.data(), 0x10000, nullptr, 0);
    ASSERT_EQ(wapstack::dbcs::dbcsEncodeRun(cs.id, all.data(), 0x10000, nullptr, 0), need) << cs.name;
    // The destination is exactly as long as the output, so the last character has to fit with no
    // room to spare.
    expectSameRun(cs, all, need);
  }
}

TEST(I18nDbcsRun, RandomTextAtEveryDestinationSize) {
  // The fixed seed repeats the same texts on every run. The charsets share one generator, so
  // changing an earlier draw changes the later texts.
  std::mt19937 rng(936950);
  for (const Charset& cs : charsets()) {
    const std::vector<uint16_t> pool = encodable(cs);
    for (size_t length = 0; length <= 70; ++length)
      for (int round = 0; round < 4; ++round) {
        const std::vector<uint16_t> text = randomText(rng, pool, length);
        const int32_t count = static_cast<int32_t>(length);
        // The size of 123 must have no effect when the destination is null.
        ASSERT_EQ(wapstack::dbcs::dbcsEncodeRun(cs.id, text.data(), count, nullptr, 123),
                  referenceRun(cs.encode, text.data(), count, nullptr, 0));
        // No character takes more than two bytes, so these sizes cover negative, zero, every
        // possible cut and spare room.
        for (int32_t size = -2; size <= 2 * count + 2; ++size) expectSameRun(cs, text, size);
      }
    // Long texts: sizes around the full output, twice the count, and a few
    // others where the unchecked stretches end.
    for (size_t length : {500u, 4099u}) {
      const std::vector<uint16_t> text = randomText(rng, pool, length);
      const int32_t count = static_cast<int32_t>(length);
      const int32_t need = referenceRun(cs.encode, text.data(), count, nullptr, 0);
      for (int32_t around : {need, 2 * count, count, need / 2, 3})
        for (int32_t size = around - 3; size <= around + 3; ++size) expectSameRun(cs, text, size);
    }
  }
}

TEST(I18nDbcsRun, EmptySourcesAndDispatch) {
  const uint16_t text[] = {'A', 0x4E2D, 0x00E9, 0x6587};
  uint8_t out[16] = {};
  for (const Charset& cs : charsets()) {
    EXPECT_EQ(wapstack::dbcs::dbcsEncodeRun(cs.id, nullptr, 4, out, 16), 0);
    EXPECT_EQ(wapstack::dbcs::dbcsEncodeRun(cs.id, text, -1, out, 16), 0);
    EXPECT_EQ(wapstack::dbcs::dbcsEncodeRun(cs.id, nullptr, 4, nullptr, 0), 0);
    // i18n_wcsToMbs goes through the same encoder.
    uint8_t expected[16] = {};
    const int32_t n = referenceRun(cs.encode, text, 4, expected, 16);
    EXPECT_EQ(i18n_wcsToMbs(cs.id, text, 4, out, 16), n) << cs.name;
    // Only the first n bytes are compared, since out is reused and may hold bytes from the
    // previous charset.
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), std::vector<uint8_t>(expected, expected + n)) << cs.name;
    EXPECT_EQ(i18n_wcsToMbs(cs.id, text, 4, nullptr, 0), n) << cs.name;
  }
  // An id outside the three charsets gives -1, distinct from the 0 of an empty source.
  EXPECT_EQ(wapstack::dbcs::dbcsEncodeRun(65001, text, 4, out, 16), -1);
}

}  // namespace
