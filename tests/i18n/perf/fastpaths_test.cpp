// The converters' bulk loops (ASCII runs, no room check while the worst case
// fits, no wide buffer in the UTF-8 services) against reference loops that
// take one character at a time, as the conversion rules are written. Random
// texts of many lengths, valid and faulty, into destinations of every kind of
// size; the whole destination (also past what is written) and consumed (also
// whether it is set) must match.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "i18n/simd.h"
#include "wapstack/i18n.h"

namespace {

constexpr uint16_t kFill = 0xA5A5;
constexpr int32_t kUnset = -7;

bool cont(uint8_t b) { return (b & 0xC0) == 0x80; }

int32_t refUtf8ToWcs(const uint8_t* s, int32_t length, uint16_t* d, int32_t capacity, int32_t* consumed) {
  const int32_t len = (s && length > 0) ? length : 0;
  const int64_t limit = d ? capacity : 2 * static_cast<int64_t>(len);
  int32_t pos = 0, n = 0;
  while (n < limit && pos < len) {
    const uint8_t b = s[pos];
    const int32_t rest = len - pos - 1;
    uint16_t c = 0xFFFD;
    int32_t step = 1, faulty = 0;
    if (b < 0x80) {
      c = b;
    } else if (b < 0xC0) {
    } else if (b < 0xE0) {
      if (rest >= 1 && cont(s[pos + 1])) {
        c = static_cast<uint16_t>(((b & 0x1F) << 6) | (s[pos + 1] & 0x3F));
        step = 2;
      } else {
        faulty = 1;
      }
    } else if (b < 0xF0) {
      if (rest >= 2 && cont(s[pos + 1]) && cont(s[pos + 2])) {
        c = static_cast<uint16_t>((b << 12) | ((s[pos + 1] & 0x3F) << 6) | (s[pos + 2] & 0x3F));
        step = 3;
      } else {
        faulty = (rest >= 1 && cont(s[pos + 1])) ? 2 : 1;
      }
    } else if (b < 0xF8) {
      if (rest >= 3 && cont(s[pos + 1]) && cont(s[pos + 2]) && cont(s[pos + 3])) {
        step = 4;
      } else {
        faulty = 1;
        while (faulty < 3 && faulty <= rest && cont(s[pos + faulty])) ++faulty;
      }
    } else {
      faulty = 1;
    }
    if (faulty) {
      if (pos + faulty >= len) break;
      step = faulty;
    }
    if (d) d[n] = c;
    ++n;
    pos += step;
  }
  if (consumed) *consumed = pos;
  return n;
}

using Encoder = int32_t (*)(uint16_t, uint8_t*, int32_t);

Encoder encoderOf(int32_t id) {
  switch (id) {
    case 65001: return i18n_wcToUtf8;
    case 28591: return i18n_wcToLatin1;
    case 1200: return i18n_wcToUtf16le;
    case 1201: return i18n_wcToUtf16be;
    default: return nullptr;
  }
}

int32_t refWcsToMbs(int32_t id, const uint16_t* s, int32_t count, uint8_t* d, int32_t size) {
  const Encoder encode = encoderOf(id);
  if (!encode) return i18n_wcsToMbs(id, s, count, d, size);
  if (!s || count < 0) count = 0;
  if (!d) {
    int64_t need = 0;
    for (int32_t i = 0; i < count; ++i) need += encode(s[i], nullptr, 0);
    return need > INT32_MAX ? INT32_MAX : static_cast<int32_t>(need);
  }
  int32_t written = 0;
  for (int32_t i = 0; i < count && written < size; ++i) {
    const int32_t length = encode(s[i], d + written, size - written);
    if (written + length > size) break;
    written += length;
  }
  return written;
}

int32_t refMbsToWcs(int32_t id, const uint8_t* s, int32_t len, uint16_t* d, int32_t capacity, int32_t* consumed) {
  return id == 65001 ? refUtf8ToWcs(s, len, d, capacity, consumed) : i18n_mbsToWcs(id, s, len, d, capacity, consumed);
}

int32_t refMbsToUtf8(int32_t id, const uint8_t* s, int32_t length, uint8_t* d, int32_t size, int32_t* consumed) {
  const int32_t len = (s && length > 0) ? length : 0;
  const int32_t count = id == 28591 ? len : refMbsToWcs(id, s, len, nullptr, 0, nullptr);
  if (count < 1) return 0;
  std::vector<uint16_t> wide(static_cast<size_t>(count));
  int32_t filled = count;
  if (id == 28591) {
    for (int32_t i = 0; i < count; ++i) wide[i] = SVC_common_winlatin1CharToWcs(s[i]);
    if (consumed) *consumed = count;
  } else {
    filled = refMbsToWcs(id, s, len, wide.data(), count, consumed);
  }
  const int32_t written = refWcsToMbs(65001, wide.data(), filled, d, size);
  if (d)
    for (int32_t i = 0; i < written; ++i)
      if (d[i] == 0) d[i] = '?';
  return written > 0 ? written : 0;
}

int32_t refUtf8ToMbs(int32_t id, const uint8_t* s, int32_t length, uint8_t* d, int32_t size, int32_t* consumed) {
  const int32_t count = refUtf8ToWcs(s, length, nullptr, 0, nullptr);
  if (count < 1) return 0;
  std::vector<uint16_t> wide(static_cast<size_t>(count));
  const int32_t filled = refUtf8ToWcs(s, length, wide.data(), count, consumed);
  const int32_t written = refWcsToMbs(id, wide.data(), filled, d, size);
  return written > 0 ? written : 0;
}

// Text of the kinds the bulk loops treat apart: ASCII runs (zero bytes
// among them), two-, three- and four-byte characters, words of two-byte
// letters, prose, stray and truncated sequences, and plain noise.
std::vector<uint8_t> randomUtf8(std::mt19937& rng, size_t length) {
  std::vector<uint8_t> t;
  while (t.size() < length) {
    switch (rng() % 10) {
      case 8:  // a word of two-byte letters, longer than the bulk loops take at once
        for (unsigned k = 1 + rng() % 24; k > 0; --k) { t.push_back(0xD0 | rng() % 2); t.push_back(0x80 | rng() % 64); }
        break;
      case 9:  // prose: long ASCII runs between two-byte letters
        for (unsigned k = rng() % 40; k > 0; --k) t.push_back(static_cast<uint8_t>(0x20 + rng() % 0x5F));
        t.push_back(0xC3); t.push_back(0x80 | rng() % 64);
        break;
      case 0: case 1: case 2:
        for (unsigned k = rng() % 24; k > 0; --k) t.push_back(static_cast<uint8_t>(rng() % 8 ? 0x20 + rng() % 0x5F : 0));
        break;
      case 3: t.push_back(0xC0 | rng() % 32); t.push_back(0x80 | rng() % 64); break;
      case 4: t.push_back(0xE0 | rng() % 16); t.push_back(0x80 | rng() % 64); t.push_back(0x80 | rng() % 64); break;
      case 5: t.push_back(0xF0 | rng() % 8); for (int k = 0; k < 3; ++k) t.push_back(0x80 | rng() % 64); break;
      case 6: t.push_back(static_cast<uint8_t>(0xC0 + rng() % 64)); break;  // a lead alone
      default: t.push_back(static_cast<uint8_t>(rng())); break;
    }
  }
  t.resize(length);
  return t;
}

// Text of whole characters of one to three bytes (ASCII with zero bytes,
// two-byte leads from 0xC0, three-byte ones up to 0xEF, each with its
// continuations), the blocks the vector kernel takes, with now and then a
// sequence that makes a block its own: a stray continuation, a lead alone, a
// three-byte lead with one continuation, a four-byte character.
std::vector<uint8_t> bmpUtf8(std::mt19937& rng, size_t length) {
  std::vector<uint8_t> t;
  const auto continuation = [&rng] { return static_cast<uint8_t>(0x80 + rng() % 64); };
  while (t.size() < length) {
    const unsigned r = rng() % 500;
    if (r == 0) {
      t.push_back(continuation());
    } else if (r == 1) {
      t.push_back(static_cast<uint8_t>(0xC0 + rng() % 48));
    } else if (r == 2) {
      t.insert(t.end(), {static_cast<uint8_t>(0xE0 + rng() % 16), continuation()});
    } else if (r == 3) {
      t.insert(t.end(), {static_cast<uint8_t>(0xF0 + rng() % 8), continuation(), continuation(), continuation()});
    } else if (r < 100) {
      t.insert(t.end(), {static_cast<uint8_t>(0xE0 + rng() % 16), continuation(), continuation()});
    } else if (r < 250) {
      t.insert(t.end(), {static_cast<uint8_t>(0xC0 + rng() % 32), continuation()});
    } else {
      t.push_back(static_cast<uint8_t>(rng() % 16 ? 0x20 + rng() % 0x5F : 0));
    }
  }
  t.resize(length);
  return t;
}

std::vector<uint16_t> randomWide(std::mt19937& rng, size_t count) {
  static const uint16_t ranges[][2] = {{0, 0x7F}, {0x20, 0x7E}, {0x80, 0x7FF}, {0x800, 0xFFFF}, {0xD800, 0xDFFF},
                                       {0xF0, 0x10F}};
  std::vector<uint16_t> w;
  while (w.size() < count) {
    if (rng() % 7 == 0) {  // a word of two-byte letters and a space or a sign
      for (unsigned k = 1 + rng() % 12; k > 0 && w.size() < count; --k) w.push_back(static_cast<uint16_t>(0x410 + rng() % 64));
      w.push_back(rng() % 4 ? 0x20 : static_cast<uint16_t>(rng() % 3 ? 0x2C : 0x20AC));
      continue;
    }
    const auto& r = ranges[rng() % 6];
    for (unsigned k = 1 + rng() % 20; k > 0 && w.size() < count; --k)
      w.push_back(static_cast<uint16_t>(r[0] + rng() % (r[1] - r[0] + 1)));
  }
  return w;
}

// Source lengths around and well past the bulk loops' margins.
std::vector<size_t> lengths(std::mt19937& rng) {
  std::vector<size_t> out;
  for (size_t n = 0; n <= 130; ++n) out.push_back(n);
  for (int k = 0; k < 40; ++k) out.push_back(130 + rng() % 3000);
  return out;
}

// Destination sizes for a result of `full`: none, negative, zero, tiny,
// just short, exact, roomy, and random ones in between.
std::vector<int32_t> sizes(std::mt19937& rng, int32_t full) {
  std::vector<int32_t> out = {-1, 0, 1, 2, 3, full - 1, full, full + 1, full + 40};
  for (int k = 0; k < 3; ++k) out.push_back(static_cast<int32_t>(rng() % (full + 2)));
  return out;
}

const int32_t kUnicodeIds[] = {65001, 28591, 1200, 1201};

// Each test runs twice where the processor has the decoders' vector kernels:
// with them, and with the portable loops alone.
class I18nFastpaths : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    wapstack::i18n::simd::setEnabled(GetParam());
    if (GetParam() && !wapstack::i18n::simd::enabled()) GTEST_SKIP() << "no vector kernels on this processor";
  }
  void TearDown() override { wapstack::i18n::simd::setEnabled(true); }
};

