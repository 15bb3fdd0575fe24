// The header grammar: its code pages, the value readers, the walker, the
// writers and the text forms, over WSP's code page and MMS's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "wapstack/wsp.h"
#include "wsp/codec/grammar.h"

using wsptest::Buf;
using wsptest::hexOf;
namespace g = wapstack::wsp;
using G = g::Grammar;

namespace {

// A span carries its length and need not end in a NUL, so the loop counts octets, and a zero
// inside the text shows up as \x00.
std::string shown(g::Span s) {
  std::string out;
  for (uint32_t i = 0; i < s.n; ++i) {
    const uint8_t b = s.p[i];
    char e[8];
    // The longest piece is a backslash, an x and two digits, which with the NUL takes five of the
    // eight characters.
    std::snprintf(e, sizeof e, b >= 0x20 && b < 0x7F ? "%c" : "\\x%02x", b);
    out += e;
  }
  return out;
}

// The members of a value that are set, in a fixed order.
std::string describe(const g::Value& v) {
  // The first letter tells how the value was encoded on the wire: one short octet, a text, or a
  // counted value with a length in front. The remaining parts follow in the order of the code
  // below, and the expected strings in the tables must keep to it.
  std::string s = v.form == g::kFormShort ? "S" : v.form == g::kFormText ? "T" : v.form == g::kFormLength ? "L" : "?";
  char b[48];
  if (v.token) {
    std::snprintf(b, sizeof b, " tok=%02x", v.token);
    s += b;
  }
  // A zero is printed only for the short form, where it is a real value: Charset 80 gives "S n=0",
  // while Integer 00 gives just "L notes=l". A zero number in a counted value is therefore not
  // visible in an expected string, as with the first number of Content-Range 03 00 81 00.
  if (v.number || v.form == g::kFormShort) s += " n=" + std::to_string(v.number);
  if (v.number2) s += " n2=" + std::to_string(v.number2);
  if (v.charsetForm == g::kCharsetNumber) s += " cs=" + std::to_string(v.charset);
  if (v.charsetForm == g::kCharsetNamed) s += " cs=named";
  // The pointer decides, not the length, so an empty text prints as "text=" and stays distinct
  // from a value with no text at all.
  if (v.text.p) s += " text=" + shown(v.text);
  if (v.text2.p) s += " text2=" + shown(v.text2);
  if (v.params.n) s += " params=" + hexOf(v.params.p, v.params.n);
  // The letter at index i stands for bit i of notes, so the order here has to match the order of
  // the note flags. The nine letters cover bits 0 to 8; a flag added above them needs a letter
  // too, or describe() passes over it silently.
  static const char kNotes[] = "qnmolLztb";
  std::string notes;
  for (int i = 0; kNotes[i]; ++i)
    if (v.notes & (1u << i)) notes += kNotes[i];
  if (!notes.empty()) s += " notes=" + notes;
  return s;
}

// Checks that each table's index equals its code and that the names agree with the public name
// arrays. An entry inserted in the middle of a page would shift those behind it and show up here.
TEST(WspGrammar, PagesFollowTheirTables) {
  // Codes run from 00 to 47 hex, 72 of them. The octet c8 means code 48 hex, the first one outside
  // the page, which is why the walker test uses it as an unknown code.
  ASSERT_EQ(g::kWspPage.count, 72);
  for (uint8_t c = 0; c < g::kWspPage.count; ++c) {
    EXPECT_EQ(g::kWspPage.fields[c].code, c);
    EXPECT_STREQ(g::kWspPage.fields[c].name, gppWSP_Header[c]) << int(c);
  }
  ASSERT_EQ(g::kMmsPage.count, 0x40);
  // The MMS page has no field 0. The count still includes that slot, so the loop starts at 1 and
  // the last code is 3f hex.
  EXPECT_EQ(g::kMmsPage.byCode(0), nullptr);
  for (uint8_t c = 1; c < g::kMmsPage.count; ++c) {
    EXPECT_EQ(g::kMmsPage.fields[c].code, c);
    ASSERT_NE(g::kMmsPage.byCode(c), nullptr) << int(c);
  }
  for (uint8_t c = 0; c < 30; ++c) {
    const g::ParamDef* p = g::paramByCode(c);
    // Parameter code 4 has no definition and must be reported as null, so it cannot be compared
    // with the name array.
    if (c == 4) {
      EXPECT_EQ(p, nullptr);
      continue;
    }
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->name, gppWSP_Parameter[c]) << int(c);
  }
  // A name under several codes is found at its first; case does not matter.
  EXPECT_EQ(g::kWspPage.byName("cache-control", 13)->code, 0x08);
  EXPECT_EQ(g::kMmsPage.byName("X-MMS-MESSAGE-TYPE", 18)->code, 0x0C);
  EXPECT_EQ(g::kMmsPage.byName("Accept", 6), nullptr);
}

// One value, the grammar to read it with and the outcome. The last two members have defaults, so a
// row names them only when octets follow the value or a reading option is on.
struct ReadCase {
  G grammar;
  const char* bytes;
  const char* expect;  // describe() of the value; "" when the read must fail
  uint32_t rest = 0;   // octets left after the value
  unsigned options = 0;
};

