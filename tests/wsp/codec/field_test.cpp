// One header field to a WspHeaderField record.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec_test_util.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"

using wsptest::Buf;
using wsptest::hexOf;

namespace {

// One row gives the field's bytes and the expected record. An empty name marks a row that has to
// fail, and the other expectations are then not looked at.
struct Case {
  const char* bytes;
  const char* name;   // hex of the name area ("" = failure expected)
  const char* value;  // value text
  uint32_t consumed;
  // The default lets rows without parameters leave this out; they then check that the chain is
  // empty.
  const char* params = "";  // "Name=value;..."
};

// Joins the records in chain order, so the comparison also checks their sequence. Names and values
// must be NUL-terminated.
std::string paramsOf(const WspParameter* p) {
  std::string s;
  for (; p; p = p->next) s += std::string(p->name) + "=" + p->value + ";";
  return s;
}

// Numbers come out as hex text without leading zeros: 8d 02 01 00 gives "100". consumed covers
// header code, length byte and value, so 91 03 ae 81 ea counts 1 + 1 + 3 = 5. In be 04 87 68 87 68
// each uintvar is 7 * 128 + 104 = 1000, shown as 3e8. The name area need not repeat the code: a0
// is reported as ad, and an 88 field with a value length gives the inner directive, as a code or
// as text with its NUL.
const Case kCases[] = {
    {"b4 81", "b4", "1", 2},
    {"8e '/a' 00", "8e", "/a", 4},
    {"8e 7f '/a' 00", "8e", "/a", 5},
    {"92 04 4a 3b 2c 1d", "92", "4a3b2c1d", 6},
    {"92 81", "92", "1", 2},
    {"94 8c", "94", "c", 2},
    {"8d 02 01 00", "8d", "100", 4},
    {"89 80", "89", "Close", 2},
    {"89 'close' 00", "89", "close", 7},
    {"8b 81", "8b", "Compress", 2},
    {"8b 'x-gzip' 00", "8b", "x-gzip", 8},
    {"91 ae", "91", "application/vnd.wap.sic", 2},
    {"91 03 ae 81 ea", "91", "application/vnd.wap.sic", 5, "Charset=utf-8;"},
    {"91 03 02 03 04", "91", "text/vnd.wap.emn+xml", 5},
    {"91 'text/x-foo' 00", "91", "text/x-foo", 12},
    {"91 00", "91", "", 2},
    {"91 0b 'text/x-a' 00 81 83", "91", "text/x-a", 13, "Charset=us-ascii;"},
    {"af 84", "af", "x-wap-application:mms.ua", 2},
    {"af 02 80 02", "af", "x-wap-docomo:imode.mail.ua", 4},
    {"af 'x-a:b' 00", "af", "x-a:b", 7},
    {"88 80", "88", "80", 2},
    {"88 8a", "88", "8a", 2},
    {"88 02 82 9e", "82", "1e", 4},
    {"88 02 80 8e", "80", "Content-Location", 4},
    {"88 04 87 'ab' 00", "87", "ab", 6},
    {"88 'no-cache' 00", "88", "no-cache", 10},
    {"88 05 'ext' 00 85", "65 78 74 00", "85", 7},
    {"88 06 'ext' 00 'v' 00", "65 78 74 00", "v", 8},
    {"90 03 00 81 00", "90", "0/80", 5},
    {"90 02 05 80", "90", "5/*", 4},
    {"be 04 87 68 87 68", "be", "3e8/3e8", 6},
    {"a0 04 80 'ab' 00", "ad", "ab", 6},
    {"ad 04 80 'ab' 00", "ad", "ab", 6},
    {"ae 01 81", "ae", "attachment", 3, ""},
    {"ae 08 80 98 'a.txt' 00", "ae", "form-data", 10, "Filename=a.txt;"},
    {"8c 99", "8c", "en", 2},
    {"8c 01 19", "8c", "en", 3},
    {"8c 'de-ch' 00", "8c", "de-ch", 7},
    {"81 ea", "81", "utf-8", 2},
    {"81 02 03 e8", "81", "iso-10646-ucs-2", 4},
    {"81 83", "81", "us-ascii", 2},
    {"81 7f 'koi8-r' 00", "81", "koi8-r", 9},
    {"81 05 'big5' 00", "81", "big5", 7},
    {"81 06 'big5' 00 8b", "81", "big5", 8},  // a q-value after the token is stepped over
    {"81 02 07 ea", "81", "big5", 4},
    {"c0 22 'x' 00", "c0", "x", 4},
    {"c0 'y' 00", "c0", "y", 3},
    {"a7 80", "a7", "80", 2},
    {"a7 'gzip' 00", "a7", "gzip", 6},
    {"b2 80", "b2", "*", 2},
    {"b2 82", "b2", "2", 2},
    {"b2 02 01 00", "b2", "100", 4},
    {"95 'me@x' 00", "95", "me@x", 6},
    {"9c '/b' 00", "9c", "/b", 4},
    {"b3 85", "b3", "5", 2},
    // failures
    {"b4 01", "", "", 0},
    {"8e '/a'", "", "", 0},  // the NUL is not there
    {"8b 83", "", "", 0},
    {"af 03 00 80 02", "", "", 0},
    {"af 84 00", "af", "x-wap-application:mms.ua", 2},
    {"88 82", "", "", 0},
    {"88 8b", "", "", 0},
    {"88 02 81 00", "", "", 0},
    {"88 04 'ab' 00 1f", "", "", 0},
    {"90 03 05 80 00", "", "", 0},
    {"ad 04 81 'ab' 00", "", "", 0},
    {"a0 05 80 'ab' 00", "", "", 0},  // the value length runs past the field
    {"8c 00", "", "", 0},
    {"80 80", "", "", 0},
    {"c8 80", "", "", 0},
    {"a9 'Agent' 00", "", "", 0},
    {"'X-Foo' 00 'bar' 00", "", "", 0},
    {"91", "", "", 0},
    {"91 05 'ab' 00", "", "", 0},
    {"91 1f 85", "", "", 0},
    {"91 02 1f 01", "", "", 0},
    {"92 03 01 02", "", "", 0},
    {"81 1f 01 00", "", "", 0},
    {"81 92", "", "", 0},  // MIBenum 18 is not in the table
    {"8f 20", "", "", 0},
    {"8f 04 01 02", "", "", 0},
};

TEST(WspHeaderField, DecodesTableOfFields) {
  for (const auto& c : kCases) {
    Buf b(c.bytes);
    // f is cleared for each row, so the null check after a failure cannot be misled by the record
    // of the row before.
    WspHeaderField* f = nullptr;
    int32_t r = SVC_wsp_decodeHttpHeader(b.get(), b.size, &f);
    if (!*c.name) {
      EXPECT_EQ(r, 0) << c.bytes;
      EXPECT_EQ(f, nullptr);
      continue;
    }
    ASSERT_EQ(r, 1) << c.bytes;
    // Name and value areas are adjacent in the record, so the distance between the two pointers is
    // the size of the name. For a textual name it includes the NUL.
    size_t nameSize = static_cast<size_t>(f->value - f->name);
    EXPECT_EQ(hexOf(f->name, nameSize), c.name) << c.bytes;
    EXPECT_STREQ(reinterpret_cast<const char*>(f->value), c.value) << c.bytes;
    EXPECT_EQ(f->consumed, c.consumed) << c.bytes;
    EXPECT_EQ(paramsOf(f->params), c.params) << c.bytes;
    SVC_wsp_freeHeader(f);
  }
}

TEST(WspHeaderField, ReadsOnlyTheGivenLength) {
  // Every prefix of every case, in a block of exactly its size: a field cut
  // short fails or decodes within the prefix, and never reads past it.
  for (const auto& c : kCases) {
    std::vector<uint8_t> all = wsptest::hx(c.bytes);
    // The full length is left out because the table test covers it.
    for (size_t n = 0; n < all.size(); ++n) {
      Buf b(std::vector<uint8_t>(all.begin(), all.begin() + static_cast<long>(n)));
      WspHeaderField* f = nullptr;
      // Success is allowed for a prefix that is itself a complete field: af 84 00 cut to af 84
      // still decodes with consumed 2.
      if (SVC_wsp_decodeHttpHeader(b.get(), b.size, &f) == 1) {
        EXPECT_LE(f->consumed, n) << c.bytes;
        SVC_wsp_freeHeader(f);
      }
    }
  }
}

TEST(WspHeaderField, RawValuesAndParameterPositions) {
  Buf pw("b7 90");
  WspHeaderField* f = nullptr;
  ASSERT_EQ(SVC_wsp_decodeHttpHeader(pw.get(), pw.size, &f), 1);
  // The code is stored as one raw byte, 0x90 & 0x7f = 0x10, and not as text, so it is compared as
  // a byte.
  EXPECT_EQ(f->value - f->name, 1);
  EXPECT_EQ(f->value[0], 0x10);
  EXPECT_EQ(f->consumed, 2u);
  SVC_wsp_freeHeader(f);

  Buf pwLong("c4 05 90 'abc' 00");  // warn code, then the warn target
  ASSERT_EQ(SVC_wsp_decodeHttpHeader(pwLong.get(), pwLong.size, &f), 1);
  EXPECT_EQ(f->value[0], 0x10);
  // One header code, one length byte and the five bytes that the length covers.
  EXPECT_EQ(f->consumed, 7u);
  SVC_wsp_freeHeader(f);

  Buf md5("8f 04 00 01 fe ff");
  ASSERT_EQ(SVC_wsp_decodeHttpHeader(md5.get(), md5.size, &f), 1);
  // The digest may contain zero bytes, as its first one here, so a string comparison would stop at
  // once; the four bytes are compared as hex.
  EXPECT_EQ(hexOf(f->value, 4), "00 01 fe ff");
  EXPECT_EQ(f->consumed, 6u);
  SVC_wsp_freeHeader(f);

  // Content-Type hands out its parameter area only when bytes remain;
  // Content-Disposition always does.
  const uint8_t* pos = nullptr;
  // -5 is a marker that no parameter length can equal. If it is still there after a call, the call
  // did not write plen.
  int32_t plen = -5;
  Buf ct("91 03 ae 81 ea");
  // SVC_wsp_decodeOneHeadField reports where the parameters lie but does not decode them, so
  // params stays null. The value length 3 less the one byte of the media type leaves 2 bytes,
  // starting at offset 3.
  ASSERT_EQ(SVC_wsp_decodeOneHeadField(ct.get(), ct.size, &f, &pos, &plen), 1);
  EXPECT_EQ(pos, ct.get() + 3);
  EXPECT_EQ(plen, 2);
  EXPECT_EQ(f->params, nullptr);
  SVC_wsp_freeHeader(f);
  // Both are reset because the call before filled them; otherwise the unchanged check below would
  // see old values.
  pos = nullptr;
  plen = -5;
  Buf plain("91 ae");
  ASSERT_EQ(SVC_wsp_decodeOneHeadField(plain.get(), plain.size, &f, &pos, &plen), 1);
  EXPECT_EQ(pos, nullptr);
  EXPECT_EQ(plen, -5);
  SVC_wsp_freeHeader(f);
  Buf cd("ae 01 81");
  // With nothing after the disposition, pos is one past the last byte and plen is 0, so pos may
  // not be read.
  ASSERT_EQ(SVC_wsp_decodeOneHeadField(cd.get(), cd.size, &f, &pos, &plen), 1);
  EXPECT_EQ(pos, cd.get() + 3);
  EXPECT_EQ(plen, 0);
  SVC_wsp_freeHeader(f);

  // Parameters that fail leave the field without them.
  Buf badParams("91 03 ae 84 00");
  // The header still counts as decoded, and consumed covers the rejected parameters too, so a
  // caller stepping by consumed lands on the next field.
  ASSERT_EQ(SVC_wsp_decodeHttpHeader(badParams.get(), badParams.size, &f), 1);
  EXPECT_EQ(f->params, nullptr);
  EXPECT_EQ(f->consumed, 5u);
  SVC_wsp_freeHeader(f);

  // A length shorter than the field: only len bytes are read.
  Buf cut("8d 02 01 00");
  // The integer announces two bytes but a length of 3 leaves room for one, so it fails even though
  // the fourth byte exists in memory.
  EXPECT_EQ(SVC_wsp_decodeHttpHeader(cut.get(), 3, &f), 0);
  EXPECT_EQ(SVC_wsp_decodeHttpHeader(cut.get(), 0, &f), 0);
  EXPECT_EQ(SVC_wsp_decodeHttpHeader(nullptr, 4, &f), 0);
}

TEST(WspHeaderField, RecordLayoutAndAllocationFailure) {
  // Record, name area and value area are one block. consumed starts as the sum of both sizes, 3 +
  // 5 = 8.
  WspHeaderField* f = SVC_wsp_headerFieldInit(3, 5);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->name, reinterpret_cast<uint8_t*>(f + 1));
  EXPECT_EQ(f->value, f->name + 3);
  EXPECT_EQ(f->consumed, 8u);
  EXPECT_EQ(f->params, nullptr);
  SVC_wsp_freeHeader(f);
  SVC_wsp_freeHeader(nullptr);

