// Every byte of each ISO-8859 charset and of windows-1252 against ICU (glibc
// iconv for ISO-8859-16, which ICU's data here lacks), both ways. Each
// difference is one our rules make, listed below with its reason.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unicode/ucnv.h>

#include <cerrno>
#include <memory>
#include <string>

#include "wapstack/i18n.h"

namespace {

constexpr int kNone = -1;  // no mapping

struct Oracle {
  virtual ~Oracle() = default;
  virtual int toWide(uint8_t b) = 0;     // the character, or kNone
  virtual int fromWide(uint16_t c) = 0;  // the byte, or kNone
};

struct IcuOracle : Oracle {
  UConverter* cnv = nullptr;
  explicit IcuOracle(const char* name) {
    UErrorCode e = U_ZERO_ERROR;
    cnv = ucnv_open(name, &e);
    if (U_FAILURE(e)) cnv = nullptr;
    e = U_ZERO_ERROR;
    if (cnv) {
      ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
      ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &e);
    }
  }
  ~IcuOracle() override {
    if (cnv) ucnv_close(cnv);
  }
  int toWide(uint8_t b) override {
    const char in = static_cast<char>(b);
    UChar out[4];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(cnv);
    const int32_t n = ucnv_toUChars(cnv, out, 4, &in, 1, &e);
    return U_SUCCESS(e) && n == 1 ? out[0] : kNone;
  }
  int fromWide(uint16_t c) override {
    const UChar in = c;
    char out[4];
    UErrorCode e = U_ZERO_ERROR;
    ucnv_reset(cnv);
    const int32_t n = ucnv_fromUChars(cnv, out, 4, &in, 1, &e);
    return U_SUCCESS(e) && n == 1 ? static_cast<uint8_t>(out[0]) : kNone;
  }
};

struct IconvOracle : Oracle {
  iconv_t to, from;
  explicit IconvOracle(const char* name)
      : to(iconv_open("UTF-16LE", name)), from(iconv_open(name, "UTF-16LE")) {}
  ~IconvOracle() override {
    iconv_close(to);
    iconv_close(from);
  }
  static size_t run(iconv_t cd, char* in, size_t inLen, char* out, size_t outLen) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const size_t room = outLen;
    if (iconv(cd, &in, &inLen, &out, &outLen) == static_cast<size_t>(-1)) return 0;
    return room - outLen;
  }
  int toWide(uint8_t b) override {
    char in = static_cast<char>(b), out[4];
    if (run(to, &in, 1, out, 4) != 2) return kNone;
    return static_cast<uint8_t>(out[0]) | (static_cast<uint8_t>(out[1]) << 8);
  }
  int fromWide(uint16_t c) override {
    char in[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)}, out[4];
    return run(from, in, 2, out, 4) == 1 ? static_cast<uint8_t>(out[0]) : kNone;
  }
};

// Differences between our mapping and the oracle, each with its reason.
struct Difference {
  int32_t id;
  int value;   // the byte (decoding) or the character (encoding)
  int oracle;  // what the oracle gives
  int ours;    // what we give
};

// Decoding. Besides these, the C1 bytes 0x80..0x9F are U+FFFD for us in every
// ISO-8859 charset (they are control codes, not text) where the oracles give
// U+0080..U+009F.
const Difference kDecodeDifferences[] = {
    // ISO-8859-7 in its first edition: these three were assigned only later.
    {28597, 0xA4, 0x20AC, 0xFFFD},
    {28597, 0xA5, 0x20AF, 0xFFFD},
    {28597, 0xAA, 0x037A, 0xFFFD},
    // ISO-8859-8 in its older form: 0xAF is the overline, no direction marks.
    {28598, 0xAF, 0x00AF, 0x203E},
    {28598, 0xFD, 0x200E, 0xFFFD},
    {28598, 0xFE, 0x200F, 0xFFFD},
    // windows-1252 leaves these bytes undefined; we read them as a question
    // mark, where ICU passes them through as C1 controls.
    {0, 0x81, 0x0081, 0x003F},
    {0, 0x8D, 0x008D, 0x003F},
    {0, 0x8F, 0x008F, 0x003F},
    {0, 0x90, 0x0090, 0x003F},
    {0, 0x9D, 0x009D, 0x003F},
};