// Numbers in the rows can be checked by hand. A counted integer is big-endian: Media 03 02 03 04
// holds two octets, 0x0304, so n=772. A variable-length integer takes seven bits from each octet:
// QValue 83 31 is 3 times 128 plus 49, so n=433. The option matters too: e9 'x' 00 fails as Text
// by default, but is read with note m under kReadLenientQuote.
const ReadCase kReads[] = {
    // texts
    {G::Text, "'abc' 00", "T text=abc"},
    {G::Text, "7f e9 'x' 00", "T text=\\xe9x notes=q"},
    {G::Text, "7f 'ab' 00", "T text=ab notes=qn"},
    {G::Text, "e9 'x' 00", ""},
    {G::Text, "e9 'x' 00", "T text=\\xe9x notes=m", 0, g::kReadLenientQuote},
    {G::Text, "'ab'", ""},
    {G::Text, "00 81", "T text=", 1},
    {G::QuotedString, "22 '<a>' 00", "T text=<a>"},
    {G::QuotedString, "22 '\"x\"' 00", "T text=\"x notes=t"},
    {G::QuotedString, "'y' 00", "T text=y"},
    {G::TextValue, "00", "T text="},
    // numbers
    {G::Integer, "81", "S n=1"},
    {G::Integer, "02 01 00", "L n=256"},
    {G::Integer, "1f 81 00", "L n=128 notes=l"},
    {G::Integer, "00", "L notes=l"},
    {G::Integer, "09 01 00 00 00 00 00 00 00 02", "L n=2 notes=o"},
    {G::Integer, "03 01 02", ""},
    {G::Integer, "'a' 00", ""},
    {G::Date, "04 5f 5e 10 00", "L n=1600000000"},
    {G::Date, "8a", "S n=10 notes=l"},
    {G::ShortInteger, "81", "S n=1"},
    {G::ShortInteger, "01 00", ""},
    {G::QValue, "83 31", "S n=433"},
    {G::NoValue, "00", "T"},
    // tokens and texts
    {G::TokenOrText, "80", "S n=128"},
    {G::TokenOrText, "'close' 00", "T text=close"},
    {G::Token, "82", "S n=130"},
    {G::Token, "'x' 00", ""},
    {G::Method, "c0", "S n=192"},
    {G::FieldName, "8e", "S n=14"},
    {G::FieldName, "'X-A' 00", "T text=X-A"},
    // media
    {G::Media, "ae", "S n=46"},
    {G::Media, "'text/x-foo' 00", "T text=text/x-foo"},
    {G::Media, "00", "T text="},
    {G::Media, "03 ae 81 ea", "L n=46 params=81 ea"},
    {G::Media, "0b 'text/x-a' 00 81 83", "L text=text/x-a params=81 83"},
    {G::Media, "03 02 03 04", "L n=772"},
    {G::Media, "1b b3 89 'application/smil' 00 8a '<smil>' 00",
     "L n=51 params=89 61 70 70 6c 69 63 61 74 69 6f 6e 2f 73 6d 69 6c 00 8a 3c 73 6d 69 6c 3e 00"},
    {G::Media, "1f 85", ""},
    {G::Media, "05 ae", ""},
    {G::Media, "02 1f 01", ""},
    // Accept-Charset, -Encoding, -Language
    {G::Charset, "ea", "S n=106"},
    {G::Charset, "80", "S n=0"},
    {G::Charset, "'utf-8' 00", "T text=utf-8"},
    {G::Charset, "05 'big5' 00", "L text=big5"},
    {G::Charset, "02 07 ea", "L n=2026 notes=l"},
    {G::Charset, "03 02 07 ea", "L n=2026"},
    {G::Charset, "02 ea 33", "L n=106 n2=51"},
    {G::Encoding, "80", "S n=128"},
    {G::Encoding, "02 83 33", "L n=131 n2=51"},
    {G::Language, "99", "S n=25"},
    {G::Language, "02 01 81", "L n=129"},
    {G::Language, "01 19", "L n=25 notes=l"},
    {G::Language, "'de-ch' 00", "T text=de-ch"},
    // Cache-Control
    {G::CacheControl, "80", "S n=128"},
    {G::CacheControl, "'no-cache' 00", "T text=no-cache"},
    {G::CacheControl, "02 82 9e", "L tok=82 n2=30 params=9e"},
    {G::CacheControl, "02 80 8e", "L tok=80 params=8e"},
    {G::CacheControl, "05 'ext' 00 85", "L n2=5 text=ext"},
    {G::CacheControl, "06 'ext' 00 'v' 00", "L text=ext text2=v"},
    {G::CacheControl, "02 05 00", ""},
    // authentication
    {G::Challenge, "04 80 'ab' 00", "L tok=80 text=ab"},
    {G::Challenge, "09 'Digest' 00 'r' 00", "L text=r text2=Digest"},
    {G::Challenge, "03 80 'ab'", ""},
    {G::Credentials, "0b 80 'user' 00 'pass' 00", "L tok=80 text=user text2=pass"},
    // the other WSP values
    {G::ContentRange, "03 00 81 00", "L n2=128"},
    {G::ContentRange, "02 05 80", "L tok=80 n=5"},
    {G::ContentRange, "03 05 80 00", "L tok=80 n=5 notes=L"},
    {G::LengthData, "04 01 02 03 04", "L"},
    {G::LengthData, "'a' 00", ""},
    {G::Disposition, "01 81", "L tok=81"},
    {G::Disposition, "08 80 98 'a.txt' 00", "L tok=80 params=98 61 2e 74 78 74 00"},
    {G::ApplicationId, "84", "S n=4"},
    {G::ApplicationId, "02 80 02", "L n=32770"},
    {G::ApplicationId, "'x-a:b' 00", "T text=x-a:b"},
    {G::AcceptApplication, "80", "S tok=80 n=0"},
    {G::WarnCode, "90", "S n=16"},
    {G::WarnCode, "04 90 'ab' 00", "L n=16 text=ab"},
    {G::WarnCode, "02 90 05", "L n=16 notes=b"},
    {G::Warning, "05 8a 'a' 00 'b' 00", "L n=10 text=a text2=b"},
    {G::Pragma, "80", "S n=128"},
    {G::Pragma, "03 'a' 00 81", "L params=61 00 81"},
    {G::Range, "04 80 00 81 00", "L tok=80 n2=128"},
    {G::Range, "02 81 64", "L tok=81 n=100"},
    {G::RetryAfter, "02 81 8a", "L tok=81 n=10"},
    {G::Expect, "80", "S n=128"},
    {G::TransferCoding, "03 82 80 33", "L n=130 n2=51"},
    {G::Version, "93", "S n=19"},
    {G::Version, "'1.3' 00", "T text=1.3"},
    {G::Version, "02 81 93", "L tok=81 n=19"},
    {G::IfRange, "'\"e\"' 00", "T text=\"e\""},
    {G::IfRange, "04 5f 5e 10 00", "L n=1600000000"},
    {G::Cookie, "03 81 'a' 00", "L n=1 params=61 00"},
    {G::Opaque, "03 01 02 03 ff", "L", 1},
    // MMS
    {G::EncodedString, "'abc' 00", "T text=abc"},
    {G::EncodedString, "04 ea 48 69 00", "L cs=106 text=Hi"},
    {G::EncodedString, "0a 02 03 f7 7f fe ff 00 48 00 00", "L cs=1015 text=\\xfe\\xff\\x00H\\x00 notes=q"},
    {G::EncodedString, "08 'utf-8' 00 'x' 00", "L cs=named text=x text2=utf-8"},
    {G::EncodedString, "03 ea 'ab'", "L cs=106 text=ab notes=z"},
    {G::EncodedString, "c3 a9 00", "T text=\\xc3\\xa9 notes=m", 0, g::kReadLenientQuote},
    {G::EncodedString, "00", "T text="},
    {G::MmsFrom, "01 81", "L tok=81"},
    {G::MmsFrom, "05 80 'abc' 00", "L tok=80 text=abc"},
    {G::MmsFrom, "07 80 05 ea 'abc' 00", "L tok=80 cs=106 text=abc"},
    {G::MmsFrom, "06 80 'abc' 00 00", "L tok=80 text=abc notes=L"},
    {G::MmsFrom, "01 82", ""},
    {G::MmsTime, "05 81 03 01 51 80", "L tok=81 n=86400"},
    {G::MmsTime, "02 81 8a", "L tok=81 n=10"},
    {G::MmsTime, "06 80 04 5f 5e 10 00", "L tok=80 n=1600000000"},
    {G::MmsTime, "02 82 8a", ""},
    {G::MmsUri, "'http://x/a' 00", "T text=http://x/a"},
    {G::MmsUri, "05 81 'a/b' 00", "L n2=1 text=a/b"},
    {G::MmsStatus, "80", "S n=128"},
    {G::MmsStatus, "02 81 e0", "L n=224 n2=1"},
    {G::MmsIndexedText, "05 81 'abc' 00", "L n2=1 text=abc"},
    {G::MmsSentBy, "05 81 'abc' 00", "L n2=1 text=abc"},
    {G::MmsSentDate, "06 81 04 5f 5e 10 00", "L n=1600000000 n2=1"},
    {G::MmsFlags, "06 80 'star' 00", "L tok=80 text=star"},
    {G::MmsCount, "04 80 02 01 00", "L tok=80 n=256"},
    {G::MmsElement, "08 'cid:a' 00 82 83", "L text=cid:a params=82 83"},
    {G::MmsField, "96", "S n=22"},
};