INSTANTIATE_TEST_SUITE_P(Loops, I18nFastpaths, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "kernels" : "portable"; });

TEST_P(I18nFastpaths, Utf8DecodeMatchesReference) {
  std::mt19937 rng(1);
  for (size_t length : lengths(rng))
    for (const std::vector<uint8_t>& src : {randomUtf8(rng, length), bmpUtf8(rng, length)}) {
      const int32_t len = static_cast<int32_t>(length);
      int32_t c1 = kUnset, c2 = kUnset;
      const int32_t full = refUtf8ToWcs(src.data(), len, nullptr, 0, &c1);
      ASSERT_EQ(i18n_utf8ToWcs(src.data(), len, nullptr, 0, &c2), full) << length;
      ASSERT_EQ(c1, c2);
      for (int32_t capacity : sizes(rng, full)) {
        std::vector<uint16_t> want(static_cast<size_t>(full) + 48, kFill), got = want;
        c1 = c2 = kUnset;
        ASSERT_EQ(i18n_mbsToWcs(65001, src.data(), len, got.data(), capacity, &c2),
                  refUtf8ToWcs(src.data(), len, want.data(), capacity, &c1))
            << length << " " << capacity;
        ASSERT_EQ(c1, c2) << length << " " << capacity;
        ASSERT_EQ(got, want) << length << " " << capacity;
      }
    }
}

