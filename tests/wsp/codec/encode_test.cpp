// Header encoding, the HTTP date parser, the URI check, status mapping, and
// round trips through the block decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "wapstack/wsp.h"

using wsptest::Buf;
using wsptest::hexOf;
using wsptest::hx;

namespace {

// gWSP_ContentTypeLen is a global that outlives a test, so a test that changes it declares a guard
// first. The destructor puts the old value back at scope exit, also when an ASSERT returns early;
// without it, later tests would encode content types under this test's setting.
struct VersionGuard {
  int32_t saved = gWSP_ContentTypeLen;
  ~VersionGuard() { gWSP_ContentTypeLen = saved; }
};

// The items of an encoded list as hex, one string per item; the list is
// released item by item as the PDU builders do.
std::vector<std::string> encode(std::vector<const char*> pairs, int32_t omitProfile = 0) {
  std::vector<std::string> out;
  // pairs alternates name and value, and the size passed counts pointers, not pairs: {"Accept",
  // "text/css"} passes 2.
  WspHeaderItem* item = fnWSP_EncodeHttpHeader(pairs.data(), static_cast<int32_t>(pairs.size()), omitProfile);
  while (item) {
    // The encoded bytes sit directly behind the item in the same block, so they have to be copied
    // to out before the item is released.
    EXPECT_EQ(item->name, reinterpret_cast<uint8_t*>(item + 1));
    out.push_back(hexOf(item->name, item->size));
    // next is read before the release, because item may not be touched afterwards.
    WspHeaderItem* next = item->next;
    EXPECT_EQ(fnWSP_ResultosExit(item), 0);
    item = next;
  }
  return out;
}

// The text is quoted so that hx takes it literally, and the 00 adds the terminator. A single quote
// inside text would end the quoted part early, so callers pass none.
std::string hexText(const char* text) { return hexOf(hx(std::string("'") + text + "' 00")); }

using Items = std::vector<std::string>;

TEST(WspEncode, BinaryForms) {
  VersionGuard guard;
  // With 52, text/css goes out as text, since its code 0x3d (61) lies beyond the limit. After
  // fnWSP_SetEncodingVersion(4) the same value becomes the single byte bd, which is 0x80 | 0x3d.
  gWSP_ContentTypeLen = 52;
  EXPECT_EQ(encode({"Accept", "text/vnd.wap.wml,image/gif"}), (Items{"80 88", "80 9d"}));
  EXPECT_EQ(encode({"accept", " text/css"}), (Items{"80 " + hexText("text/css")}));
  fnWSP_SetEncodingVersion(4);
  EXPECT_EQ(encode({"Accept", "text/css"}), (Items{"80 bd"}));
  // An empty list element is not skipped: it gives an item with just the header code and a NUL.
  EXPECT_EQ(encode({"Accept", "a,,b"}), (Items{"80 61 00", "80 00", "80 62 00"}));
  // A leading space is dropped at the start of the whole value but not after a comma, so "
  // image/gif" misses its one-byte code and is sent as text with its space.
  EXPECT_EQ(encode({"Accept", "text/html, image/gif"}), (Items{"80 82", "80 " + hexText(" image/gif")}));

  EXPECT_EQ(encode({"Accept-Charset", "utf-8"}), (Items{"81 ea"}));
  // 05 is the value length: the four characters of big5 plus the NUL.
  EXPECT_EQ(encode({"Accept-Charset", "big5"}), (Items{"81 05 " + hexText("big5")}));
  EXPECT_EQ(encode({"Accept-Charset", "iso-8859-1,*"}), (Items{"81 84", "81 80"}));
  std::string longName(40, 'c');
  // 40 characters plus the NUL make 41, or 0x29. That is above 30, the largest length that fits
  // one byte, so the length is written as 1f followed by a uintvar.
  EXPECT_EQ(encode({"Accept-Charset", longName.c_str()}), (Items{"81 1f 29 " + hexText(longName.c_str())}));

  EXPECT_EQ(encode({"Accept-Language", "en"}), (Items{"83 99"}));
  // Code 0x81 does not fit the seven bits of a short integer. It goes as the long integer 01 81,
  // with the value length 02 in front.
  EXPECT_EQ(encode({"Accept-Language", "Nauru"}), (Items{"83 02 01 81"}));
  EXPECT_EQ(encode({"Accept-Language", "xx-klingon"}), (Items{"83 " + hexText("xx-klingon")}));

  EXPECT_EQ(encode({"User-Agent", " agent"}), (Items{"a9 " + hexText("agent")}));
  // One leading space is removed, not all of them; the second stays in the text.
  EXPECT_EQ(encode({"User-Agent", "  agent"}), (Items{"a9 " + hexText(" agent")}));
  EXPECT_EQ(encode({"Profile", " http://p/x.xml"}), (Items{"b5 " + hexText("http://p/x.xml")}));
  // With omitProfile set, the Profile pair gives no item at all, so the list is empty.
  EXPECT_EQ(encode({"Profile", "http://p/x.xml"}, 1), Items{});
  std::string diff(40, 'd');
  EXPECT_EQ(encode({"Profile-Diff", diff.c_str()}), (Items{"b6 1f 29 " + hexText(diff.c_str())}));
  EXPECT_EQ(encode({"Profile-Diff", "ab"}), (Items{"b6 03 " + hexText("ab")}));
}

TEST(WspEncode, IfModifiedSince) {
  // 97 is the header code and 04 the byte count; 2e bc 98 a1 is 784111777 seconds, big-endian
  // without leading zero bytes.
  const char* same = "97 04 2e bc 98 a1";
  // The accepted forms are the comma dates, the form that starts with the weekday and has no
  // comma, the ISO form and plain digits, which are taken as seconds (100 becomes 0x64). Years
  // 1969, 2051 and 2094 are dropped while 2034 is kept. In the last time row 65573 is 65536 + 37,
  // so a field cut to 16 bits would pass as 37 seconds.
  struct Case {
    const char* value;
    const char* bytes;  // "" when dropped
  } cases[] = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", same},
      {"Sunday, 06-Nov-94 08:49:37 GMT", ""},  // two-digit year 94 is 2094
      {"Sunday, 06-Nov-34 08:49:37 GMT", "97 04 79 f9 d3 a1"},
      {"784111777", same},
      {"100", "97 01 64"},
      {"Sun Nov  6 08:49:37 1994", ""},  // 24 characters
      {"Sun Nov  6 08:49:37 1994\n", same},
      {"1994-11-06T08:49:37", ""},
      {"1994-11-06T08:49:37Z ", same},
      {"1994-13-06T08:49:37Z ", ""},
      {"1994-00-06T08:49:37Z ", ""},
      {"Sun, 06 Nov 1994 24:49:37 GMT", ""},
      {"Sun, 32 Nov 1994 08:49:37 GMT", ""},
      {"Sun, 06 Nov 2051 08:49:37 GMT", ""},
      {"Sun, 06 Nov 1969 08:49:37 GMT", ""},
      {"Sun, 06 Nov 1994 08:49:65573 GMT", ""},  // no wrap of large fields
      {"tomorrow", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // A date that cannot be parsed drops the header rather than sending a zero time, so the
    // expected list is empty.
    Items want = *c.bytes ? Items{c.bytes} : Items{};
    EXPECT_EQ(encode({"If-Modified-Since", c.value}), want) << c.value;
  }
  // month counts from 0 and after is the number of characters the cursor moved. Leading blanks,
  // dashes and digits are skipped, then up to three letters are taken: "  nov 94" moves 2 + 3 = 5.
  // An unknown name gives 0, the same as January, so the result alone cannot report an error.
  struct Month {
    const char* text;
    int32_t month;
    size_t after;
  } months[] = {{"  nov 94", 10, 5}, {"-DEC-", 11, 4}, {"12 Xyz", 0, 6}, {"12 No", 0, 5}, {"", 0, 0}};
  for (const auto& m : months) {
    const char* p = m.text;
    EXPECT_EQ(fnWSP_ParseMonth(&p), m.month) << m.text;
    EXPECT_EQ(static_cast<size_t>(p - m.text), m.after) << m.text;
  }
  // 0 stands for failure here, for a null pointer as well as for text that ends too soon.
  EXPECT_EQ(fnWSP_ParseHttpDate(nullptr), 0u);
  EXPECT_EQ(fnWSP_ParseHttpDate("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777u);
  EXPECT_EQ(fnWSP_ParseHttpDate("x, 1-"), 0u);
  EXPECT_EQ(fnWSP_ParseHttpDate("x,                 1-"), 0u);  // ends before the fields
}

TEST(WspEncode, TextualFormAndPairs) {
  // A pair sent in textual form is one item holding both strings, each with its own NUL, and no
  // value length.
  EXPECT_EQ(encode({"Cache-Control", "no-cache"}), (Items{hexText("Cache-Control") + " " + hexText("no-cache")}));
  EXPECT_EQ(encode({"x-my-header", " v"}), (Items{hexText("x-my-header") + " " + hexText("v")}));
  EXPECT_EQ(encode({"Encoding-Version", "1.2"}), (Items{hexText("Encoding-Version") + " " + hexText("1.2")}));
  // A name without value ends the set without reading past the array.
  EXPECT_EQ(encode({"User-Agent", "a", "Accept"}), (Items{"a9 61 00"}));
  EXPECT_EQ(fnWSP_EncodeHttpHeader(nullptr, 2, 0), nullptr);
  const char* one[] = {"Accept"};
  EXPECT_EQ(fnWSP_EncodeHttpHeader(one, 0, 0), nullptr);
  EXPECT_EQ(fnWSP_EncodeHttpHeader(one, 1, 0), nullptr);
}

TEST(WspEncode, DefaultSets) {
  VersionGuard guard;
  gWSP_ContentTypeLen = 52;
  // Eight pointers are four pairs. The last three give one item each, at 12 to 14, so the
  // remaining twelve of the 15 items come from the comma list of the first pair.
  Items header2 = encode(std::vector<const char*>(gppWAP_Header2, gppWAP_Header2 + 8));
  ASSERT_EQ(header2.size(), 15u);
  EXPECT_EQ(header2[0], "80 88");
  EXPECT_EQ(header2[1], "80 " + hexText("application/wml+xml"));
  EXPECT_EQ(header2[10], "80 83");
  EXPECT_EQ(header2[11], "80 82");
  EXPECT_EQ(header2[12], "a9 " + hexText("Velmora-VM2/1.0 UP.Browser/6.2.VELMORA MMP/1.0"));
  EXPECT_EQ(header2[13], "81 ea");
  EXPECT_EQ(header2[14], "83 99");
  // Ten pointers are five pairs with one item each. Profile is the last, which is why omitting it
  // below leaves four.
  Items connect = encode(std::vector<const char*>(gppWAP_WapConnectHeader, gppWAP_WapConnectHeader + 10));
  ASSERT_EQ(connect.size(), 5u);
  EXPECT_EQ(connect[0], "80 80");
  EXPECT_EQ(connect[4].substr(0, 2), "b5");
  EXPECT_EQ(encode(std::vector<const char*>(gppWAP_WapConnectHeader, gppWAP_WapConnectHeader + 10), 1).size(), 4u);
}

TEST(WspEncode, UrlAndStatus) {
  // A byte above 0x7F is refused, and so is a null pointer, while an empty string passes.
  EXPECT_EQ(fnWSP_EncodeUrl("http://a/\xE9"), -1);
  EXPECT_EQ(fnWSP_EncodeUrl(""), 0);
  EXPECT_EQ(fnWSP_EncodeUrl("http://a/b?c=d"), 0);
  EXPECT_EQ(fnWSP_EncodeUrl(nullptr), -1);
  // The 4xx codes run on past 0x4F: 0x50 is 416 and 0x51 is 417. An unmapped status gives 0. 0x141
  // checks that the whole number is compared, since its low byte alone would be 0x41.
  struct Case {
    int32_t wsp, http;
  } cases[] = {{0x10, 100}, {0x11, 101}, {0x20, 200}, {0x26, 206}, {0x27, 0},   {0x30, 300}, {0x37, 307},
               {0x38, 0},   {0x40, 400}, {0x4F, 415}, {0x50, 416}, {0x51, 417}, {0x52, 0},   {0x60, 500},
               {0x65, 505}, {0x66, 0},   {0x00, 0},   {0x12, 0},   {0xFF, 0},   {0x141, 0}};
  for (const auto& c : cases) EXPECT_EQ(fnWSP_WapStatus2HTTP(c.wsp), c.http) << c.wsp;
}

// What the encoder writes in binary form, the block decoder reads back.
TEST(WspEncode, RoundTripThroughBlockDecoder) {
  VersionGuard guard;
  gWSP_ContentTypeLen = 52;
  const char* pairs[] = {"Accept-Charset", "utf-8,iso-8859-1,big5", "Accept-Language", "en,de",
                         "If-Modified-Since", "Sun, 06 Nov 1994 08:49:37 GMT", "User-Agent", "UA/1.0",
                         "Profile", "http://p/u.xml", "X-Any", "v"};
  std::vector<uint8_t> block;
  for (WspHeaderItem* i = fnWSP_EncodeHttpHeader(pairs, 12, 0); i;) {
    // An item's bytes are a complete header field, so joining the items in list order gives a
    // valid header block. The copy has to come before the release below.
    block.insert(block.end(), i->name, i->name + i->size);
    WspHeaderItem* next = i->next;
    fnWSP_ResultosExit(i);
    i = next;
  }
  Buf b(block);
  std::string got;
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(b.get(), b.size, nullptr, nullptr);
  for (WspHeaderItem* i = list; i; i = i->next)
    got += hexOf(i->name, 1) + ":" + reinterpret_cast<const char*>(i->value) + "|";
  fnWSP_DestroyHeader(list);
  // Accept-Language, User-Agent and the textual header are stepped over by
  // this decoder.
  EXPECT_EQ(got, "81:utf-8|81:iso-8859-1|81:big5|97:784111777|b5:http://p/u.xml|");

  // A count of 2 takes the first pair alone, which yields one item for each of the three charsets.
  for (WspHeaderItem* i = fnWSP_EncodeHttpHeader(pairs, 2, 0); i;) {  // the charsets, field by field
    std::string names;
    // consumed moves the position to the next field and the loop ends when the item is used up.
    // With one charset per item, names ends up as a single charset name.
    for (int32_t at = 0; at < static_cast<int32_t>(i->size);) {
      WspHeaderField* f = nullptr;
      ASSERT_EQ(SVC_wsp_decodeHttpHeader(i->name + at, static_cast<int32_t>(i->size) - at, &f), 1);
      names += reinterpret_cast<const char*>(f->value);
      at += static_cast<int32_t>(f->consumed);
      SVC_wsp_freeHeader(f);
    }
    got = names;
    WspHeaderItem* next = i->next;
    fnWSP_ResultosExit(i);
    i = next;
    EXPECT_TRUE(got == "utf-8" || got == "iso-8859-1" || got == "big5") << got;
  }

  // r starts zeroed. Three charsets follow each other in the block and the last one, big5, is what
  // remains in r.charset.
  WapResponse r{};
  list = fnWSP_DecodeHttpHeader(b.get(), b.size, &r, nullptr);
  EXPECT_STREQ(r.charset, "big5");
  // The charset string is freed apart from the list, which fnWSP_DestroyHeader releases.
  std::free(r.charset);
  fnWSP_DestroyHeader(list);
}

}  // namespace