// For a good row this checks the decoded members, how far the cursor moved and which octets the
// value claims, then tries each shorter cut of the same value.
TEST(WspGrammar, ReadsTableOfValues) {
  for (const auto& c : kReads) {
    Buf b(c.bytes);
    g::Cursor cur{b.get(), static_cast<uint32_t>(b.size)};
    g::Value v;
    const bool ok = g::readValue(c.grammar, cur, v, c.options);
    // An empty expectation marks a row that must be refused.
    if (!*c.expect) {
      EXPECT_FALSE(ok) << c.bytes;
      EXPECT_EQ(cur.p, b.get()) << c.bytes;  // a failed read leaves the cursor
      continue;
    }
    ASSERT_TRUE(ok) << c.bytes;
    EXPECT_EQ(describe(v), c.expect) << c.bytes;
    EXPECT_EQ(cur.left, c.rest) << c.bytes;
    EXPECT_EQ(v.span.p, b.get());
    // The span must run from the first octet up to the unread rest, with its length prefix and
    // terminator included. For the Opaque row 03 01 02 03 ff that is four octets, with one left
    // over.
    EXPECT_EQ(v.span.n, static_cast<uint32_t>(b.size) - c.rest) << c.bytes;
    // Cut anywhere inside the value, the read fails without reading past the cut.
    for (uint32_t n = 0; n < v.span.n; ++n) {
      // The cut is copied to a block of its own, since a shorter length over the old buffer would
      // let an overread go unnoticed. It follows that a row's value must not begin with a shorter
      // valid value of the same grammar, or this loop fails.
      std::vector<uint8_t> bytes(b.get(), b.get() + n);
      Buf cut(bytes);
      g::Cursor short_{cut.get(), n};
      g::Value w;
      EXPECT_FALSE(g::readValue(c.grammar, short_, w, c.options)) << c.bytes << " cut at " << n;
    }
  }
}

