// Charset registry, the dispatchers, UTF-8, UTF-16 and ISO-8859-1.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "i18n/registry.h"
#include "i18n_test_util.h"

using namespace i18ntest;

// Checks the charset name registry, then the converters behind it, chosen by id: 65001 for UTF-8,
// 1201 and 1200 for big-endian and little-endian UTF-16, 28591 for ISO-8859-1. Conversions run
// through the decode and encode helpers, and several tests compare their result with decodeCount
// or encodeCount, so that sizing a buffer and filling it cannot drift apart. Shared rules are that
// an id without a converter gives -1 and that a character is converted whole or not at all.
TEST(I18nRegistry, NameLookup) {
  const struct {
    const char* name;
    int32_t id;
  } cases[] = {
      {"LATIN1", 28591},      {"latin1", 28591},       {"Windows-1251", 28595}, {"GB2312", 936},
      {"gb2312", 936},        {"csGB2312", 20936},     {"US-ASCII", 28591},     {"windows-1252", 28591},
      {"UTF-8", 65001},       {"utf-16BE", 1201},      {"UTF-16LE", 1200},      {"big5-hkscs", 950},
      {"ISO_8859-10:1992", 865}, {"tis-620", 874},     {"latin-9", 28605},      {"macDevanagari", 57002},
      {"UTF-16", -1},         {"UCS2", -1},            {"SHIFT-JIS", -1},       {"UCS4-4321", -1},
      {"", -1},               {"latin", -1},           {"latin1 ", -1},
  };
  // The match ignores case but must cover the whole name, so a prefix such as latin or a trailing
  // space gives -1. So does UTF-16 without a byte order, although both ordered forms are known.
  for (const auto& c : cases) EXPECT_EQ(SVC_common_getCharsetFromName(c.name), c.id) << c.name;
  EXPECT_EQ(SVC_common_getCharsetFromName(nullptr), -1);
}

TEST(I18nRegistry, TableShape) {
  using namespace wapstack::i18n;
  ASSERT_EQ(kCharsetNameCount, 125);
  // The lookup ignores case, so two rows that differ only in case would compete for one name;
  // folding before the insert exposes them.
  std::set<std::string> folded;
  for (int32_t i = 0; i < kCharsetNameCount; ++i) {
    std::string n = CharsetNameTable[i].name;
    for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_TRUE(folded.insert(n).second) << "duplicate name " << n;
    // Every row names a charset with a converter, except the one that has none.
    EXPECT_EQ(isSupportedCharset(CharsetNameTable[i].id), CharsetNameTable[i].id != 57002) << n;
  }
  // The three names the sniffers return that the table knows.
  for (const char* n : {"UTF-8", "UTF-16BE", "UTF-16LE"}) EXPECT_GT(SVC_common_getCharsetFromName(n), 0);
}

// The two arrays are parallel: the number at an index belongs to the name at the same index.
// UTF-16LE stands at both 13 and 14, so a name does not lead back to a single index.
TEST(I18nRegistry, MibEnumTables) {
  EXPECT_EQ(CharacterSetToken[0], 3);
  EXPECT_STREQ(CharacterSetStr[0], "US-ASCII");
  EXPECT_EQ(CharacterSetToken[11], 106);
  EXPECT_STREQ(CharacterSetStr[11], "UTF-8");
  // 1015, UTF-16 of unstated byte order, carries the little-endian name.
  EXPECT_EQ(CharacterSetToken[14], 1015);
  EXPECT_STREQ(CharacterSetStr[14], "UTF-16LE");
  EXPECT_STREQ(CharacterSetStr[13], "UTF-16LE");
  EXPECT_EQ(CharacterSetToken[17], 2026);
  EXPECT_STREQ(CharacterSetStr[17], "BIG5");
}

TEST(I18nDispatch, UnsupportedIds) {
  const Bytes src = {0x41};
  const Wide wsrc = {0x41};
  // 57002 is in the name table but has no converter. 1252 and 1015 are a code page number and a
  // MIBenum, not ids used here; windows-1252, for instance, resolves to 28591.
  for (int32_t id : {57002, 0, -1, 1252, 1015, 28590, 28600}) {
    EXPECT_EQ(decode(id, src, 4).result, -1) << id;
    EXPECT_EQ(decodeCount(id, src), -1) << id;
    EXPECT_EQ(encode(id, wsrc, 4).result, -1) << id;
    EXPECT_EQ(encodeCount(id, wsrc), -1) << id;
  }
}

struct Utf8Case {
  Bytes in;
  Wide out;
  int32_t consumed;
};

