// Base64, quoted-printable and 7-bit: fixed cases, round trips on random data,
// and piecewise conversion into small buffers against a single call. Inputs
// live in heap buffers of their exact size, so a read past the length shows
// under AddressSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "wapstack/textenc.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Converter = int32_t (*)(uint8_t*, int32_t, const uint8_t*, int32_t*);

Bytes bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

struct Result {
  int32_t ret;
  int32_t consumed;
  Bytes out;
};

// One call with a buffer of outSize bytes.
Result call(Converter f, const Bytes& in, int32_t outSize) {
  Bytes input(in);  // exact-size heap copy
  Bytes out(static_cast<size_t>(outSize));
  int32_t length = static_cast<int32_t>(input.size());
  int32_t ret = f(out.data(), outSize, input.data(), &length);
  out.resize(ret > 0 ? static_cast<size_t>(ret) : 0);
  return {ret, length, out};
}

// One call sized by the converter's own size query.
Result oneShot(Converter f, const Bytes& in) {
  int32_t length = static_cast<int32_t>(in.size());
  int32_t size = f(nullptr, 0, in.data(), &length);
  EXPECT_GE(size, 0);
  return call(f, in, size > 0 ? size : 1);
}

// The caller's loop: convert the rest into a buffer of bufferSize bytes until
// all input is consumed.
Bytes inPieces(Converter f, const Bytes& in, int32_t bufferSize) {
  Bytes result;
  size_t pos = 0;
  while (pos < in.size()) {
    Bytes rest(in.begin() + static_cast<std::ptrdiff_t>(pos), in.end());
    Result r = call(f, rest, bufferSize);
    EXPECT_GE(r.ret, 0);
    EXPECT_LE(r.ret, bufferSize);
    EXPECT_GT(r.consumed, 0) << "no progress at " << pos;
    if (r.ret < 0 || r.consumed <= 0) break;
    result.insert(result.end(), r.out.begin(), r.out.end());
    pos += static_cast<size_t>(r.consumed);
  }
  return result;
}

Bytes randomBytes(std::mt19937& rng, size_t n, int maxValue = 255) {
  std::uniform_int_distribution<int> d(0, maxValue);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(d(rng));
  return b;
}

// Mostly text with some bytes that need encoding: the usual quoted-printable input.
Bytes mixedText(std::mt19937& rng, size_t n) {
  std::uniform_int_distribution<int> pick(0, 99), letter('a', 'z'), any(0, 255);
  Bytes b(n);
  for (auto& x : b) {
    int p = pick(rng);
    x = static_cast<uint8_t>(p < 70 ? letter(rng) : p < 80 ? ' ' : p < 83 ? '\n' : any(rng));
  }
  return b;
}

struct Named {
  const char* name;
  Converter f;
};
const Named kAll[] = {
    {"encodeBase64", SVC_common_encodeBase64},
    {"decodeBase64", SVC_common_decodeBase64},
    {"encodeQuotedPrintable", SVC_common_encodeQuotedPrintable},
    {"decodeQuotedPrintable", SVC_common_decodeQuotedPrintable},
    {"encode7Bit", SVC_common_encode7Bit},
    {"decode7Bit", SVC_common_decode7Bit},
};

TEST(TextEnc, ArgumentErrorsAreMinusOne) {
  uint8_t in[4] = {'Y', 'W', 'J', 'j'}, out[16];
  for (const auto& c : kAll) {
    SCOPED_TRACE(c.name);
    int32_t len = 4, zero = 0, negative = -3;
    EXPECT_EQ(c.f(out, 16, nullptr, &len), -1);
    EXPECT_EQ(c.f(out, 16, in, nullptr), -1);
    EXPECT_EQ(c.f(out, 16, in, &zero), -1);
    EXPECT_EQ(c.f(out, 16, in, &negative), -1);
    EXPECT_EQ(c.f(out, -1, in, &len), -1);
    EXPECT_EQ(c.f(nullptr, -1, in, &len), -1);
  }
}