// Every capacity, so that the room left when the bulk loop hands over takes
// every value.
TEST_P(I18nFastpaths, Utf8DecodeEveryCapacity) {
  std::mt19937 rng(5);
  for (int text = 0; text < 16; ++text) {
    const std::vector<uint8_t> src = text % 2 ? bmpUtf8(rng, 300) : randomUtf8(rng, 300);
    const int32_t full = refUtf8ToWcs(src.data(), 300, nullptr, 0, nullptr);
    for (int32_t capacity = 0; capacity <= full + 1; ++capacity) {
      std::vector<uint16_t> want(static_cast<size_t>(full) + 48, kFill), got = want;
      int32_t c1 = kUnset, c2 = kUnset;
      ASSERT_EQ(i18n_utf8ToWcs(src.data(), 300, got.data(), capacity, &c2),
                refUtf8ToWcs(src.data(), 300, want.data(), capacity, &c1))
          << text << " " << capacity;
      ASSERT_EQ(c1, c2) << text << " " << capacity;
      ASSERT_EQ(got, want) << text << " " << capacity;
    }
  }
}

// The single-byte decoders on random bytes of every value, against the
// decode of one byte at a time.
TEST_P(I18nFastpaths, SingleByteDecodeMatchesReference) {
  const int32_t ids[] = {28592, 28593, 28594, 28595, 28596, 28597, 28598, 28599, 28605, 28606, 865, 874, 1257, 38598};
  std::mt19937 rng(6);
  for (int32_t id : ids)
    for (size_t length : lengths(rng)) {
      std::vector<uint8_t> src(length);
      for (uint8_t& b : src) b = static_cast<uint8_t>(rng());
      const int32_t len = static_cast<int32_t>(length);
      for (int32_t capacity : sizes(rng, len)) {
        std::vector<uint16_t> want(length + 48, kFill), got = want;
        const int32_t n = std::max(0, std::min(len, capacity));
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(i18n_mbsToWcs(id, &src[i], 1, &want[i], 1, nullptr), 1);
        int32_t consumed = kUnset;
        ASSERT_EQ(i18n_mbsToWcs(id, src.data(), len, got.data(), capacity, &consumed), capacity < 0 ? 0 : n)
            << id << " " << length << " " << capacity;
        if (capacity >= 0) {
          ASSERT_EQ(consumed, n) << id << " " << length << " " << capacity;
        }
        ASSERT_EQ(got, want) << id << " " << length << " " << capacity;
      }
    }
}

