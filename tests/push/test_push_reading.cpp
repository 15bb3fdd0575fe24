// WBXML reading: integers, string measuring, text runs, URIs and dates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "push_test_util.h"
#include "wapstack/push.h"

using namespace pushtest;

namespace {

// The value is compared on success only, but consumed holds for failures too, since the decoder
// moves the cursor before it gives up.
struct UintCase {
  Bytes in;
  int32_t result;
  uint32_t value;
  int32_t consumed;
};

// Each byte adds seven bits, high bits first, and a set top bit means another byte follows: 0x81
// 0x00 is 1 * 128 + 0 = 0x80. Reading stops after five bytes, so the six-byte row fails with one
// byte unread.
TEST(PushUintVar, Table) {
  const UintCase cases[] = {
      {{0x00}, 1, 0, 1},
      {{0x7F, 0x55}, 1, 0x7F, 1},
      {{0x81, 0x00}, 1, 0x80, 2},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, 1, 0xFFFFFFFFu, 5},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 1, 0xFFFFFFFFu, 5},  // wider value: low 32 bits kept
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x01}, PUSH_ERR_UINTVAR, 0, 5},
      {{0x81}, PUSH_ERR_UINTVAR, 0, 1},  // runs off the end
      {{}, PUSH_ERR_ARGUMENT, 0, 0},
  };
  for (const auto& c : cases) {
    Exact e(c.in);
    const uint8_t* p = e.data.get();
    int32_t n = e.size;
    uint32_t v = 0;
    EXPECT_EQ(SVC_pushcommon_decodeUintVar(&p, &n, &v), c.result);
    if (c.result == 1) {
      EXPECT_EQ(v, c.value);
    }
    // Cursor and count must move together, so that the cursor plus the count still marks the end
    // of the data.
    EXPECT_EQ(p - e.data.get(), c.consumed);
    EXPECT_EQ(n, e.size - c.consumed);
  }
  const uint8_t one = 0;
  const uint8_t* p = &one;
  int32_t n = 1;
  // A missing output pointer is an argument error even though the input is valid.
  EXPECT_EQ(SVC_pushcommon_decodeUintVar(&p, &n, nullptr), PUSH_ERR_ARGUMENT);
}

// A positive result is a length in bytes with the terminator included, so "abc" and its zero give
// 4.
struct LenCase {
  Bytes in;
  uint32_t charset;
  int32_t result;
};

// The terminator depends on the charset. 1013 and 1014 (UTF-16) need a zero pair at an even
// offset: in 01 00 00 41 00 00 the pair at offset 1 straddles two units, so the length is 6. 1001
// needs four zero bytes, which the five-byte row has from offset 1.
TEST(PushLenOfCharset, Table) {
  const LenCase cases[] = {
      {cat({"abc", {0, 'x'}}), 106, 4},
      {cat({"abc", {0}}), 4, 4},
      {{0}, 12, 1},
      {cat({"abc"}), 106, PUSH_ERR_UNTERMINATED},  // no terminator inside
      {{0x00, 0x41, 0x00, 0x00}, 1013, 4},
      {{0x01, 0x00, 0x00, 0x41, 0x00, 0x00}, 1013, 6},  // zero pair at an odd offset does not end it
      {{0x41, 0x00, 0x00}, 1014, PUSH_ERR_UNTERMINATED},
      {{0x41, 0x00, 0x00, 0x00, 0x00}, 1001, 5},
      {{0x41, 0x00, 0x00, 0x00}, 1001, PUSH_ERR_UNTERMINATED},
      {cat({"a", {0}}), 2026, PUSH_ERR_UNTERMINATED},  // Big5 cannot be measured
      {cat({"a", {0}}), 17, PUSH_ERR_UNTERMINATED},
      {{}, 106, PUSH_ERR_ARGUMENT},
  };
  for (const auto& c : cases) {
    Exact e(c.in);
    EXPECT_EQ(SVC_pushcommon_getLenOfCharset(e.data.get(), e.size, c.charset), c.result);
  }
  // The null check has to come before any read, as the size given here is positive.
  EXPECT_EQ(SVC_pushcommon_getLenOfCharset(nullptr, 3, 106), PUSH_ERR_ARGUMENT);
}