// A parameter is a code or a textual name followed by a value. For a known code the definition
// picks the value's grammar: 80 33 reads 33 hex as the Q number 51, while 90 takes an empty value.
TEST(WspGrammar, ReadsParameters) {
  struct Case {
    const char* bytes;
    const char* expect;  // "name value" or "" for a failure
  } cases[] = {
      {"81 ea", "Charset S n=106"},
      {"80 33", "Q S n=51"},
      {"89 'application/smil' 00", "Type T text=application/smil"},
      {"8a '<smil>' 00", "Start T text=<smil>"},
      {"90 00", "Secure T"},
      {"97 22 'a b' 00", "Name T text=a b"},
      {"'foo' 00 81", "foo S n=1"},
      {"'foo' 00 'bar' 00", "foo T text=bar"},
      {"a5 81", "(0x25) S n=1"},  // an unassigned code: stepped over by the first-octet rule
      {"'foo' 00 1f 01", ""},
      {"81", ""},
  };
  for (const auto& c : cases) {
    Buf b(c.bytes);
    g::Cursor cur{b.get(), static_cast<uint32_t>(b.size)};
    g::Param p;
    const bool ok = g::readParam(cur, p);
    if (!*c.expect) {
      EXPECT_FALSE(ok) << c.bytes;
      continue;
    }
    ASSERT_TRUE(ok) << c.bytes;
    char code[16];
    std::snprintf(code, sizeof code, "(0x%02x)", p.code);
    // The name comes from the definition if there is one, then from the text in the block, and
    // otherwise from the bare code in parentheses.
    const std::string name = p.def ? p.def->name : p.name.p ? shown(p.name) : code;
    std::string value = describe(p.value);
    // For a code without a definition only the extent of the value is compared: one octet is
    // written as "S n=1" whatever number it carries, so the n=1 in such a row is not a decoded
    // result.
    if (!p.def && !p.name.p) value = p.value.span.n == 1 ? "S n=1" : value;
    EXPECT_EQ(name + " " + value, c.expect) << c.bytes;
    // A parameter has to use up its whole row, so that a list of parameters can be read one after
    // another from the same cursor.
    EXPECT_EQ(cur.left, 0u) << c.bytes;
  }
}

// "code:name=value|..." of a walk, "!offset" where it ends Malformed, ">offset"
// where an MMS body starts.
std::string walk(const std::vector<uint8_t>& bytes, const g::CodePage& page) {
  Buf b(bytes);
  g::Walker w(b.get(), static_cast<uint32_t>(b.size), page);
  g::Field f;
  std::string s;
  for (;;) {
    const g::Walk r = w.next(f);
    if (r == g::Walk::End) {
      // On the MMS page Content-Type ends the headers, and whatever lies behind it is body. In 8c
      // 84 84 a3 'body' the two fields take four octets, giving ">4"; with the value 02 1f 01 the
      // body starts at 6, even though that value does not decode.
      if (w.offset() < bytes.size()) s += ">" + std::to_string(w.offset());
      return s;
    }
    // The offset stays at the first octet of the field that could not be read, not at the octet
    // where reading failed. Fields already walked remain in the string in front of it.
    if (r == g::Walk::Malformed) return s + "!" + std::to_string(w.offset());
    char code[24];
    std::snprintf(code, sizeof code, "%u/%02x", f.pageNumber, f.code);
    // The textual flag is tested first, then the definition. A code with neither is shown with its
    // page number, because the same code on another page is a different header: 85 after the shift
    // 7f 02 prints as 2/05.
    s += f.textual ? shown(f.name) : f.def ? f.def->name : code;
    // An equals sign marks a value its grammar could read, a tilde one that was only stepped over
    // and is shown as raw octets.
    s += f.decoded ? "=" : "~";
    // With no buffer set, formatValue only counts. The second call then writes into a string of
    // exactly that size.
    g::TextOut probe;
    if (f.decoded && g::formatValue(f, probe)) {
      std::string text(probe.n, '\0');
      g::TextOut out{text.data(), text.size(), 0};
      g::formatValue(f, out);
      s += text;
    } else {
      s += hexOf(f.value.p, f.value.n);
    }
    s += "|";
  }
}

