// Octet-level encodings: uintvars, integers, value lengths, strings, sizes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "wapstack/wsp.h"
#include "codec_test_util.h"

using wsptest::Buf;
using wsptest::hexOf;
using wsptest::hx;

namespace {

// Runs an encoder on a local buffer and returns what it wrote, judged by how far it moved the
// cursor. An empty result therefore means that the cursor stayed put. The buffer holds 16 bytes
// and is not checked, so longer output must not be tested with it.
template <typename F>
std::string written(F write) {
  uint8_t buf[16] = {};
  uint8_t* p = buf;
  write(&p);
  return hexOf(buf, static_cast<size_t>(p - buf));
}

TEST(WspPrimitives, EncodeUintvar) {
  // The values sit on both sides of the size steps: 127 is the last that fits 7 bits and 16383 the
  // last that fits 14.
  struct Case {
    uint32_t value;
    const char* bytes;
  } cases[] = {{0, "00"},           {127, "7f"},           {128, "81 00"},
               {16383, "ff 7f"},    {16384, "81 80 00"},   {4294967295u, "8f ff ff ff 7f"}};
  for (const auto& c : cases) {
    int32_t n = 0;
    EXPECT_EQ(written([&](uint8_t** p) { n = SVC_wsp_encodeUintvar(p, c.value); }), c.bytes) << c.value;
    EXPECT_EQ(n, static_cast<int32_t>(hx(c.bytes).size()));
    uint8_t out[5];
    // fnPUB_CompactUintVar takes a signed number, so 4294967295 arrives as -1 and gives a length
    // of 1. For the other rows both encoders agree on the length.
    ASSERT_EQ(fnPUB_CompactUintVar(out, static_cast<int32_t>(c.value)), c.value > 0x7FFFFFFF ? 1 : n);
  }
  EXPECT_EQ(SVC_wsp_encodeUintvar(nullptr, 1), -1);
  uint8_t out[5];
  EXPECT_EQ(fnPUB_CompactUintVar(out, 128), 2);
  EXPECT_EQ(hexOf(out, 2), "81 00");
  EXPECT_EQ(fnPUB_CompactUintVar(out, 127), 1);
  EXPECT_EQ(out[0], 0x7F);
  EXPECT_EQ(fnPUB_CompactUintVar(out, 0), 1);
  EXPECT_EQ(out[0], 0x00);
}

TEST(WspPrimitives, DecodeUintvarAndLimits) {
  // Five bytes in a row have the continuation bit set. Reading stops after the fifth, so the sixth
  // is not touched although limit would allow it.
  Buf six("81 81 81 81 81 00");
  const uint8_t* p = six.get();
  uint32_t v = 7;
  EXPECT_EQ(SVC_wsp_decodeUintvar(&p, &v), 0);
  EXPECT_EQ(p, six.get() + 5);
  p = six.get();
  int32_t limit = 6;
  EXPECT_EQ(wsp_expandUintVar(&p, &limit, &v), -1);
  EXPECT_EQ(limit, 6);

  Buf three("81 80 00");
  p = three.get();
  // The limit ends before the last byte, so the value is incomplete: v keeps its 9, but the cursor
  // has moved.
  limit = 2;
  v = 9;
  EXPECT_EQ(wsp_expandUintVar(&p, &limit, &v), -1);
  EXPECT_EQ(p, three.get() + 2);  // moved over what it read
  EXPECT_EQ(v, 9u);
  p = three.get();
  limit = 3;
  // This reader returns the number of bytes read, whereas SVC_wsp_decodeUintvar returns 1 for
  // success. The value is 1 * 2^14 = 16384.
  EXPECT_EQ(wsp_expandUintVar(&p, &limit, &v), 3);
  EXPECT_EQ(v, 16384u);
  limit = 0;
  EXPECT_EQ(wsp_expandUintVar(&p, &limit, &v), -1);

  p = three.get();
  EXPECT_EQ(SVC_wsp_decodeUintvar(&p, &v), 1);
  EXPECT_EQ(v, 16384u);
  EXPECT_EQ(p, three.get() + 3);
}

// A uintvar carries at most 32 bits: five bytes whose first one sets value
// bits above 0x0F would need 33 or more and are malformed in both readers.
TEST(WspPrimitives, UintvarOfFiveBytesHoldsAtMost32Bits) {
  // In 90 80 80 81 4d the first byte carries 0x10, which shifted by 28 is 2^32, and 81 4d adds 128
  // + 77 = 205. Cut to 32 bits this would pass as a plausible 205, so it has to be refused.
  struct Case {
    const char* bytes;
    bool ok;
    uint32_t value;
  } cases[] = {
      {"8f ff ff ff 7f", true, 4294967295u},
      {"80 80 80 80 00", true, 0},
      {"90 80 80 81 4d", false, 0},  // 2^32 + 205
      {"ff ff ff ff 7f", false, 0},
  };
  for (const Case& c : cases) {
    Buf b(c.bytes);
    const uint8_t* p = b.get();
    uint32_t v = 7;
    EXPECT_EQ(SVC_wsp_decodeUintvar(&p, &v), c.ok ? 1 : 0) << c.bytes;
    EXPECT_EQ(p, b.get() + 5) << c.bytes;
    // v is compared only on success here; keeping the old value on failure is checked for
    // wsp_expandUintVar below.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.bytes;
    }
    p = b.get();
    int32_t limit = 5;
    v = 7;
    EXPECT_EQ(wsp_expandUintVar(&p, &limit, &v), c.ok ? 5 : -1) << c.bytes;
    EXPECT_EQ(p, b.get() + 5) << c.bytes;  // moved over what it read, also when failing
    EXPECT_EQ(v, c.ok ? c.value : 7u) << c.bytes;
    // The value-length and integer readers go through these.
    Buf quoted(std::string("1f ") + c.bytes);
    p = quoted.get();
    EXPECT_EQ(SVC_wsp_decodeValueLength(&p, &v), c.ok ? 1 : 0) << c.bytes;
    p = quoted.get();
    int32_t remaining = quoted.size;
    EXPECT_EQ(wsp_getIntValue(&p, &remaining, &v), c.ok ? 6 : -1) << c.bytes;
  }
}