TEST(TextEnc, SizeQueries) {
  struct Case {
    Converter f;
    int32_t length;
    int32_t size;
  } cases[] = {
      {SVC_common_encodeBase64, 1, 4},   {SVC_common_encodeBase64, 3, 4},
      {SVC_common_encodeBase64, 57, 78}, {SVC_common_encodeBase64, 58, 82},
      {SVC_common_decodeBase64, 4, 3},   {SVC_common_decodeBase64, 78, 58},
      {SVC_common_decodeQuotedPrintable, 10, 10},
      {SVC_common_encode7Bit, 7, 9},     {SVC_common_encode7Bit, 1, 2},
      {SVC_common_decode7Bit, 8, 7},     {SVC_common_decode7Bit, 1, 0},
  };
  Bytes in(100, 'a');
  for (const auto& c : cases) {
    int32_t len = c.length;
    EXPECT_EQ(c.f(nullptr, 0, in.data(), &len), c.size) << c.length;
    EXPECT_EQ(c.f(in.data(), 0, in.data(), &len), c.size) << "outSize 0 also asks";
    EXPECT_EQ(len, c.length) << "a size query converts nothing";
  }
  // Quoted-printable: (237 * L) / 76 for text, the true size where encoded bytes dominate.
  int32_t len = 76;
  EXPECT_EQ(SVC_common_encodeQuotedPrintable(nullptr, 0, in.data(), &len), 237);
  Bytes dense(26, 0xE9);
  len = 26;
  EXPECT_EQ(SVC_common_encodeQuotedPrintable(nullptr, 0, dense.data(), &len), 81);  // 25 * 3, "=\r\n", 3
}

TEST(Base64, Encode) {
  std::string line;
  for (int i = 0; i < 19; ++i) line += "eHh4";  // 57 times "x"
  struct Case {
    std::string in, out;
  } cases[] = {
      {"abc", "YWJj"},
      {"a", "YQ=="},
      {"ab", "YWI="},
      {std::string("\xff\xfe\x00", 3), "//4A"},
      {std::string(57, 'x'), line},                      // one full line, no break after it
      {std::string(58, 'x'), line + "\r\n" + "eA=="},    // 82 bytes, the estimate
      {std::string(114, 'x'), line + "\r\n" + line},
  };
  for (auto& c : cases) {
    Result r = oneShot(SVC_common_encodeBase64, bytes(c.in));
    EXPECT_EQ(text(r.out), c.out);
    EXPECT_EQ(r.ret, static_cast<int32_t>(c.out.size()));
    EXPECT_EQ(r.consumed, static_cast<int32_t>(c.in.size()));
  }
}

TEST(Base64, Decode) {
  struct Case {
    std::string in;
    int32_t ret;
    std::string out;
    int32_t consumed;
  } cases[] = {
      {"YWJj", 3, "abc", 4},
      {"YW\r\nJj", 3, "abc", 6},       // breaks inside a group are skipped
      {"YWJj\r\n", 3, "abc", 6},       // a final break is used up
      {"YWJjYQ==", 4, "abca", 8},      // "=" third: the 3 bytes written so far plus 1
      {"YQ==", 1, "a", 4},
      {"YWI=", 2, "ab", 4},
      {"YQ==garbage", 1, "a", 11},     // padding ends the text; the length is left as passed
      {"YWJ", 0, "", 0},               // fewer than 4 bytes are no group
      {"YWJjYW", 3, "abc", 4},
      {"YWJ\r\n", 0, "", 0},           // the input ends inside the group
      {"Y===", -1, "", 0},
      {"=WJj", -1, "", 0},
      {"YW*j", -1, "", 0},
      {"YWJj YWJj", -1, "", 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.in);
    Result r = oneShot(SVC_common_decodeBase64, bytes(c.in));
    EXPECT_EQ(r.ret, c.ret);
    if (c.ret >= 0) {
      EXPECT_EQ(text(r.out), c.out);
      EXPECT_EQ(r.consumed, c.consumed);
    }
  }
  // The buffer bounds the groups: 3 bytes hold one group, 2 hold none.
  Result r = call(SVC_common_decodeBase64, bytes("YWJjZGVm"), 3);
  EXPECT_EQ(text(r.out), "abc");
  EXPECT_EQ(r.consumed, 4);
  EXPECT_EQ(call(SVC_common_decodeBase64, bytes("YWJjZGVm"), 2).ret, 0);
}