// A value that does not fit its grammar is kept raw and the walk goes on, as with Location 01 02;
// only a field whose end cannot be found stops it. In the shift row 7f 02 moves to page 2 and the
// single octet 01 moves back, so 8d is Content-Length again.
TEST(WspGrammar, WalksBlocks) {
  struct Case {
    bool mms;
    const char* bytes;
    const char* fields;
  } cases[] = {
      {false, "91 ae 81 ea", "Content-Type=application/vnd.wap.sic|Accept-Charset=utf-8|"},
      {false, "'X-Foo' 00 'bar' 00 8d 81", "X-Foo=bar|Content-Length=1|"},
      {false, "9c 01 02 8d 81", "Location~01 02|Content-Length=1|"},     // a value not of its grammar
      {false, "c8 'x' 00 8d 81", "1/48~78 00|Content-Length=1|"},       // a code the page does not have
      {false, "7f 02 85 81 01 8d 81", "2/05~81|Content-Length=1|"},      // shifts to page 2 and back
      {false, "8e 'abc'", "!0"},                                        // runs past the end
      {false, "'X Y' 00 'v' 00", "!0"},                                 // a name that is not a token
      {false, "8d", "!0"},                                              // a name without a value
      {true, "8c 82 98 'abc' 00 8d 92 81 ea",
       "X-Mms-Message-Type=m-notification-ind|X-Mms-Transaction-ID=abc|X-Mms-MMS-Version=1.2|Bcc~ea|"},
      {true, "8c 84 84 a3 'body'", "X-Mms-Message-Type=m-retrieve-conf|Content-Type=application/vnd.wap.multipart.mixed|>4"},
      {true, "8c 84 84 02 1f 01 'b'", "X-Mms-Message-Type=m-retrieve-conf|Content-Type~02 1f 01|>6"},  // body all the same
      {true, "8c 80 89 01 81 96 c3 a9 00", "X-Mms-Message-Type=m-send-req|From=insert-address|Subject=\xc3\xa9|"},
      {true, "05 8c 80", "!0"},  // MMS blocks have no code page shifts
  };
  for (const auto& c : cases) {
    const auto bytes = wsptest::hx(c.bytes);
    const g::CodePage& page = c.mms ? g::kMmsPage : g::kWspPage;
    EXPECT_EQ(walk(bytes, page), c.fields) << c.bytes;
    // The results of the cut blocks are ignored: this loop only gives the sanitizers short inputs,
    // each copied to its own block by walk().
    for (size_t n = 0; n < bytes.size(); ++n) walk(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), page);
  }
}

struct Line {
  const char* text;       // "Name: value", as formatValue writes it
  // Null means the encoding is not compared with fixed octets; the line still has to survive the
  // round trip.
  const char* bytes = nullptr;  // the field's encoding, where it is worth pinning
};