TEST(WspPrimitives, Integers) {
  // The two integer forms split at 127: the short form refuses 128, the long form refuses 127, and
  // a refusal returns 0 and writes nothing.
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeShortInteger(p, 128), 0); }), "");
  EXPECT_EQ(written([](uint8_t** p) { SVC_wsp_encodeShortInteger(p, 127); }), "ff");
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeLongInteger(p, 127), 0); }), "");
  struct Case {
    uint32_t value;
    const char* bytes;
  } longs[] = {{128, "01 80"}, {256, "02 01 00"}, {65536, "03 01 00 00"}, {4294967295u, "04 ff ff ff ff"}};
  for (const auto& c : longs) {
    EXPECT_EQ(written([&](uint8_t** p) { SVC_wsp_encodeLongInteger(p, c.value); }), c.bytes);
    Buf b(c.bytes);
    const uint8_t* p = b.get();
    uint32_t v = 0;
    ASSERT_EQ(SVC_wsp_decodeIntegerValue(&p, &v), 1);
    EXPECT_EQ(v, c.value);
    EXPECT_EQ(p, b.get() + b.size);
  }
  // SVC_wsp_encodeIntegerValue picks the form by size: 5 becomes 0x80 | 5, while 300 is 0x012c and
  // takes a count byte and two value bytes.
  EXPECT_EQ(written([](uint8_t** p) { SVC_wsp_encodeIntegerValue(p, 5); }), "85");
  EXPECT_EQ(written([](uint8_t** p) { SVC_wsp_encodeIntegerValue(p, 300); }), "02 01 2c");

  // A count of 5 exceeds 32 bits, a count of 0 has no value, and 20 starts neither form. The
  // cursor stays in place on failure, which lets the second reader start from the same byte.
  for (const char* bad : {"05 01 02 03 04 05", "00", "20"}) {
    Buf b(bad);
    const uint8_t* p = b.get();
    uint32_t v = 0;
    EXPECT_EQ(SVC_wsp_decodeLongInteger(&p, &v), 0) << bad;
    EXPECT_EQ(SVC_wsp_decodeIntegerValue(&p, &v), 0) << bad;
    EXPECT_EQ(p, b.get());
  }
  Buf s("8c");
  const uint8_t* p = s.get();
  uint32_t v = 0;
  EXPECT_EQ(SVC_wsp_decodeShortInteger(&p, &v), 1);
  EXPECT_EQ(v, 12u);
}

TEST(WspPrimitives, ValueLength) {
  int32_t n = 0;
  EXPECT_EQ(written([&](uint8_t** p) { n = SVC_wsp_encodeValueLength(p, 30); }), "1e");
  EXPECT_EQ(n, 1);
  // 31 would fit one byte, but 1f is the mark for a following uintvar, so it has to be written
  // after that mark. 200 becomes 81 48, that is 128 + 72.
  EXPECT_EQ(written([&](uint8_t** p) { n = SVC_wsp_encodeValueLength(p, 31); }), "1f 1f");
  EXPECT_EQ(n, 2);
  EXPECT_EQ(written([&](uint8_t** p) { n = SVC_wsp_encodeValueLength(p, 200); }), "1f 81 48");
  EXPECT_EQ(n, 3);
  // 20 is above 1f and so cannot begin a value length.
  Buf bad("20");
  const uint8_t* p = bad.get();
  uint32_t v = 0;
  EXPECT_EQ(SVC_wsp_decodeValueLength(&p, &v), 0);
  Buf good("1f 81 48");
  p = good.get();
  EXPECT_EQ(SVC_wsp_decodeValueLength(&p, &v), 1);
  EXPECT_EQ(v, 200u);
}

