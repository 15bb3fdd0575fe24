// Parameter areas to WspParameter chains.
#include <gtest/gtest.h>

#include "codec_test_util.h"
#include "wapstack/wsp.h"

using wsptest::Buf;

namespace {

// chain lists the expected records in order. It is empty for a failing area, even where the first
// parameters of that area were valid.
struct Case {
  const char* bytes;
  int32_t result;
  const char* chain;  // "name=value;" per record
};

// Numbers are shown in hex: 80 83 31 is 3 * 128 + 0x31 = 0x1b1. A leading 7f or 22 is not part of
// the text. A charset number that is not known falls back to utf-8 here, while in an
// Accept-Charset field it is a failure.
const Case kCases[] = {
    {"81 ea", 1, "Charset=utf-8;"},
    {"81 92", 1, "Charset=utf-8;"},  // MIBenum 18 is not in the table
    {"81 'utf-8' 00", 1, "Charset=utf-8;"},
    {"81 02 03 e8", 1, "Charset=iso-10646-ucs-2;"},
    {"80 33", 1, "Q=33;"},
    {"80 83 31", 1, "Q=1b1;"},
    {"82 93", 1, "Level=13;"},
    {"82 1f '1.0' 00", 1, "Level=1.0;"},
    {"89 a3", 1, "Type=23;"},
    {"83 02 02 01", 1, "Type=201;"},
    {"83 'x' 00", 1, "Type=x;"},
    {"96 8a", 1, "Size=a;"},
    {"87 8e 81 ea", 1, "Differences=e;Charset=utf-8;"},
    {"90 00", 1, "Secure=0;"},
    {"97 22 'a.txt' 00", 1, "Name=a.txt;"},
    {"9d 'p' 00", 1, "Path=p;"},
    {"92 00", 1, "MAC=;"},
    {"85 1f 'n' 00", 1, "Name=n;"},
    {"8a 'start' 00", 1, "Start=start;"},
    {"'foo' 00 81", 1, "foo=1;"},
    {"'foo' 00 00", 1, "foo=0;"},
    {"'foo' 00 'bar' 00", 1, "foo=bar;"},
    {"7f 'foo' 00 7f 'bar' 00 8a 'x' 00", 1, "foo=bar;Start=x;"},
    // failures
    {"90 01", 0, ""},
    {"84 00", 0, ""},
    {"9e 80", 0, ""},
    {"01 02", 0, ""},
    {"'foo' 00 1f 01", 0, ""},
    {"'foo' 00", 0, ""},          // a name without a value
    {"'foo'", 0, ""},             // the name's NUL is not there
    {"81", 0, ""},                // a code without a value
    {"81 ea 85 'cut'", 0, ""},    // the second text runs past the area
    {"80 81", 0, ""},             // the uintvar is cut
    {"83 1f 00", 0, ""},
    {"89 05", 0, ""},
    {"83 'a' 90 00", 0, ""},      // a text of 0x20..0x7F only
    {"83 'ab'", 0, ""},           // ... that ends within the area
};

TEST(WspParameter, DecodesTableOfAreas) {
  for (const auto& c : kCases) {
    Buf b(c.bytes);
    // p and left are moved by the call, so they are copies and b keeps the start for the check
    // below.
    const uint8_t* p = b.get();
    int32_t left = b.size;
    WspParameter* chain = nullptr;
    ASSERT_EQ(SVC_wsp_decodeHttpParam(&p, &left, &chain), c.result) << c.bytes;
    std::string got;
    for (WspParameter* q = chain; q; q = q->next) got += std::string(q->name) + "=" + q->value + ";";
    EXPECT_EQ(got, c.chain) << c.bytes;
    // Success means the whole area was used, not just a valid beginning.
    if (c.result == 1) {
      EXPECT_EQ(left, 0);
      EXPECT_EQ(p, b.get() + b.size);
    }
    // Failing rows reach this too, with a null chain.
    SVC_wsp_freeParameter(chain);
  }
}

TEST(WspParameter, EmptyAreaAndRecord) {
  Buf b("81 ea");
  const uint8_t* p = b.get();
  // The length decides, not the bytes behind the pointer: an empty area gives 0 and no chain.
  int32_t left = 0;
  WspParameter* chain = nullptr;
  EXPECT_EQ(SVC_wsp_decodeHttpParam(&p, &left, &chain), 0);
  EXPECT_EQ(chain, nullptr);
  EXPECT_EQ(SVC_wsp_decodeHttpParam(nullptr, &left, &chain), 0);

  // Neither area may have size zero, unlike the header field record, whose areas would each hold
  // at least a NUL here.
  EXPECT_EQ(SVC_wsp_parameterInit(0, 4), nullptr);
  EXPECT_EQ(SVC_wsp_parameterInit(4, 0), nullptr);
  WspParameter* r = SVC_wsp_parameterInit(3, 4);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->name, reinterpret_cast<char*>(r + 1));
  EXPECT_EQ(r->value, r->name + 3);
  // The 3 name and 4 value bytes are adjacent and start zeroed, which one loop over seven bytes
  // can check.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(r->name[i], 0);
  SVC_wsp_freeParameter(r);
}

}  // namespace
