// The ISO-8859 charsets other than ISO-8859-1, and windows-1252.
#include <gtest/gtest.h>

#include "i18n_test_util.h"

using namespace i18ntest;

namespace {

// Decodes a single byte into room for a single unit. An unassigned byte must also give a result of
// 1 and consume 1 byte, since it comes back as U+FFFD and not as a shorter result. The checks are
// EXPECT because gtest allows the fatal ASSERT forms only in functions that return void.
uint16_t decodeByte(int32_t id, uint8_t b) {
  uint16_t wc = 0;
  int32_t consumed = 0;
  EXPECT_EQ(iso8859xToWcs(id, &b, 1, &wc, 1, &consumed), 1);
  EXPECT_EQ(consumed, 1);
  return wc;
}

// A character the charset lacks still gives a result of 1, with 0x3F as the byte. Callers must
// compare the byte with the character they passed to tell a replacement from a real question mark.
uint8_t encodeChar(int32_t id, uint16_t wc) {
  uint8_t b = 0;
  EXPECT_EQ(wcsToIso8859x(id, &wc, 1, &b, 1), 1);
  return b;
}

}  // namespace

TEST(I18nSbcs, DecodeCases) {
  const struct {
    int32_t id;
    uint8_t byte;
    uint16_t wc;
  } cases[] = {
      {28595, 0xF0, 0x2116}, {28595, 0xA1, 0x0401}, {28595, 0xAD, 0x00AD}, {28595, 0xFD, 0x00A7},
      {28595, 0xFF, 0x045F},
      // ISO-8859-8 in its older form.
      {28598, 0xFD, 0xFFFD}, {28598, 0xFE, 0xFFFD}, {28598, 0xAF, 0x203E}, {28598, 0xDF, 0x2017},
      {28598, 0xA1, 0xFFFD}, {28598, 0xAA, 0x00D7}, {28598, 0xE0, 0x05D0}, {28598, 0xFA, 0x05EA},
      {28598, 0xBF, 0xFFFD},
      // ISO-8859-7 in its first edition.
      {28597, 0xA4, 0xFFFD}, {28597, 0xA5, 0xFFFD}, {28597, 0xAA, 0xFFFD}, {28597, 0xA1, 0x2018},
      {28597, 0xC1, 0x0391},
      {28593, 0xA5, 0xFFFD}, {28592, 0xA1, 0x0104}, {28596, 0xC1, 0x0621}, {28596, 0xA1, 0xFFFD},
      {28599, 0xD0, 0x011E}, {28599, 0xFD, 0x0131}, {28599, 0xE9, 0x00E9},
      {874, 0xA1, 0x0E01}, {874, 0xDB, 0xFFFD}, {874, 0xDF, 0x0E3F}, {874, 0xFB, 0x0E5B},
      {874, 0xFC, 0xFFFD},
      {28605, 0xA4, 0x20AC}, {28605, 0xBE, 0x0178}, {28605, 0xA5, 0x00A5},
      {865, 0xA1, 0x0104}, {1257, 0xFF, 0x2019}, {38598, 0xA1, 0x1E02}, {28606, 0xA4, 0x20AC},
  };
  // The cast to int makes a failure print the byte as a number; a uint8_t would be streamed as a
  // character.
  for (const auto& c : cases) EXPECT_EQ(decodeByte(c.id, c.byte), c.wc) << c.id << " byte " << int(c.byte);
}

TEST(I18nSbcs, CommonRangesInEveryCharset) {
  for (int32_t id : iso8859xIds()) {
    for (int b = 0; b < 0x80; ++b) EXPECT_EQ(decodeByte(id, static_cast<uint8_t>(b)), b) << id;
    for (int b = 0x80; b < 0xA0; ++b) EXPECT_EQ(decodeByte(id, static_cast<uint8_t>(b)), 0xFFFD) << id;
    EXPECT_EQ(decodeByte(id, 0xA0), 0xA0) << id;
    EXPECT_EQ(encodeChar(id, 0x0085), 0x3F) << id;
    // U+FFFD has no byte of its own, so an unassigned byte that is decoded and encoded again ends
    // as 0x3F.
    EXPECT_EQ(encodeChar(id, 0xFFFD), 0x3F) << id;
    EXPECT_EQ(encodeChar(id, 0xA0), 0xA0) << id;
  }
}