TEST_P(I18nFastpaths, EncodersMatchReference) {
  std::mt19937 rng(2);
  for (int32_t id : kUnicodeIds)
    for (size_t count : lengths(rng)) {
      const std::vector<uint16_t> src = randomWide(rng, count);
      const int32_t n = static_cast<int32_t>(count);
      const int32_t full = refWcsToMbs(id, src.data(), n, nullptr, 0);
      ASSERT_EQ(i18n_wcsToMbs(id, src.data(), n, nullptr, 0), full) << id << " " << count;
      for (int32_t size : sizes(rng, full)) {
        std::vector<uint8_t> want(static_cast<size_t>(full) + 48, 0xA5), got = want;
        ASSERT_EQ(i18n_wcsToMbs(id, src.data(), n, got.data(), size), refWcsToMbs(id, src.data(), n, want.data(), size))
            << id << " " << count << " " << size;
        ASSERT_EQ(got, want) << id << " " << count << " " << size;
      }
    }
}

using Service = int32_t (*)(int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*);

void compareService(Service f, Service ref, int32_t id, const std::vector<uint8_t>& src, std::mt19937& rng) {
  const int32_t len = static_cast<int32_t>(src.size());
  int32_t c1 = kUnset, c2 = kUnset;
  const int32_t full = ref(id, src.data(), len, nullptr, 0, &c1);
  ASSERT_EQ(f(id, src.data(), len, nullptr, 0, &c2), full) << id << " " << len;
  ASSERT_EQ(c1, c2) << id << " " << len;
  for (int32_t size : sizes(rng, full)) {
    std::vector<uint8_t> want(static_cast<size_t>(full) + 48, 0xA5), got = want;
    c1 = c2 = kUnset;
    ASSERT_EQ(f(id, src.data(), len, got.data(), size, &c2), ref(id, src.data(), len, want.data(), size, &c1))
        << id << " " << len << " " << size;
    ASSERT_EQ(c1, c2) << id << " " << len << " " << size;
    ASSERT_EQ(got, want) << id << " " << len << " " << size;
  }
}