TEST(I18nUtf8, Decode) {
  // A broken sequence costs one U+FFFD for its lead and the valid continuation bytes after it, and
  // decoding resumes at the byte that broke it: F0 9F 41 42 gives FFFD, 0041, 0042.
  const Utf8Case cases[] = {
      {{0xE4, 0xB8, 0xAD}, {0x4E2D}, 3},
      {{0xF0, 0x9F, 0x98, 0x80}, {0xFFFD}, 4},  // beyond U+FFFF: one replacement
      {{0x41, 0xC3}, {0x41}, 1},                 // a lead at the end waits for its rest
      {{0xC3, 0x41}, {0xFFFD, 0x41}, 2},
      {{0xC3, 0xA9}, {0x00E9}, 2},
      {{0xC0, 0x80}, {0x0000}, 2},  // overlong forms are accepted
      {{0xE0, 0x80, 0x80}, {0x0000}, 3},
      {{0xED, 0xA0, 0x80}, {0xD800}, 3},  // a surrogate passes through
      {{0xEF, 0xBF, 0xBF}, {0xFFFF}, 3},
      {{0x80}, {0xFFFD}, 1},  // a lone continuation byte, even the last one
      {{0x41, 0xBF}, {0x41, 0xFFFD}, 2},
      {{0xE4, 0xB8}, {}, 0},
      {{0xE4, 0xB8, 0x41}, {0xFFFD, 0x41}, 3},
      {{0xE4, 0x41, 0x42}, {0xFFFD, 0x41, 0x42}, 3},
      {{0xF0, 0x9F, 0x98}, {}, 0},
      {{0xF0, 0x9F, 0x98, 0x41}, {0xFFFD, 0x41}, 4},
      {{0xF0, 0x9F, 0x41, 0x42}, {0xFFFD, 0x41, 0x42}, 4},
      {{0xF0, 0x41}, {0xFFFD, 0x41}, 2},
      {{0xF8, 0x41}, {0xFFFD, 0x41}, 2},
      {{0x41, 0xFF}, {0x41}, 1},  // a one-byte faulty sequence at the end is left unconsumed
      {{0xFF, 0x80}, {0xFFFD, 0xFFFD}, 2},
      {{}, {}, 0},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    Decoded d = decode(65001, c.in, 8);
    EXPECT_EQ(d.text, c.out) << "case " << i;
    EXPECT_EQ(d.result, static_cast<int32_t>(c.out.size())) << "case " << i;
    EXPECT_EQ(d.consumed, c.consumed) << "case " << i;
    EXPECT_EQ(decodeCount(65001, c.in), d.result) << "case " << i;
    // Every prefix decodes without reading past its end (ASan) and never to more characters.
    for (size_t cut = 0; cut < c.in.size(); ++cut) {
      Decoded p = decode(65001, Bytes(c.in.begin(), c.in.begin() + cut), 8);
      EXPECT_LE(p.consumed, static_cast<int32_t>(cut));
      EXPECT_LE(p.result, d.result);
    }
  }
}

TEST(I18nUtf8, CapacityStopsAtCharacterBoundary) {
  const Bytes src = {0x41, 0xC3, 0xA9, 0xE4, 0xB8, 0xAD, 0x42};  // A é 中 B
  // Indexed by capacity, these are running sums of the sequence lengths 1, 2, 3 and 1, so a caller
  // can resume at src + consumed without losing a character.
  const int32_t consumedAfter[] = {0, 1, 3, 6, 7};
  for (int32_t cap = 0; cap <= 4; ++cap) {
    Decoded d = decode(65001, src, cap);
    EXPECT_EQ(d.result, cap);
    EXPECT_EQ(d.consumed, consumedAfter[cap]) << cap;
  }
  EXPECT_EQ(decode(65001, src, -1).result, 0);
}

TEST(I18nUtf16, Decode) {
  // The third byte is only half a unit, so it is not consumed.
  Decoded be = decode(1201, {0x00, 0x41, 0x00}, 4);
  EXPECT_EQ(be.text, Wide({0x0041}));
  EXPECT_EQ(be.consumed, 2);
  Decoded le = decode(1200, {0x41, 0x00, 0x3D, 0xD8, 0x00}, 4);
  EXPECT_EQ(le.text, Wide({0x0041, 0xD83D}));  // surrogates pass through
  EXPECT_EQ(le.consumed, 4);
  Decoded cut = decode(1201, {0x4E, 0x2D, 0x00, 0x41}, 1);
  EXPECT_EQ(cut.text, Wide({0x4E2D}));
  EXPECT_EQ(cut.consumed, 2);
  // A null destination counts whole units and leaves consumed alone.
  int32_t consumed = -7;
  const uint8_t odd[] = {1, 2, 3, 4, 5};
  EXPECT_EQ(i18n_mbsToWcs(1200, odd, 5, nullptr, 0, &consumed), 2);
  EXPECT_EQ(consumed, -7);
}