// The text must be spelled exactly as formatValue prints it, with a two-digit day and the quotes
// it chooses, since the result is compared as a string. Two rows worked out: q=0.50 goes out as 33
// hex, 51, which is the hundredths plus one; the language na has number 129, too large for the
// seven bits of a short integer, so it becomes 02 01 81.
const Line kWspLines[] = {
    {"Accept: text/vnd.wap.wml", "80 88"},
    {"Accept: application/x-foo"},
    {"Accept: text/html; q=0.50", "80 03 82 80 33"},
    {"Accept-Charset: utf-8", "81 ea"},
    {"Accept-Charset: big5", "81 03 02 07 ea"},
    {"Accept-Charset: koi8-r", "81 'koi8-r' 00"},
    {"Accept-Charset: *; q=0.10", "81 02 80 0b"},
    {"Accept-Encoding: gzip", "82 80"},
    {"Accept-Encoding: x-zip; q=0.500"},
    {"Accept-Language: en", "83 99"},
    {"Accept-Language: na", "83 02 01 81"},
    {"Accept-Language: x-klingon"},
    {"Accept-Ranges: bytes", "84 81"},
    {"Age: 120", "85 f8"},
    {"Allow: GET", "86 c0"},
    {"Authorization: Basic dXNlcjpwYXNz", "87 0b 80 'user' 00 'pass' 00"},
    {"Cache-Control: no-cache", "88 80"},
    {"Cache-Control: max-age=30", "88 02 82 9e"},
    {"Cache-Control: no-cache=Content-Location", "88 02 80 8e"},
    {"Cache-Control: private=\"Set-Cookie, Cookie\"", "88 03 87 c1 c2"},
    {"Cache-Control: community=UCI", "88 0e 'community' 00 'UCI' 00"},
    {"Cache-Control: extension=5", "88 0b 'extension' 00 85"},
    {"Connection: close", "89 80"},
    {"Content-Base: http://a/"},
    {"Content-Encoding: gzip", "8b 80"},
    {"Content-Encoding: x-zip"},
    {"Content-Language: de", "8c 96"},
    {"Content-Length: 256", "8d 02 01 00"},
    {"Content-Location: http://a/b"},
    {"Content-MD5: AAECAwQFBgcICQoLDA0ODw==", "8f 10 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"},
    {"Content-Range: 0/128", "90 03 00 81 00"},
    {"Content-Range: 5/*", "90 02 05 80"},
    {"Content-Type: application/vnd.wap.wmlc; charset=utf-8", "91 03 94 81 ea"},
    {"Content-Type: image/jpeg", "91 9e"},
    {"Content-Type: application/vnd.wap.multipart.related; type=application/smil; start=<smil>",
     "91 1b b3 89 'application/smil' 00 8a '<smil>' 00"},
    {"Content-Type: text/plain; charset=us-ascii; name=\"a b.txt\""},
    {"Content-Type: application/x-wap-0a; level=1.3"},
    {"Date: Sun, 06 Nov 1994 08:49:37 GMT", "92 04 2e bc 98 a1"},
    {"Etag: \"abc\""},
    {"Expires: Thu, 01 Jan 1970 00:00:01 GMT", "94 01 01"},
    {"From: a@b"},
    {"Host: wap.example.com"},
    {"If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT"},
    {"If-Match: \"x\""},
    {"If-None-Match: \"y\""},
    {"If-Range: \"x\""},
    {"If-Range: Sun, 06 Nov 1994 08:49:37 GMT"},
    {"If-Unmodified-Since: Sun, 06 Nov 1994 08:49:37 GMT"},
    {"Location: http://a/"},
    {"Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT"},
    {"Max-Forwards: 10", "9e 8a"},
    {"Pragma: no-cache", "9f 80"},
    {"Proxy-Authenticate: Basic realm=\"r\"", "a0 03 80 'r' 00"},
    {"Proxy-Authorization: Basic dXNlcjpwYXNz"},
    {"Public: POST", "a2 e0"},
    {"Range: bytes=0-99", "a3 03 80 00 63"},
    {"Range: bytes=100-", "a3 02 80 64"},
    {"Range: bytes=-50", "a3 02 81 32"},
    {"Referer: http://r/"},
    {"Retry-After: 120", "a5 02 81 f8"},
    {"Retry-After: Sun, 06 Nov 1994 08:49:37 GMT", "a5 06 80 04 2e bc 98 a1"},
    {"Server: Apache/2.4"},
    {"Transfer-Encoding: chunked", "a7 80"},
    {"Upgrade: HTTP/2.0"},
    {"User-Agent: wap/1.0", "a9 'wap/1.0' 00"},
    {"Vary: Accept", "aa 80"},
    {"Via: 1.1 gw"},
    {"Warning: 10 gw \"stale\""},
    {"WWW-Authenticate: Basic realm=\"wap\"", "ad 05 80 'wap' 00"},
    {"WWW-Authenticate: Digest realm=\"x\"; nonce=abc"},
    {"Content-Disposition: attachment; filename=a.txt", "ae 08 81 86 'a.txt' 00"},
    {"X-Wap-Application-Id: x-wap-application:mms.ua", "af 84"},
    {"X-Wap-Application-Id: x-wap-docomo:imode.mail.ua", "af 02 80 02"},
    {"X-Wap-Application-Id: x-wap-application:example"},
    {"X-Wap-Content-URI: http://c/"},
    {"X-Wap-Initiator-URI: http://i/"},
    {"Accept-Application: *", "b2 80"},
    {"Accept-Application: x-wap-application:wml.ua", "b2 82"},
    {"Bearer-Indication: 5", "b3 85"},
    {"Push-Flag: 1", "b4 81"},
    {"Profile: http://p/u.xml"},
    {"Profile-Diff: AQID", "b6 03 01 02 03"},
    {"Profile-Warning: 100", "b7 90"},
    {"Profile-Warning: 102 http://p/x", "b7 0c 92 'http://p/x' 00"},
    {"Expect: 100-continue", "b8 80"},
    {"TE: trailers", "b9 81"},
    {"TE: chunked; q=0.50", "b9 03 82 80 33"},
    {"Trailer: Content-MD5", "ba 8f"},
    {"X-Wap-Tod: Sun, 06 Nov 1994 08:49:37 GMT"},
    {"Content-ID: <a@b>", "c0 22 '<a@b>' 00"},
    {"Encoding-Version: 1.3", "c3 93"},
    {"X-WAP-Security: close-subordinate", "c6 80"},
};