// Encoding: the inverses of the decoding differences, and the ISO-8859-11
// widening (every character of the Thai block U+0E01..U+0E5B is written as
// c - 0xD60, even the four that no byte reads back). Besides these, U+0080..
// U+009F become a question mark for us.
const Difference kEncodeDifferences[] = {
    {28597, 0x20AC, 0xA4, kNone}, {28597, 0x20AF, 0xA5, kNone}, {28597, 0x037A, 0xAA, kNone},
    {28598, 0x00AF, 0xAF, kNone}, {28598, 0x203E, kNone, 0xAF}, {28598, 0x200E, 0xFD, kNone},
    {28598, 0x200F, 0xFE, kNone}, {874, 0x0E3B, kNone, 0xDB},   {874, 0x0E3C, kNone, 0xDC},
    {874, 0x0E3D, kNone, 0xDD},   {874, 0x0E3E, kNone, 0xDE},
};

const Difference* findDifference(const Difference* begin, const Difference* end, int32_t id, int value) {
  for (const Difference* d = begin; d != end; ++d)
    if (d->id == id && d->value == value) return d;
  return nullptr;
}

struct Charset {
  int32_t id;  // 0: windows-1252 (decoding only, through winlatin1ToWcsTable)
  const char* name;
  bool iconv;
};

const Charset kCharsets[] = {
    {28592, "ISO-8859-2", false},   {28593, "ISO-8859-3", false},   {28594, "ISO-8859-4", false},
    {28595, "ISO-8859-5", false},   {28596, "ISO-8859-6", false},   {28597, "ISO-8859-7", false},
    {28598, "ISO-8859-8", false},   {28599, "ISO-8859-9", false},   {865, "ISO-8859-10", false},
    {874, "ISO-8859-11", false},    {1257, "ISO-8859-13", false},   {38598, "ISO-8859-14", false},
    {28605, "ISO-8859-15", false},  {28606, "ISO-8859-16", true},   {0, "windows-1252", false},
};

class I18nIcuCrossCheck : public ::testing::TestWithParam<Charset> {};

TEST_P(I18nIcuCrossCheck, EveryByteAndCharacter) {
  const Charset& cs = GetParam();
  std::unique_ptr<Oracle> oracle;
  if (cs.iconv) {
    auto* o = new IconvOracle(cs.name);
    ASSERT_NE(o->to, reinterpret_cast<iconv_t>(-1)) << cs.name;
    oracle.reset(o);
  } else {
    auto* o = new IcuOracle(cs.name);
    ASSERT_NE(o->cnv, nullptr) << cs.name;
    oracle.reset(o);
  }
  int differences = 0;
  for (int b = 0; b < 0x100; ++b) {
    const uint8_t byte = static_cast<uint8_t>(b);
    uint16_t ours = 0;
    if (cs.id == 0)
      ours = SVC_common_winlatin1CharToWcs(byte);
    else
      ASSERT_EQ(iso8859xToWcs(cs.id, &byte, 1, &ours, 1, nullptr), 1);
    int expected = oracle->toWide(byte);
    if (expected == kNone) expected = 0xFFFD;
    if (cs.id != 0 && b >= 0x80 && b <= 0x9F && expected == b) expected = 0xFFFD;
    if (const Difference* d = findDifference(std::begin(kDecodeDifferences), std::end(kDecodeDifferences), cs.id, b)) {
      EXPECT_EQ(expected, d->oracle) << cs.name << " byte " << b << ": the listed difference is gone";
      expected = d->ours;
      ++differences;
    }
    EXPECT_EQ(ours, expected) << cs.name << " byte 0x" << std::hex << b;
  }
  if (cs.id != 0) {
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const uint16_t wc = static_cast<uint16_t>(c);
      uint8_t byte = 0;
      ASSERT_EQ(wcsToIso8859x(cs.id, &wc, 1, &byte, 1), 1);
      const int ours = (byte == 0x3F && c != 0x3F) ? kNone : byte;
      int expected = oracle->fromWide(wc);
      if (c >= 0x80 && c <= 0x9F) expected = kNone;
      if (const Difference* d = findDifference(std::begin(kEncodeDifferences), std::end(kEncodeDifferences), cs.id, c)) {
        EXPECT_EQ(expected, d->oracle) << cs.name << " U+" << std::hex << c << ": the listed difference is gone";
        expected = d->ours;
        ++differences;
      }
      ASSERT_EQ(ours, expected) << cs.name << " U+" << std::hex << c;
    }
  }
  RecordProperty("listed_differences", differences);
}

INSTANTIATE_TEST_SUITE_P(AllSingleByte, I18nIcuCrossCheck, ::testing::ValuesIn(kCharsets),
                         [](const ::testing::TestParamInfo<Charset>& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (ch == '-') ch = '_';
                           return n;
                         });

}  // namespace
