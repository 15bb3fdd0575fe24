// SVC_common_mbsToUtf8, SVC_common_utf8ToMbs and the encoding sniffers.
#include <gtest/gtest.h>

#include "i18n_test_util.h"

using namespace i18ntest;

namespace {

// The starting -7 shows whether the service set consumed at all, since a real count cannot be
// negative.
struct Converted {
  int32_t result;
  int32_t consumed = -7;
  Bytes bytes;
};

using Service = int32_t (*)(int32_t, const uint8_t*, int32_t, uint8_t*, int32_t, int32_t*);

// The destination has at least one byte even for size 0 or less, so its pointer is not null and
// the call stays a conversion with no room instead of a request for the length. The size itself is
// passed on unchanged.
Converted run(Service f, int32_t id, const Bytes& in, int32_t size) {
  auto src = exactCopy(in);
  std::unique_ptr<uint8_t[]> dst(new uint8_t[size > 0 ? size : 1]);
  Converted c;
  c.result = f(id, src.get(), static_cast<int32_t>(in.size()), dst.get(), size, &c.consumed);
  if (c.result > 0) c.bytes.assign(dst.get(), dst.get() + c.result);
  return c;
}

// A null destination makes the service return the number of bytes the whole output takes, which
// the tests then use as the exact destination size.
int32_t need(Service f, int32_t id, const Bytes& in) {
  auto src = exactCopy(in);
  return f(id, src.get(), static_cast<int32_t>(in.size()), nullptr, 0, nullptr);
}

}  // namespace

TEST(I18nMbsToUtf8, Cases) {
  const struct {
    int32_t id;
    Bytes in;
    Bytes out;
    // Source bytes used, which is less than the input when it ends inside a character. E4 B8 AD C3
    // ends with a lone lead byte, so 3 of 4 are used; 2D 4E 41 as 1200 leaves half a unit, so 2 of
    // 3.
    int32_t consumed;
  } cases[] = {
      {28591, {0x80}, {0xE2, 0x82, 0xAC}, 1},  // ISO-8859-1 is read as windows-1252
      {28591, {0x81}, {0x3F}, 1},
      {28591, {0x41, 0x00, 0xE9}, {0x41, 0x3F, 0xC3, 0xA9}, 3},  // no embedded zero byte
      {1201, {0x00, 0x41, 0x00, 0x00, 0x00, 0x42}, {0x41, 0x3F, 0x42}, 6},
      {1200, {0x2D, 0x4E, 0x41}, {0xE4, 0xB8, 0xAD}, 2},
      {65001, {0xE4, 0xB8, 0xAD, 0xC3}, {0xE4, 0xB8, 0xAD}, 3},
      {65001, {0xF0, 0x9F, 0x98, 0x80}, {0xEF, 0xBF, 0xBD}, 4},
      {28595, {0xF0, 0x80}, {0xE2, 0x84, 0x96, 0xEF, 0xBF, 0xBD}, 2},
      {28605, {0xA4}, {0xE2, 0x82, 0xAC}, 1},
  };
  // Each case is measured first and then converted into exactly that much room, so a count that is
  // too small would cut the output and one that is too large would differ from the expected size.
  // The four-byte sequence F0 9F 98 80 becomes a single U+FFFD, hence three bytes out for four
  // consumed.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const int32_t n = need(SVC_common_mbsToUtf8, c.id, c.in);
    EXPECT_EQ(n, static_cast<int32_t>(c.out.size())) << "case " << i;
    Converted r = run(SVC_common_mbsToUtf8, c.id, c.in, n);
    EXPECT_EQ(r.result, n) << "case " << i;
    EXPECT_EQ(r.bytes, c.out) << "case " << i;
    EXPECT_EQ(r.consumed, c.consumed) << "case " << i;
  }
}

TEST(I18nMbsToUtf8, FailuresAndSmallDestination) {
  EXPECT_EQ(run(SVC_common_mbsToUtf8, 57002, {0x41}, 8).result, 0);
  EXPECT_EQ(run(SVC_common_mbsToUtf8, 28591, {}, 8).result, 0);
  EXPECT_EQ(run(SVC_common_mbsToUtf8, 65001, {0xE4, 0xB8}, 8).result, 0);  // converts to nothing
  // A € é: the output stops before a character that does not fit.
  const Bytes src = {0x41, 0x80, 0xE9};
  // Indexed by destination size. The characters take 1, 3 and 2 bytes, so the output can end only
  // at 0, 1, 4 or 6. With size 5 one byte is left after the euro sign, too little for C3 A9, and
  // the result stays 4.
  const int32_t written[] = {0, 1, 1, 1, 4, 4, 6};
  for (int32_t size = 0; size <= 6; ++size)
    EXPECT_EQ(run(SVC_common_mbsToUtf8, 28591, src, size).result, written[size]) << size;
}