// A run is measured and read separately, and the two can disagree: a string may have a length yet
// fail to convert.
struct RunCase {
  const char* name;
  Bytes in;
  Bytes table;
  uint32_t charset;
  const char* text;  // null: the run fails
  int32_t measured;  // SVC_pushcommon_getLenOfContent
  int32_t consumed;  // by a successful read
};

// In the first row the read takes 3 + 1 bytes for "ab", 2 for the entity and 2 for the table
// reference, 8 in all, and leaves the END. The measure is 3 + 1 + 3 = 7, because each string
// counts its terminator. It counts source bytes, not output: 0x80 in charset 4 measures 2 but
// becomes three bytes of UTF-8. An entity counts its UTF-8 length.
TEST(PushTextRun, Table) {
  const RunCase cases[] = {
      {"inline, entity, table", cat({{0x03}, "ab", {0x00, 0x02, 0x41, 0x83, 0x00, 0x01}}), cat({"tb", {0}}), 106,
       "abAtb", 7, 8},
      {"empty inline in utf-8", {0x03, 0x00, 0x01}, {}, 106, "", 1, 2},
      {"empty inline in latin-1", {0x03, 0x00}, {}, 4, nullptr, 1, 0},
      {"latin-1 0x80 reads as the euro sign", {0x03, 0x80, 0x00}, {}, 4, "\xE2\x82\xAC", 2, 3},
      {"us-ascii 0xE9", {0x03, 0xE9, 0x00}, {}, 3, "\xC3\xA9", 2, 3},
      {"utf-16be", {0x03, 0x00, 0x41, 0x00, 0x00, 0x01}, {}, 1013, "A", 4, 5},
      {"table offset at the table length", {0x83, 0x03}, cat({"ab", {0}}), 106, nullptr, PUSH_ERR_TEXT, 0},
      {"table offset far out", {0x83, 0x8F, 0x7F}, cat({"ab", {0}}), 106, nullptr, PUSH_ERR_TEXT, 0},
      {"table string without terminator", {0x83, 0x00}, cat({"ab"}), 106, nullptr, PUSH_ERR_TEXT, 0},
      {"inline string without terminator", cat({{0x03}, "ab"}), {}, 106, nullptr, PUSH_ERR_TEXT, 0},
      {"entity without code", {0x02}, {}, 106, nullptr, PUSH_ERR_TEXT, 0},
      {"entity code runs off", {0x02, 0x81}, {}, 106, nullptr, PUSH_ERR_TEXT, 0},
      {"not a text token", {0x01, 0x03}, {}, 106, nullptr, 0, 0},
      {"big5 string fails", cat({{0x03}, "a", {0}}), {}, 2026, nullptr, PUSH_ERR_TEXT, 0},
      {"ucs-2 string fails at conversion", {0x03, 0x00, 0x41, 0x00, 0x00}, {}, 1000, nullptr, 4, 0},
      {"big5 entities read", {0x02, 0x68, 0x02, 0x69}, {}, 2026, "hi", 2, 4},
      {"entities above 0x7F as utf-8", {0x02, 0x81, 0x69, 0x02, 0xC1, 0x2C, 0x02, 0x87, 0xEC, 0x00}, {}, 106,
       "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 9, 10},
      {"surrogate entity", {0x02, 0x83, 0xB0, 0x00}, {}, 106, "\xEF\xBF\xBD", 3, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exact e(c.in), t(c.table);
    EXPECT_EQ(SVC_pushcommon_getLenOfContent(e.data.get(), e.size, t.data.get(), t.size, c.charset), c.measured);
    const uint8_t* p = e.data.get();
    int32_t n = e.size;
    char* text = SVC_pushcommon_getStrFromPdu(&p, &n, t.data.get(), t.size, c.charset);
    // str maps null to "<null>", so a failed run and an empty text cannot pass for one another.
    EXPECT_EQ(str(text), str(c.text));
    if (text) {
      EXPECT_EQ(p - e.data.get(), c.consumed);
      EXPECT_EQ(n, e.size - c.consumed);
    }
    std::free(text);
  }
}

// A few hundred kilobytes of STR_T references to one long table string would
// make a text of more than 4 GiB: the run fails instead of its size wrapping
// in a 32-bit size_t (a short buffer written past its end).
TEST(PushTextRun, HugeRunFails) {
  // Every reference points at offset 0 and yields 65535 characters, so 65540 of them make
  // 4295163900, which is 196604 above 2^32. A wrapped 32-bit size would be that small remainder.
  Bytes table(65535, 'a');
  table.push_back(0);
  Bytes run;
  for (int i = 0; i < 65540; ++i) run.insert(run.end(), {0x83, 0x00});
  Exact e(run), t(table);
  const uint8_t* p = e.data.get();
  int32_t n = e.size;
  EXPECT_EQ(SVC_pushcommon_getStrFromPdu(&p, &n, t.data.get(), t.size, 106), nullptr);
  // The cursor is rewound because the first call received its address, and the URI reader must
  // refuse the same run from its start.
  p = e.data.get();
  n = e.size;
  EXPECT_EQ(SVC_pushcommon_getUri(&p, &n, t.data.get(), t.size, 1, 106), nullptr);
}

// Reads one bare string with no token before it. The UTF-16 terminator is consumed with the text,
// so just the trailing 0x7F remains.
TEST(PushTextRun, SingleString) {
  Exact e(Bytes{0x00, 0x41, 0x00, 0x00, 0x7F});
  const uint8_t* p = e.data.get();
  int32_t n = e.size;
  char* text = SVC_pushcommon_getUtf8StrPdu(&p, &n, 1013);
  EXPECT_EQ(str(text), "A");
  EXPECT_EQ(n, 1);
  std::free(text);
  Exact empty(Bytes{0x00});
  p = empty.data.get();
  n = 1;
  // An empty string fails in charset 4 but gives an empty text in UTF-8, as in the table of runs.
  EXPECT_EQ(SVC_pushcommon_getUtf8StrPdu(&p, &n, 4), nullptr);
  // Only the cursor is reset. The next read relies on the failed one having left the count at 1.
  p = empty.data.get();
  text = SVC_pushcommon_getUtf8StrPdu(&p, &n, 106);
  EXPECT_EQ(str(text), "");
  std::free(text);
}

// URI texts of every length up to past the lengths read a word at a time,
// each string ending the data (so that a read past it is reported), in the
// first and the second run of a URI.
TEST(PushUri, TextLengths) {
  // No row refers to the string table, so a single zero byte is enough.
  const Bytes table = {0};
  for (size_t len = 0; len <= 40; ++len) {
    SCOPED_TRACE(len);
    std::string text;
    for (size_t i = 0; i < len; ++i) text += static_cast<char>('a' + i % 26);
    const Bytes alone = cat({{0x03}, text.c_str(), {0x00}});
    // The second form puts the text after the 0x87 suffix, ".net/", so it is read as the second
    // run.
    const Bytes both = cat({{0x03}, "x", {0x00, 0x87, 0x03}, text.c_str(), {0x00}});
    for (const auto& [in, expected] : {std::pair{alone, "https://www." + text}, std::pair{both, "https://www.x.net/" + text}}) {
      Exact e(in), t(table);
      const uint8_t* p = e.data.get();
      int32_t n = e.size;
      char* uri = SVC_pushcommon_getUri(&p, &n, t.data.get(), t.size, 4, 106);
      EXPECT_EQ(str(uri), expected);
      // The terminator is the last byte, so a complete read leaves nothing.
      EXPECT_EQ(n, 0);
      std::free(uri);
    }
  }
}

// The prefix is an index into SLHref, and left is checked only when a URI is returned.
struct UriCase {
  Bytes in;
  int32_t prefix;
  const char* uri;
  int32_t left;  // bytes left for the caller
};

TEST(PushUri, Table) {
  const Bytes table = cat({"tbl", {0}});
  const UriCase cases[] = {
      {cat({{0x03}, "example", {0x00, 0x85}}), 2, "http://www.example.com/", 0},
      {cat({{0x03}, "a", {0x00, 0x88, 0x03}, "x.html", {0x00, 0x01}}), 1, "http://a.org/x.html", 1},
      {cat({{0x03}, "a", {0x00, 0x85, 0x86}}), 0, "a.com/", 1},  // the second suffix is left
      {cat({{0x03}, "a", {0x00, 0x86, 0x83, 0x00}}), 3, "https://a.edu/", 2},  // only STR_I follows a suffix
      {cat({{0x83, 0x00, 0x87, 0x03}, "z", {0x00}}), 4, "https://www.tbl.net/z", 0},
      {cat({{0x03}, "a", {0x00, 0x85, 0x03}, "b"}), 1, nullptr, 0},  // second run unterminated
      {cat({{0x03}, "a", {0x00, 0x83, 0x00, 0x85, 0x01}}), 1, "http://atbl.com/", 1},  // first run of two pieces
      {cat({{0x03}, "a", {0x00, 0x88, 0x03}, "b", {0x00, 0x02, 0x63}}), 0, "a.org/bc", 0},  // second run too
      {{0x01}, 1, nullptr, 1},
      {cat({{0x03}, "a", {0x00}}), 5, nullptr, 3},  // not a prefix index
  };
  for (const auto& c : cases) {
    Exact e(c.in), t(table);
    const uint8_t* p = e.data.get();
    int32_t n = e.size;
    char* uri = SVC_pushcommon_getUri(&p, &n, t.data.get(), t.size, c.prefix, 106);
    EXPECT_EQ(str(uri), str(c.uri));
    if (uri) {
      EXPECT_EQ(n, c.left);
    }
    std::free(uri);
  }
  // Prefixes come first in SLHref and suffixes follow, a suffix token's low bits being its index:
  // 0x88 is entry 8. Index 5 is therefore refused as a prefix although the array is longer.
  EXPECT_STREQ(SLHref[0], "");
  EXPECT_STREQ(SLHref[4], "https://www.");
  EXPECT_STREQ(SLHref[8], ".org/");
}

// The size is passed by value, so the cursor alone shows how far the call moved.
uint32_t dateOf(const Bytes& b, int32_t* moved = nullptr) {
  Exact e(b);
  const uint8_t* p = e.data.get();
  uint32_t t = SVC_pushcommon_getOpaqueDateTime(&p, e.size);
  if (moved) *moved = static_cast<int32_t>(p - e.data.get());
  return t;
}

// Dates are BCD, two digits a byte, and a missing time counts as midnight: 2009-06-30 alone is
// 1246320000, and 12:00:00 adds 43200. The year 2100 is no leap year, so the second after 28
// February 23:59:59 is 1 March.
TEST(PushDate, ValidDates) {
  struct Case {
    Bytes bcd;
    uint32_t t;
  } cases[] = {
      {{0x20, 0x09, 0x06, 0x30, 0x12, 0x00, 0x00}, 1246363200u},
      {{0x20, 0x09, 0x06, 0x30}, 1246320000u},
      {{0x20, 0x08, 0x02, 0x29}, 1204243200u},
      {{0x20, 0x00, 0x02, 0x29}, 951782400u},  // divisible by 400
      {{0x19, 0x70, 0x01, 0x01}, 0u},
      // Seconds are unsigned: past the end of a signed count in 2038 ...
      {{0x20, 0x38, 0x01, 0x19, 0x03, 0x14, 0x07}, 2147483647u},
      {{0x20, 0x38, 0x01, 0x19, 0x03, 0x14, 0x08}, 2147483648u},
      {{0x20, 0x40, 0x01, 0x01}, 2208988800u},
      {{0x21, 0x00, 0x02, 0x28, 0x23, 0x59, 0x59}, 4107542399u},
      {{0x21, 0x00, 0x03, 0x01}, 4107542400u},
      {{0x21, 0x06, 0x02, 0x07, 0x06, 0x28, 0x15}, 4294967295u},
      // ... to 2106; a later date keeps that last second, never a date in the past.
      {{0x21, 0x06, 0x02, 0x07, 0x06, 0x28, 0x16}, 4294967295u},
      {{0x99, 0x99, 0x12, 0x31, 0x23, 0x59, 0x59}, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(dateOf(c.bcd), c.t) << c.t;
  int32_t moved = 0;
  // Bytes after the seventh do not change the date, but the cursor still passes all nine, so the
  // caller continues after the whole value.
  EXPECT_EQ(dateOf({0x20, 0x09, 0x06, 0x30, 0x12, 0x00, 0x00, 0x99, 0x99}, &moved), 1246363200u);
  EXPECT_EQ(moved, 9);
}

// Covers impossible days, months and times, a date before 1970 and input too short for a date.
// None is reported as an error; the result is the current time plus 86400 seconds.
TEST(PushDate, InvalidDatesGiveTomorrow) {
  const Bytes invalid[] = {{0x20, 0x09, 0x02, 0x29}, {0x21, 0x00, 0x02, 0x29}, {0x20}, {},
                           {0x19, 0x69, 0x12, 0x31}, {0x20, 0x09, 0x13, 0x01}, {0x20, 0x09, 0x04, 0x00},
                           {0x20, 0x09, 0x04, 0x31}, {0x20, 0x09, 0x04, 0x30, 0x24},
                           {0x20, 0x09, 0x04, 0x30, 0x23, 0x60}, {0x20, 0x09, 0x04, 0x30, 0x23, 0x59, 0x60}};
  for (const auto& b : invalid) {
    // The clock may tick during the call, so it is read on both sides and the result must lie
    // between the two readings plus a day.
    uint32_t before = static_cast<uint32_t>(std::time(nullptr));
    uint32_t t = dateOf(b);
    uint32_t after = static_cast<uint32_t>(std::time(nullptr));
    EXPECT_GE(t, before + 86400);
    EXPECT_LE(t, after + 86400);
  }
}

// Each byte is the high nibble times ten plus the low one, so 0x2A is 2 * 10 + 10 = 30 and the
// year becomes 2030. The structure starts uninitialised, so the zero minute must have been written
// by the decoder.
TEST(PushDate, DecodeFields) {
  Exact e(Bytes{0x20, 0x2A, 0x12, 0x31, 0x23});
  const uint8_t* p = e.data.get();
  PushDateTime d;
  SVC_pushcommon_decodeTime(&p, e.size, &d);
  EXPECT_EQ(d.year, 2030u);  // nibbles above 9 are not rejected
  EXPECT_EQ(d.month, 12u);
  EXPECT_EQ(d.day, 31u);
  EXPECT_EQ(d.hour, 23u);
  EXPECT_EQ(d.minute, 0u);
  EXPECT_EQ(p, e.data.get() + 5);
  p = e.data.get();
  // Without an output structure the bytes are still stepped over.
  SVC_pushcommon_decodeTime(&p, 3, nullptr);
  EXPECT_EQ(p, e.data.get() + 3);
  EXPECT_EQ(pushcommon_checkDateTime(&d), 1);
  // 9999 is the last accepted year, the largest that four BCD digits can express, so 10000 can
  // only come from a caller.
  d.year = 10000;
  EXPECT_EQ(pushcommon_checkDateTime(&d), 0);
  EXPECT_EQ(pushcommon_checkDateTime(nullptr), 0);
}

}  // namespace