TEST(WspPrimitives, GetIntValue) {
  // The first byte selects the form: 00 is zero, 1f leads a uintvar, 80 and above is a short
  // integer, and other values below 1f count the bytes that follow. 41 is text and fails. With
  // five value bytes the first is shifted out, giving 0x02030405, where SVC_wsp_decodeLongInteger
  // refuses the same input.
  struct Case {
    const char* bytes;
    int32_t result;
    uint32_t value;
  } cases[] = {
      {"00", 1, 0},
      {"1f 81 48", 3, 200},
      {"41", -1, 0},
      {"95", 1, 0x15},
      {"02 01 00", 3, 256},
      {"05 01 02 03 04 05", 6, 0x02030405},  // low 32 bits kept
      {"02 01", -1, 0},                      // the bytes are not there
      {"1f 81", -1, 0},                      // the uintvar is cut
      {"1f", -1, 0},
  };
  for (const auto& c : cases) {
    Buf b(c.bytes);
    const uint8_t* p = b.get();
    int32_t left = b.size;
    uint32_t v = 99;
    EXPECT_EQ(wsp_getIntValue(&p, &left, &v), c.result) << c.bytes;
    if (c.result > 0) {
      EXPECT_EQ(v, c.value) << c.bytes;
      EXPECT_EQ(left, b.size - c.result);
      EXPECT_EQ(p, b.get() + c.result);
    } else {
      // On failure both cursor and count keep their values, unlike wsp_expandUintVar, which leaves
      // the cursor moved.
      EXPECT_EQ(left, b.size);
      EXPECT_EQ(p, b.get());
    }
  }
  int32_t zero = 0;
  uint32_t v;
  Buf b("81");
  const uint8_t* p = b.get();
  EXPECT_EQ(wsp_getIntValue(&p, &zero, &v), -1);
}

TEST(WspPrimitives, Strings) {
  // The quote 7f goes in front because the first byte is above 0x7F; the later e9 gets none.
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeTextString(p, "\xE9t\xE9"), 1); }),
            "7f e9 74 e9 00");
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeTextString(p, "a\x0b"), 0); }), "");
  // An empty text is valid and is just the NUL, while an empty token is refused.
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeTextString(p, ""), 1); }), "00");
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeTokenString(p, "a b"), 0); }), "");
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeTokenString(p, ""), 0); }), "");
  EXPECT_EQ(written([](uint8_t** p) { EXPECT_EQ(SVC_wsp_encodeTokenString(p, "max-age"), 1); }),
            "6d 61 78 2d 61 67 65 00");

  Buf text("7f 'ab' 01 'c' 00 'z'");
  const uint8_t* p = text.get();
  int32_t len = 0;
  // The result comes from the allocator passed in, so the caller frees it. The leading 7f and the
  // control byte 01 are left out of the text, and len does not count the NUL. The cursor passes
  // all six bytes up to and including the NUL.
  char* s = SVC_wsp_decodeTextString(&p, &len, std::malloc);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s, "abc");
  EXPECT_EQ(len, 3);
  EXPECT_EQ(p, text.get() + 6);
  std::free(s);

  Buf token("'a b' 00");
  p = token.get();
  s = SVC_wsp_decodeTokenString(&p, &len, std::malloc);
  ASSERT_NE(s, nullptr);
  // A space cannot be part of a token and is dropped. If nothing is left, as with "()", there is
  // no string and the cursor does not move.
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(len, 2);
  std::free(s);
  Buf separators("'()' 00");
  p = separators.get();
  EXPECT_EQ(SVC_wsp_decodeTokenString(&p, &len, std::malloc), nullptr);
  EXPECT_EQ(p, separators.get());

  char* copy = wsp_strdup("x-y");
  EXPECT_STREQ(copy, "x-y");
  std::free(copy);
  EXPECT_EQ(wsp_strdup(nullptr), nullptr);
}

TEST(WspPrimitives, Sizes) {
  // Counting stops at the byte e9 as it would at a NUL, so the c behind it is not reached.
  EXPECT_EQ(wsp_strlen(hx("'ab' e9 'c' 00").data()), 2);
  EXPECT_EQ(wsp_strlen(nullptr), -1);
  // The count includes the NUL, which must lie within the given length: with 3 bytes it is out of
  // reach.
  EXPECT_EQ(fnHeader_strlenN(Buf("'abc' 00").get(), 4), 4);
  EXPECT_EQ(fnHeader_strlenN(Buf("'abc' 00").get(), 3), -1);

  // size covers the leading bytes as well: 1f 03 and three bytes make 5. An element that does not
  // fit in available gives -1, so the result never exceeds it.
  struct Case {
    const char* bytes;
    int32_t available;
    int32_t size;
  } cases[] = {
      {"05 01 02 03", 4, -1},
      {"05 01 02 03 04 05", 6, 6},
      {"00", 1, 1},
      {"83", 1, 1},
      {"'ab' 00", 3, 3},
      {"'ab'", 2, -1},
      {"1f 03 01 02 03", 5, 5},
      {"1f 04 01 02 03", 5, -1},  // claims more than is there
      {"1f", 1, -1},
      {"1f 81", 2, -1},
      {"01", 1, -1},
  };
  for (const auto& c : cases) {
    Buf b(c.bytes);
    EXPECT_EQ(GetParaValueLength(b.get(), c.available), c.size) << c.bytes;
  }
  EXPECT_EQ(GetParaValueLength(nullptr, 4), -1);
}

}  // namespace