TEST_P(I18nFastpaths, Utf8ServicesMatchReference) {
  const int32_t ids[] = {65001, 28591, 1200, 1201, 28592, 28595, 28597, 874, 936, 20936, 950};
  std::mt19937 rng(3);
  for (int32_t id : ids)
    for (size_t length : lengths(rng)) {
      // Random bytes for the charset side, UTF-8 like text for both sides.
      std::vector<uint8_t> noise(length);
      for (uint8_t& b : noise) b = static_cast<uint8_t>(rng() % 3 ? rng() % 0x80 : rng());
      compareService(SVC_common_mbsToUtf8, refMbsToUtf8, id, noise, rng);
      const std::vector<uint8_t> text = randomUtf8(rng, length);
      compareService(SVC_common_mbsToUtf8, refMbsToUtf8, id, text, rng);
      compareService(SVC_common_utf8ToMbs, refUtf8ToMbs, id, text, rng);
    }
}

// The single-byte charsets go straight from bytes to UTF-8: every id on
// random bytes (zero bytes, C1, unassigned and upper-half bytes among ASCII
// runs), past the length where the one-table loop starts.
TEST_P(I18nFastpaths, SingleByteToUtf8MatchesReference) {
  const int32_t ids[] = {28591, 28592, 28593, 28594, 28595, 28596, 28597, 28598,
                         28599, 28605, 28606, 865,   874,   1257,  38598};
  std::mt19937 rng(4);
  for (int32_t id : ids) {
    for (size_t length : lengths(rng)) {
      std::vector<uint8_t> noise(length);
      for (uint8_t& b : noise) b = static_cast<uint8_t>(rng() % 4 ? rng() % 0x80 : rng());
      compareService(SVC_common_mbsToUtf8, refMbsToUtf8, id, noise, rng);
    }
    std::vector<uint8_t> every(3 * 256);
    for (size_t i = 0; i < every.size(); ++i) every[i] = static_cast<uint8_t>(i * 7);
    compareService(SVC_common_mbsToUtf8, refMbsToUtf8, id, every, rng);
  }
}

}  // namespace