TEST(Base64, EncodeIntoSmallBufferEndsOnLine) {
  // 200 bytes need 4 lines; a 100-byte buffer takes one line and its break.
  Bytes in(200, 'q');
  Result r = call(SVC_common_encodeBase64, in, 100);
  EXPECT_EQ(r.ret, 78);
  EXPECT_EQ(r.consumed, 57);
  EXPECT_EQ(text(r.out).substr(76), "\r\n");
  // Below one line the groups that fit are written.
  r = call(SVC_common_encodeBase64, in, 10);
  EXPECT_EQ(r.ret, 8);
  EXPECT_EQ(r.consumed, 6);
}

TEST(QuotedPrintable, Encode) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"\xe9", "=E9"},
      {"=", "=3D"},
      {std::string("\x00\x7f\x80", 3), "=00=7F=80"},
      {"a b\tc\r\nd~!", "a b\tc\r\nd~!"},
      // Lines of at most 76 characters, the soft break's "=" included.
      {std::string(75, 'a'), std::string(75, 'a')},
      {std::string(100, 'a'), std::string(75, 'a') + "=\r\n" + std::string(25, 'a')},
      {std::string(151, 'a'), std::string(75, 'a') + "=\r\n" + std::string(75, 'a') + "=\r\na"},
      {std::string(73, 'a') + "\xe9", std::string(73, 'a') + "=\r\n=E9"},  // no room left on the line
      {std::string(72, 'a') + "\xe9" + "b", std::string(72, 'a') + "=E9=\r\nb"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.out);
    Result r = oneShot(SVC_common_encodeQuotedPrintable, bytes(c.in));
    EXPECT_EQ(text(r.out), c.out);
    EXPECT_EQ(r.consumed, static_cast<int32_t>(c.in.size()));
  }
  // Room: an encoded byte needs 3 bytes.
  Result r = call(SVC_common_encodeQuotedPrintable, bytes("a\xe9\xe9"), 5);
  EXPECT_EQ(text(r.out), "a=E9");
  EXPECT_EQ(r.consumed, 2);
}

// No line longer than 76 characters, whatever the input and the buffer.
TEST(QuotedPrintable, LinesOfAtMost76) {
  std::mt19937 rng(2045);
  for (size_t n : {76u, 77u, 150u, 151u, 1000u, 5000u}) {
    for (const Bytes& data : {randomBytes(rng, n), mixedText(rng, n), Bytes(n, 'a'), Bytes(n, 0xE9)}) {
      for (const Bytes& out : {oneShot(SVC_common_encodeQuotedPrintable, data).out,
                               inPieces(SVC_common_encodeQuotedPrintable, data, 81)}) {
        size_t line = 0, longest = 0;
        for (uint8_t c : out) {
          line = c == '\n' ? 0 : c == '\r' ? line : line + 1;
          longest = std::max(longest, line);
        }
        EXPECT_LE(longest, 76u) << "n=" << n;
      }
    }
  }
}