TEST(I18nSbcs, EncodeCases) {
  const struct {
    int32_t id;
    uint16_t wc;
    uint8_t byte;
  } cases[] = {
      {28595, 0x2116, 0xF0}, {28597, 0x20AC, 0x3F}, {28605, 0x20AC, 0xA4}, {28592, 0x20AC, 0x3F},
      {28605, 0x00A4, 0x3F},  // the currency sign gave its byte to the euro
      {28598, 0x203E, 0xAF}, {28598, 0x00AF, 0x3F}, {28598, 0x200E, 0x3F},
      // ISO-8859-11 writes every character of the Thai block, even those no byte reads back.
      {874, 0x0E3B, 0xDB}, {874, 0x0E3E, 0xDE}, {874, 0x0E5B, 0xFB}, {874, 0x0E5C, 0x3F},
      {874, 0x0E00, 0x3F},
  };
  for (const auto& c : cases) EXPECT_EQ(encodeChar(c.id, c.wc), c.byte) << c.id << " U+" << std::hex << c.wc;
}

// The encoder is the exact inverse of the decoder (with the one stated
// widening for ISO-8859-11).
TEST(I18nSbcs, EncoderInvertsDecoder) {
  for (int32_t id : iso8859xIds()) {
    for (int b = 0; b < 0x100; ++b) {
      const uint16_t wc = decodeByte(id, static_cast<uint8_t>(b));
      // Unassigned bytes share U+FFFD, so they have no inverse to check.
      if (wc != 0xFFFD) {
        EXPECT_EQ(encodeChar(id, wc), b) << id << " byte " << b;
      }
    }
    // The counter is wider than 16 bits because a uint16_t would wrap from 0xFFFF to 0 and the
    // loop would not end.
    for (uint32_t c = 0; c <= 0xFFFF; ++c) {
      const uint8_t b = encodeChar(id, static_cast<uint16_t>(c));
      // 0x3F for another character means that the charset lacks it. The question mark itself goes
      // on and must decode back to U+003F.
      if (b == 0x3F && c != 0x3F) continue;
      // U+0E3B..U+0E3E are written as 0xDB..0xDE, but those bytes decode to U+FFFD, so the round
      // trip cannot hold for them.
      const bool widened = id == 874 && c >= 0x0E3B && c <= 0x0E3E;
      if (!widened) {
        ASSERT_EQ(decodeByte(id, b), c) << id << " U+" << std::hex << c;
      }
    }
  }
}

TEST(I18nSbcs, LengthsAndIds) {
  const uint8_t src[3] = {0x41, 0xA1, 0x42};
  uint16_t dst[3] = {};
  int32_t consumed = -7;
  // With a null destination the length comes back whatever the id.
  for (int32_t id : {28592, 28591, 65001, 0}) EXPECT_EQ(iso8859xToWcs(id, src, 3, nullptr, 0, nullptr), 3);
  // These converters refuse 28591 and 65001 once there is a destination: the result is 0 and
  // consumed keeps its starting -7.
  EXPECT_EQ(iso8859xToWcs(28591, src, 3, dst, 3, &consumed), 0);
  EXPECT_EQ(iso8859xToWcs(65001, src, 3, dst, 3, &consumed), 0);
  EXPECT_EQ(consumed, -7);
  // Room for two units stops the conversion after 0x41 and 0xA1, so consumed is 2 and the last
  // byte is left for the caller.
  EXPECT_EQ(iso8859xToWcs(28592, src, 3, dst, 2, &consumed), 2);
  EXPECT_EQ(consumed, 2);
  EXPECT_EQ(dst[1], 0x0104);
  // A negative capacity with a real destination converts nothing; only a null destination asks for
  // the length.
  EXPECT_EQ(iso8859xToWcs(28592, src, 3, dst, -1, &consumed), 0);

  const uint16_t wsrc[3] = {0x41, 0x0104, 0x42};
  uint8_t out[3] = {};
  EXPECT_EQ(wcsToIso8859x(28592, wsrc, 3, nullptr, 0), 3);
  EXPECT_EQ(wcsToIso8859x(28591, wsrc, 3, out, 3), 0);
  EXPECT_EQ(wcsToIso8859x(28592, wsrc, 3, out, -1), 0);
  // Through the dispatcher, a small destination takes the first characters.
  Encoded e = encode(28592, {0x41, 0x0104, 0x42}, 2);
  EXPECT_EQ(e.bytes, Bytes({0x41, 0xA1}));
  Decoded d = decode(28605, {0xA4, 0x41}, 8);
  EXPECT_EQ(d.text, Wide({0x20AC, 0x41}));
  EXPECT_EQ(d.consumed, 2);
}

TEST(I18nWinLatin1, Table) {
  EXPECT_EQ(SVC_common_winlatin1CharToWcs(0x80), 0x20AC);
  EXPECT_EQ(SVC_common_winlatin1CharToWcs(0x9F), 0x0178);
  // Undefined bytes give a question mark here, not the U+FFFD that the ISO-8859 decoders use.
  for (uint8_t b : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) EXPECT_EQ(SVC_common_winlatin1CharToWcs(b), 0x3F) << int(b);
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(winlatin1ToWcsTable[b], b);
  for (int b = 0xA0; b < 0x100; ++b) EXPECT_EQ(winlatin1ToWcsTable[b], b);
}