// A value with a charset prints as an encoded word and a plain one as bare text, which lets "Hi"
// return to its own octets in both forms. In the big5 row the 7 counts three octets of charset,
// the quote 7f needed before a4, two of text and the NUL. The expiry +86400 is relative, token 81
// with 0x015180 seconds, while a date takes token 80. A number in brackets is the index stored in
// front of the value.
const Line kMmsLines[] = {
    {"X-Mms-Message-Type: m-notifyresp-ind", "8c 83"},
    {"X-Mms-Transaction-ID: abc", "98 'abc' 00"},
    {"X-Mms-MMS-Version: 1.2", "8d 92"},
    {"X-Mms-MMS-Version: 1", "8d 9f"},
    {"X-Mms-Status: Retrieved", "95 81"},
    {"From: insert-address", "89 01 81"},
    {"From: +358401234567/TYPE=PLMN"},
    {"From: =?utf-8?Q?caf=C3=A9?=", "89 09 80 07 ea 'caf' c3 a9 00"},
    {"Subject: Hi", "96 'Hi' 00"},
    {"Subject: =?utf-8?Q?Hi?=", "96 04 ea 'Hi' 00"},
    {"Subject: =?big5?Q?=A4=A4?=", "96 07 02 07 ea 7f a4 a4 00"},
    {"Subject: =?iso-10646-ucs-2?Q?=00H=00i?=", "96 08 02 03 e8 00 48 00 69 00"},
    {"To: alice@example.com"},
    {"Cc: 192.0.2.1/TYPE=IPv4"},
    {"Bcc: bob@example.com"},
    {"X-Mms-Message-Class: Personal", "8a 80"},
    {"X-Mms-Message-Class: x-operator", "8a 'x-operator' 00"},
    {"X-Mms-Message-Size: 11444", "8e 02 2c b4"},
    {"X-Mms-Expiry: +86400", "88 05 81 03 01 51 80"},
    {"X-Mms-Expiry: Sun, 13 Sep 2020 12:26:40 GMT", "88 06 80 04 5f 5e 10 00"},
    {"X-Mms-Delivery-Time: +60"},
    {"X-Mms-Content-Location: http://mmsc/x?id=%2b&a=b c", "83 'http://mmsc/x?id=%2b&a=b c' 00"},
    {"X-Mms-Content-Location: [1] http://mmsc/y", "83 0f 81 'http://mmsc/y' 00"},
    {"X-Mms-Delivery-Report: No", "86 81"},
    {"X-Mms-Read-Report: Yes"},
    {"X-Mms-Response-Status: Error-permanent-failure", "92 e0"},
    {"X-Mms-Response-Status: [2] Ok", "92 02 82 80"},
    {"X-Mms-Response-Text: =?utf-8?Q?ok?="},
    {"X-Mms-Retrieve-Status: Error-transient-message-not-found", "99 c1"},
    {"X-Mms-Read-Status: Deleted without being read", "9b 81"},
    {"X-Mms-Reply-Charging: Accepted text only", "9c 83"},
    {"X-Mms-Reply-Charging-Deadline: +3600"},
    {"X-Mms-Previously-Sent-By: [1] a@b", "a0 05 81 'a@b' 00"},
    {"X-Mms-Previously-Sent-Date: [1] Sun, 13 Sep 2020 12:26:40 GMT", "a1 06 81 04 5f 5e 10 00"},
    {"X-Mms-MM-State: New", "a3 82"},
    {"X-Mms-MM-Flags: add important", "a4 0b 80 'important' 00"},
    {"X-Mms-Mbox-Totals: messages 5", "aa 02 80 85"},
    {"X-Mms-Mbox-Quotas: size 100000"},
    {"X-Mms-Attributes: Subject", "a8 96"},
    {"X-Mms-Element-Descriptor: cid:a", "b2 06 'cid:a' 00"},
    {"X-Mms-Content-Class: image-basic", "ba 81"},
    {"X-Mms-Cancel-Status: Cancel request corrupted", "bf 81"},
    {"X-Mms-Applic-ID: app"},
    {"Date: Sun, 13 Sep 2020 12:26:40 GMT", "85 04 5f 5e 10 00"},
    {"Message-ID: 0123456789@mmsc"},
    {"Content-Type: application/vnd.wap.multipart.related; type=application/smil; start=<smil>",
     "84 1b b3 89 'application/smil' 00 8a '<smil>' 00"},
};