TEST(QuotedPrintable, Decode) {
  struct Case {
    std::string in;
    int32_t ret;
    std::string out;
  } cases[] = {
      {"=e9", 1, "\xe9"},
      {"=E9=3d", 2, "\xe9="},
      {"ab=\r\ncd", 4, "abcd"},  // soft breaks dropped
      {"a=\nb", 2, "ab"},
      {"a=\n=\nb=\r\n", 2, "ab"},
      {"a b\tc\r\n", 7, "a b\tc\r\n"},
      {"a\x01\xffz", 2, "az"},   // bytes outside the set are dropped
      {"ab=", 2, "ab"},          // "=" at the end
      {"ab=4", 2, "ab"},
      {"=G1", -1, ""},
      {"=1G", -1, ""},
      {"=\r\rx", -1, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.in);
    Result r = oneShot(SVC_common_decodeQuotedPrintable, bytes(c.in));
    EXPECT_EQ(r.ret, c.ret);
    if (c.ret >= 0) {
      EXPECT_EQ(text(r.out), c.out);
      EXPECT_EQ(r.consumed, static_cast<int32_t>(c.in.size()));
    }
  }
  Result r = call(SVC_common_decodeQuotedPrintable, bytes("=41=42=43"), 2);
  EXPECT_EQ(text(r.out), "AB");
  EXPECT_EQ(r.consumed, 6);
}

TEST(SevenBit, PackAndUnpack) {
  const Bytes septets = {0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38};
  const Bytes octets = {0x31, 0xD9, 0x8C, 0x56, 0xB3, 0xDD, 0x70};
  Result packed = oneShot(SVC_common_decode7Bit, septets);
  EXPECT_EQ(packed.out, octets);
  Result unpacked = call(SVC_common_encode7Bit, octets, 9);
  EXPECT_EQ(unpacked.ret, 8);
  EXPECT_EQ(unpacked.out, septets);

  // Partial groups: r octets give r + 1 septets; r septets give 7r/8 octets.
  EXPECT_EQ(oneShot(SVC_common_encode7Bit, Bytes{0xFF}).out, (Bytes{0x7F, 0x01}));
  EXPECT_EQ(oneShot(SVC_common_encode7Bit, Bytes{0x31, 0xD9}).out, (Bytes{0x31, 0x32, 0x03}));
  EXPECT_EQ(oneShot(SVC_common_decode7Bit, Bytes{0x31, 0x32, 0x33}).out, (Bytes{0x31, 0xD9}));
  Result one = call(SVC_common_decode7Bit, Bytes{0x31}, 4);
  EXPECT_EQ(one.ret, 0);
  EXPECT_EQ(one.consumed, 1);
  // A stray bit 7 does not leak into the neighbouring septet.
  EXPECT_EQ(oneShot(SVC_common_decode7Bit, Bytes{0xB1, 0x32}).out, (Bytes{0x31}));

  // Below the estimate only whole groups are converted.
  Bytes nine(9, 0x55);
  Result r = call(SVC_common_encode7Bit, nine, 11);  // estimate 11 fits all
  EXPECT_EQ(r.ret, 11);
  r = call(SVC_common_encode7Bit, nine, 10);
  EXPECT_EQ(r.ret, 8);
  EXPECT_EQ(r.consumed, 7);
  Bytes ten(10, 0x41);
  r = call(SVC_common_decode7Bit, ten, 7);  // estimate 8
  EXPECT_EQ(r.ret, 7);
  EXPECT_EQ(r.consumed, 8);
}

// Lengths around the group and line sizes, and a few long ones.
std::vector<size_t> lengths() {
  std::vector<size_t> v;
  for (size_t n = 1; n <= 240; ++n) v.push_back(n);
  for (size_t n : {455u, 456u, 457u, 1000u, 1899u, 1900u, 1901u, 4096u, 65537u}) v.push_back(n);
  return v;
}

TEST(TextEnc, RoundTripsOnRandomData) {
  std::mt19937 rng(20240607);
  for (size_t n : lengths()) {
    SCOPED_TRACE(n);
    Bytes data = randomBytes(rng, n);
    const std::pair<Converter, Converter> pairs[] = {
        {SVC_common_encodeBase64, SVC_common_decodeBase64},
        {SVC_common_encodeQuotedPrintable, SVC_common_decodeQuotedPrintable},
        {SVC_common_encode7Bit, SVC_common_decode7Bit}};
    for (auto [enc, dec] : pairs) {
      Result e = oneShot(enc, data);
      ASSERT_EQ(e.consumed, static_cast<int32_t>(n)) << "one call takes the whole input";
      Result d = oneShot(dec, e.out);
      ASSERT_EQ(d.out, data);
    }
    // Septets survive packing when they fill whole groups of eight.
    Bytes septets = randomBytes(rng, n * 8, 127);
    ASSERT_EQ(oneShot(SVC_common_encode7Bit, oneShot(SVC_common_decode7Bit, septets).out).out, septets);
  }
}