  // Sizes whose block would not fit in 32 bits (on the handset the sum
  // wrapped to a small block under a full head) give no record.
  EXPECT_EQ(SVC_wsp_headerFieldInit(0xFFFFFFFFu, 1), nullptr);
  EXPECT_EQ(SVC_wsp_headerFieldInit(0xFFFFFFF0u, 0), nullptr);
  EXPECT_EQ(fnWSP_ResultosInit(1, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SVC_wsp_parameterInit(INT32_MAX, INT32_MAX), nullptr);

  // The codec allocates through this global pointer. It has to be restored at the end or
  // allocations in later tests would fail too; the checks in between are EXPECTs, which do not
  // return early.
  auto saved = wapstack::wsp::gCodecMalloc;
  wapstack::wsp::gCodecMalloc = [](size_t) -> void* { return nullptr; };
  Buf b("8e '/a' 00");
  const uint8_t* pos = nullptr;
  int32_t plen = 0;
  f = nullptr;
  // 254 tells a failed allocation apart from malformed input, which gives 0.
  // SVC_wsp_decodeHttpHeader below reports both as 0.
  EXPECT_EQ(SVC_wsp_decodeOneHeadField(b.get(), b.size, &f, &pos, &plen), 254);
  EXPECT_EQ(f, nullptr);
  EXPECT_EQ(SVC_wsp_decodeHttpHeader(b.get(), b.size, &f), 0);
  wapstack::wsp::gCodecMalloc = saved;
}

}  // namespace