// Each line is encoded in binary, walked back to the same line, and its
// value rewritten by the grammar's writer to the same bytes.
void roundTrip(const g::CodePage& page, const Line& line) {
  const char* colon = std::strchr(line.text, ':');
  ASSERT_NE(colon, nullptr);
  const size_t nameLength = static_cast<size_t>(colon - line.text);
  // The value still begins with the blank after the colon. The encoder has to drop it, or the text
  // compared below would have two.
  const char* value = colon + 1;
  // A writer without a buffer measures the field. The second pass gets a buffer of just that size,
  // and the check on w.n confirms that both passes agree.
  g::Writer probe;
  ASSERT_EQ(g::encodeText(page, line.text, nameLength, value, std::strlen(value), probe), g::TextEncoding::Binary)
      << line.text;
  std::vector<uint8_t> bytes(probe.n);
  g::Writer w{bytes.data(), bytes.size(), 0};
  g::encodeText(page, line.text, nameLength, value, std::strlen(value), w);
  ASSERT_EQ(w.n, bytes.size());
  if (line.bytes) {
    EXPECT_EQ(hexOf(bytes), hexOf(wsptest::hx(line.bytes))) << line.text;
  }

  Buf b(bytes);
  g::Walker walker(b.get(), static_cast<uint32_t>(b.size), page);
  g::Field f;
  // The walker reads from b, and the value's span points into that block, so b has to stay alive
  // until writeField has used f.v.
  ASSERT_EQ(walker.next(f), g::Walk::Field) << line.text;
  ASSERT_TRUE(f.decoded) << line.text;
  g::TextOut measure;
  ASSERT_TRUE(g::formatValue(f, measure)) << line.text;
  std::string text(measure.n, '\0');
  g::TextOut out{text.data(), text.size(), 0};
  g::formatValue(f, out);
  EXPECT_EQ(std::string(f.def->name) + ": " + text, line.text);
  // The encoder must produce a single field with nothing behind it; stray octets would turn up
  // here as another field or as a malformed one.
  EXPECT_EQ(walker.next(f), g::Walk::End) << line.text;

  // The eight spare octets let a rewrite that comes out a little too long appear in full in the
  // failure message. Since rw.n counts what was written, the buffer is cut back to it before
  // comparing.
  std::vector<uint8_t> again(bytes.size() + 8);
  g::Writer rw{again.data(), again.size(), 0};
  ASSERT_TRUE(g::writeField(*f.def, f.v, rw)) << line.text;
  again.resize(rw.n);
  EXPECT_EQ(hexOf(again), hexOf(bytes)) << line.text;
}

TEST(WspGrammar, TextRoundTripsEveryWspHeader) {
  for (const auto& line : kWspLines) roundTrip(g::kWspPage, line);
}

TEST(WspGrammar, TextRoundTripsMmsFields) {
  for (const auto& line : kMmsLines) roundTrip(g::kMmsPage, line);
}

// A known header whose value cannot be encoded goes out as name and text, with the name in the
// page's own spelling, so date becomes Date. A name the page lacks is reported as Unknown and
// writes nothing.
TEST(WspGrammar, TextThatNoGrammarReadsGoesOutTextually) {
  struct Case {
    const char* name;
    const char* value;
    g::TextEncoding kind;
    const char* bytes;
  } cases[] = {
      {"Content-Length", "twelve", g::TextEncoding::Textual, "'Content-Length' 00 'twelve' 00"},
      {"date", "yesterday", g::TextEncoding::Textual, "'Date' 00 'yesterday' 00"},
      {"X-Foo", "bar", g::TextEncoding::Unknown, ""},
      {"Cache-Control", "max-age=soon", g::TextEncoding::Textual, "'Cache-Control' 00 'max-age=soon' 00"},
  };
  for (const auto& c : cases) {
    uint8_t out[64];
    g::Writer w{out, sizeof out, 0};
    EXPECT_EQ(g::encodeText(g::kWspPage, c.name, std::strlen(c.name), c.value, std::strlen(c.value), w), c.kind)
        << c.name;
    EXPECT_EQ(hexOf(out, w.n), hexOf(wsptest::hx(c.bytes))) << c.name;
  }
}

// What the MMS layer writes: fields from values, in the order it chooses.
TEST(WspGrammar, WritesFieldsFromValues) {
  // The four fields share one writer, which appends at n, so the call order is the order in the
  // PDU.
  std::vector<uint8_t> pdu(64);
  g::Writer w{pdu.data(), pdu.size(), 0};
  // A token is passed as its wire octet with the top bit set, 83.
  ASSERT_TRUE(g::writeField(*g::kMmsPage.byCode(0x0C), g::tokenValue(0x83), w));
  ASSERT_TRUE(g::writeField(*g::kMmsPage.byCode(0x18), g::textValue("abc"), w));
  // An integer is passed as the plain number, and the writer adds the top bit: 12 hex goes out as
  // 92.
  ASSERT_TRUE(g::writeField(*g::kMmsPage.byCode(0x0D), g::integerValue(0x12), w));
  ASSERT_TRUE(g::writeField(*g::kMmsPage.byCode(0x15), g::tokenValue(0x81), w));
  pdu.resize(w.n);
  EXPECT_EQ(hexOf(pdu), hexOf(wsptest::hx("8c 83 98 'abc' 00 8d 92 95 81")));

  // A value the grammar cannot hold writes nothing.
  g::Writer none;
  // 05 lacks the top bit that marks a token. The refusal must come before the name octet is
  // counted, or a caller measuring a PDU would get a wrong size.
  EXPECT_FALSE(g::writeField(*g::kMmsPage.byCode(0x0C), g::tokenValue(0x05), none));
  EXPECT_EQ(none.n, 0u);
  // A writer without room counts what it would write.
  uint8_t two[2];
  g::Writer small{two, sizeof two, 0};
  g::writeText(small, "abcdef");
  // Six letters and the NUL make 7, though only two octets fit. The count goes on past the end of
  // the buffer while the writing stops, so fits() has to be checked before the buffer is used.
  EXPECT_EQ(small.n, 7u);
  EXPECT_FALSE(small.fits());
  EXPECT_EQ(two[0], 'a');
}

}  // namespace