TEST(I18nUtf8ToMbs, Cases) {
  const struct {
    int32_t id;
    Bytes in;
    Bytes out;
  } cases[] = {
      {28592, {0xE2, 0x82, 0xAC}, {0x3F}},
      {28605, {0xE2, 0x82, 0xAC}, {0xA4}},
      {28591, {0xC3, 0xA9, 0xE4, 0xB8, 0xAD}, {0xE9, 0x3F}},
      {1201, {0xE4, 0xB8, 0xAD}, {0x4E, 0x2D}},
      {1200, {0x41}, {0x41, 0x00}},
      {65001, {0xC3, 0x41}, {0xEF, 0xBF, 0xBD, 0x41}},
      {28595, {0xE2, 0x84, 0x96}, {0xF0}},
  };
  // In the 65001 case the lead C3 is not followed by a continuation byte, so it alone becomes EF
  // BF BD and 41 is kept: two bytes in, four out. No input here ends inside a character, which is
  // why consumed must equal the full input size.
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const int32_t n = need(SVC_common_utf8ToMbs, c.id, c.in);
    EXPECT_EQ(n, static_cast<int32_t>(c.out.size())) << "case " << i;
    Converted r = run(SVC_common_utf8ToMbs, c.id, c.in, n);
    EXPECT_EQ(r.bytes, c.out) << "case " << i;
    EXPECT_EQ(r.consumed, static_cast<int32_t>(c.in.size())) << "case " << i;
  }
  EXPECT_EQ(run(SVC_common_utf8ToMbs, 57002, {0x41}, 8).result, 0);
  EXPECT_EQ(run(SVC_common_utf8ToMbs, 28591, {}, 8).result, 0);
  // Two characters need four bytes in UTF-16, so three bytes of room hold one whole unit and the
  // odd byte is not used.
  EXPECT_EQ(run(SVC_common_utf8ToMbs, 1201, {0x41, 0x42}, 3).result, 2);
}

TEST(I18nUtf8ToMbs, DoubleByteTarget) {
  uint8_t probe[2];
  // Asks the GB2312 encoder for U+554A, the character that E5 95 8A decodes to, and skips the test
  // unless it yields two bytes.
  if (i18n_gb2312_wcToGb(0x554A, probe, 2) != 2) GTEST_SKIP() << "GB2312 tables not linked";
  Converted r = run(SVC_common_utf8ToMbs, 20936, {0xE5, 0x95, 0x8A}, 2);
  EXPECT_EQ(r.bytes, Bytes({0xB0, 0xA1}));
}

// Four-byte marks must win over the two-byte ones they begin with: FF FE 00 00 is UCS4-4321, while
// FF FE 00 is one byte short of that and counts as UTF-16LE. The names are compared exactly,
// including the hyphen in some UCS4 names and the underscore in others.
TEST(I18nSniff, ByteOrderMark) {
  const struct {
    Bytes in;
    const char* name;
  } cases[] = {
      {{0x00, 0x00, 0xFE, 0xFF}, "UCS4-1234"}, {{0xFF, 0xFE, 0x00, 0x00}, "UCS4-4321"},
      {{0x00, 0x00, 0xFF, 0xFE}, "UCS4_2143"}, {{0xFE, 0xFF, 0x00, 0x00}, "UCS4_3412"},
      {{0xEF, 0xBB, 0xBF}, "UTF-8"},           {{0xEF, 0xBB}, nullptr},
      {{0xEF, 0xBB, 0xBF, 0x41}, "UTF-8"},     {{0xFE, 0xFF}, "UTF-16BE"},
      {{0xFF, 0xFE}, "UTF-16LE"},              {{0xFF, 0xFE, 0x41, 0x00}, "UTF-16LE"},
      {{0xFF, 0xFE, 0x00}, "UTF-16LE"},        {{0xFF}, nullptr},
      {{0x3C, 0x3F}, nullptr},                 {{}, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto src = exactCopy(cases[i].in);
    const char* got = SVC_common_i18nDetectCharEncodingByBOM(src.get(), static_cast<int32_t>(cases[i].in.size()));
    if (cases[i].name) {
      ASSERT_NE(got, nullptr) << "case " << i;
      EXPECT_STREQ(got, cases[i].name) << "case " << i;
    } else {
      EXPECT_EQ(got, nullptr) << "case " << i;
    }
  }
  // The empty case above has a valid pointer and length 0; this one has a null pointer with a
  // positive length, and the pointer must not be read.
  EXPECT_EQ(SVC_common_i18nDetectCharEncodingByBOM(nullptr, 4), nullptr);
}

// Without a mark, the guess rests on how the zero bytes lie around the opening characters. The
// UCS-4 cases need 3C and 3F as two full units, and UTF-16 also accepts 3C followed by 68. The
// UTF-8 cases need the four bytes 3C 3F 78 6D, so three of them give no guess.
TEST(I18nSniff, GuessFromFirstUnits) {
  const struct {
    Bytes in;
    const char* name;
  } cases[] = {
      {{0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x3F}, "UCS4-1234"},
      {{0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00}, "UCS4-4321"},
      {{0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00}, "UCS4_2143"},
      {{0x00, 0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00}, "UCS4_3412"},
      {{0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00}, nullptr},  // UCS-4 needs eight bytes
      {{0x00, 0x3C, 0x00, 0x3F}, "UTF-16BE"},
      {{0x00, 0x3C, 0x00, 0x68}, "UTF-16BE"},
      {{0x3C, 0x00, 0x3F, 0x00}, "UTF-16LE"},
      {{0x3C, 0x00, 0x68, 0x00, 0x74, 0x00}, "UTF-16LE"},
      {{0x3C, 0x3F, 0x78, 0x6D, 0x6C}, "UTF-8"},
      {{0x3C, 0x3F, 0x78, 0x6D}, "UTF-8"},
      {{0x3C, 0x68, 0x74, 0x6D}, nullptr},  // plain ASCII HTML is not recognised
      {{0x3C, 0x3F, 0x78}, nullptr},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    auto src = exactCopy(cases[i].in);
    const char* got = SVC_common_i18nGuessCharEncoding(src.get(), static_cast<int32_t>(cases[i].in.size()));
    if (cases[i].name) {
      ASSERT_NE(got, nullptr) << "case " << i;
      EXPECT_STREQ(got, cases[i].name) << "case " << i;
    } else {
      EXPECT_EQ(got, nullptr) << "case " << i;
    }
  }
  EXPECT_EQ(SVC_common_i18nGuessCharEncoding(nullptr, 8), nullptr);
}