TEST(TextEnc, PiecesEqualOneCall) {
  std::mt19937 rng(77);
  struct Case {
    const char* name;
    Converter f;
    int32_t smallest;  // the smallest buffer for which pieces must match
    bool decoder;
  } cases[] = {
      {"encodeBase64", SVC_common_encodeBase64, 78, false},
      {"decodeBase64", SVC_common_decodeBase64, 3, true},
      {"encodeQuotedPrintable", SVC_common_encodeQuotedPrintable, 81, false},
      {"decodeQuotedPrintable", SVC_common_decodeQuotedPrintable, 1, true},
      {"encode7Bit", SVC_common_encode7Bit, 8, false},
      {"decode7Bit", SVC_common_decode7Bit, 7, true},
  };
  Converter encoderOf[] = {nullptr, SVC_common_encodeBase64, nullptr, SVC_common_encodeQuotedPrintable, nullptr,
                           SVC_common_encode7Bit};
  for (size_t n : {1u, 2u, 56u, 57u, 58u, 200u, 1001u, 5000u}) {
    for (int kind = 0; kind < 2; ++kind) {
      Bytes data = kind == 0 ? randomBytes(rng, n) : mixedText(rng, n);
      for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Decoders take what their encoder made (septets for packing).
        Bytes in = data;
        if (c.decoder) in = i == 5 ? randomBytes(rng, n, 127) : oneShot(encoderOf[i], data).out;
        Bytes whole = oneShot(c.f, in).out;
        for (int32_t size : {c.smallest, c.smallest + 1, c.smallest + 5, 97, 256, 1000}) {
          if (size < c.smallest) continue;
          SCOPED_TRACE(std::string(c.name) + " n=" + std::to_string(n) + " buffer=" + std::to_string(size));
          ASSERT_EQ(inPieces(c.f, in, size), whole);
        }
      }
    }
  }
}

TEST(TextEnc, Helpers) {
  EXPECT_EQ(encodeByte(0), '0');
  EXPECT_EQ(encodeByte(10), 'A');
  EXPECT_EQ(encodeByte(15), 'F');
  EXPECT_EQ(encodeByte(16), -1);
  EXPECT_EQ(encodeByte(-1), -1);
  uint8_t three[3];
  EXPECT_EQ(encode1to3(0xE9, three), 3);
  EXPECT_EQ(std::string(three, three + 3), "=E9");
  EXPECT_EQ(decodeByte('7'), 7);
  EXPECT_EQ(decodeByte('b'), 11);
  EXPECT_EQ(decodeByte('B'), 11);
  EXPECT_EQ(decodeByte('g'), -1);
  uint8_t byte = 0x55;
  const uint8_t good[] = {'=', 'e', '9'}, bad[] = {'=', 'e', 'x'}, noEq[] = {'x', '4', '1'};
  EXPECT_EQ(decode3to1(good, &byte), 1);
  EXPECT_EQ(byte, 0xE9);
  EXPECT_EQ(decode3to1(bad, &byte), 0);
  EXPECT_EQ(decode3to1(noEq, &byte), 0);
  EXPECT_EQ(byte, 0xE9);
  EXPECT_EQ(get_alphabet_index('A'), 0);
  EXPECT_EQ(get_alphabet_index('a'), 26);
  EXPECT_EQ(get_alphabet_index('0'), 52);
  EXPECT_EQ(get_alphabet_index('+'), 62);
  EXPECT_EQ(get_alphabet_index('/'), 63);
  EXPECT_EQ(get_alphabet_index('='), 64);
  EXPECT_EQ(get_alphabet_index('-'), -1);
  EXPECT_EQ(get_alphabet_index('\n'), -1);
}

}  // namespace