TEST(I18nLatin1, DecodeAndCount) {
  // Each byte becomes the unit of the same value, 0x80 included, and the capacity of 2 stops
  // before 0xFF.
  Decoded d = decode(28591, {0x41, 0x80, 0xFF}, 2);
  EXPECT_EQ(d.text, Wide({0x41, 0x80}));
  EXPECT_EQ(d.consumed, 2);
  EXPECT_EQ(decodeCount(28591, {1, 2, 3}), 3);
  Decoded negative = decode(28591, {0x41}, -1);
  EXPECT_EQ(negative.result, 0);
  EXPECT_EQ(negative.consumed, -7);
}

struct EncodeCase {
  int32_t id;
  Wide in;
  Bytes out;
};

TEST(I18nEncode, UnicodeFormsAndLatin1) {
  // 0x7FF and 0x800 sit on either side of the step from two to three UTF-8 bytes. ISO-8859-1 ends
  // at 0xFF, so 0x100 and 0x20AC become 0x3F, a question mark.
  const EncodeCase cases[] = {
      {65001, {0x41, 0xE9, 0x20AC}, {0x41, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      {65001, {0x7FF, 0x800, 0xFFFF}, {0xDF, 0xBF, 0xE0, 0xA0, 0x80, 0xEF, 0xBF, 0xBF}},
      {65001, {0xD83D, 0xDE00}, {0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80}},  // each unit on its own
      {65001, {0x0000}, {0x00}},
      {1201, {0x4E2D, 0x41}, {0x4E, 0x2D, 0x00, 0x41}},
      {1200, {0x4E2D, 0x41}, {0x2D, 0x4E, 0x41, 0x00}},
      {28591, {0x41, 0xFF, 0x100, 0x20AC}, {0x41, 0xFF, 0x3F, 0x3F}},
  };
  for (const auto& c : cases) {
    Encoded e = encode(c.id, c.in, 16);
    EXPECT_EQ(e.bytes, c.out) << c.id;
    EXPECT_EQ(encodeCount(c.id, c.in), static_cast<int32_t>(c.out.size())) << c.id;
  }
}

TEST(I18nEncode, SizeNeverCutsACharacter) {
  EXPECT_EQ(encode(65001, {0x20AC}, 2).result, 0);
  EXPECT_EQ(encodeCount(65001, {0x20AC}), 3);
  // A (1) é (2) 中 (3): the sizes between the boundaries keep the shorter output.
  const Wide src = {0x41, 0xE9, 0x4E2D};
  // Indexed by size: at 5 bytes the first two characters take 3, and the third needs 3 more where
  // only 2 are left, so the result stays 3.
  const int32_t written[] = {0, 1, 1, 3, 3, 3, 6, 6};
  for (int32_t size = 0; size <= 7; ++size) EXPECT_EQ(encode(65001, src, size).result, written[size]) << size;
  EXPECT_EQ(encode(1201, {0x41, 0x42}, 3).result, 2);
  EXPECT_EQ(encode(65001, src, -1).result, 0);
}

// The return value is the size needed, not the size written, so a caller has to compare it with
// the space it offered before using the buffer. The 0xAA fill shows whether a byte was touched.
TEST(I18nEncode, OneCharacterEncodersAlwaysReturnTheSize) {
  uint8_t buf[3] = {0xAA, 0xAA, 0xAA};
  EXPECT_EQ(i18n_wcToUtf8(0x4E2D, buf, 2), 3);
  EXPECT_EQ(buf[0], 0xAA);  // too small: nothing written
  EXPECT_EQ(i18n_wcToUtf8(0x4E2D, nullptr, 3), 3);
  EXPECT_EQ(i18n_wcToUtf16be(0x4E2D, buf, 1), 2);
  EXPECT_EQ(buf[0], 0xAA);
  EXPECT_EQ(i18n_wcToUtf16le(0x4E2D, buf, 2), 2);
  EXPECT_EQ(buf[0], 0x2D);
  EXPECT_EQ(i18n_wcToLatin1(0x100, buf, 1), 1);
  EXPECT_EQ(buf[0], 0x3F);
}

// Every 16-bit unit except the surrogates goes through UTF-8 and back intact.
TEST(I18nUtf8, RoundTripEveryUnit) {
  Wide all;
  // The counter is wider than 16 bits, since a uint16_t would wrap from 0xFFFF to 0 and the loop
  // would not end.
  for (uint32_t c = 0; c <= 0xFFFF; ++c)
    if (c < 0xD800 || c > 0xDFFF) all.push_back(static_cast<uint16_t>(c));
  // The 63488 units need 128 * 1 + 1920 * 2 + 61440 * 3 = 188288 bytes; encoding into exactly that
  // many shows that the count is sufficient.
  const int32_t need = encodeCount(65001, all);
  Encoded e = encode(65001, all, need);
  ASSERT_EQ(e.result, need);
  Decoded d = decode(65001, e.bytes, static_cast<int32_t>(all.size()));
  EXPECT_EQ(d.consumed, need);
  EXPECT_TRUE(d.text == all);
}
