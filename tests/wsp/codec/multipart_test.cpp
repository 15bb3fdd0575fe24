// WSP multipart bodies: decoding into parts that point into the body, the
// errors, every cut of a body, and encoding back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_test_util.h"
#include "common/mem.h"
#include "wapstack/wsp.h"

using wsptest::Buf;
using wsptest::hexOf;
using wsptest::hx;

namespace {

// "count/declared/consumed" and per part "[media|content type|params|headers|data]".
std::string summary(const WspMultipart* m) {
  // count is how many parts were decoded and declared is the number the body opens with. They
  // differ when the body ends early: 03 01 00 83 gives 1/3/4, one part of three announced, 4 bytes
  // read.
  std::string s = std::to_string(m->count) + "/" + std::to_string(m->declared) + "/" + std::to_string(m->consumed);
  for (uint32_t i = 0; i < m->count; ++i) {
    const WspPart& p = m->parts[i];
    s += " [" + std::string(p.mediaType ? p.mediaType : "(null)") + "|" + hexOf(p.contentType, p.contentTypeLength) +
         "|" + hexOf(p.params, p.paramsLength) + "|" + hexOf(p.headers, p.headersLength) + "|" +
         hexOf(p.data, p.dataLength) + "]";
  }
  return s;
}

// result is the return value of the decoder: the number of parts, or a negative error code, for
// which parts stays empty and is not compared.
struct Case {
  const char* body;
  int32_t result;
  const char* parts;  // summary() when result >= 0
};

// Each entry is a headers length, a data length, the content type with the headers, then the data.
// In the second row 07 covers 03 83 81 ea and 8e 'a' 00, and 02 covers 'hi'; the leading 03 is the
// length of the content type value 83 81 ea, whose last two bytes are its parameters. That makes 1
// + 2 + 7 + 2 = 12 bytes consumed.
const Case kCases[] = {
    {"02 03 04 ae 81 ea 'abcd' 01 00 83", 2,
     "2/2/13 [application/vnd.wap.sic|ae||81 ea|61 62 63 64] [text/plain|83|||]"},
    {"01 07 02 03 83 81 ea 8e 'a' 00 'hi'", 1, "1/1/12 [text/plain|03 83 81 ea|81 ea|8e 61 00|68 69]"},
    {"01 0d 00 'image/x-y' 00 8e 'a' 00", 1, "1/1/16 [image/x-y|69 6d 61 67 65 2f 78 2d 79 00||8e 61 00|]"},
    {"01 04 00 03 02 03 04", 1, "1/1/7 [text/vnd.wap.emn+xml|03 02 03 04|||]"},
    {"01 04 00 03 02 7f ff", 1, "1/1/7 [(null)|03 02 7f ff|||]"},  // a registered number no table has
    {"00", 0, "0/0/1"},
    {"00 ff", 0, "0/0/1"},                                      // bytes after the entries are not read
    {"03 01 00 83", 1, "1/3/4 [text/plain|83|||]"},             // the body ends after one of three
    {"8f ff ff ff 7f", 0, "0/4294967295/5"},                    // a count is not an allocation size
    {"01 80 01 00 83", 1, "1/1/5 [text/plain|83|||]"},          // a uintvar longer than it needs
    {"", WSP_MULTIPART_TRUNCATED, ""},
    {"81", WSP_MULTIPART_TRUNCATED, ""},
    {"01 01 05 83 'ab'", WSP_MULTIPART_TRUNCATED, ""},          // the data runs past the body
    {"01 09 00 83", WSP_MULTIPART_TRUNCATED, ""},               // the headers run past the body
    {"01 01", WSP_MULTIPART_TRUNCATED, ""},
    {"01 02 00 03 83", WSP_MULTIPART_MALFORMED, ""},            // a content type longer than its headers
    {"01 00 00", WSP_MULTIPART_MALFORMED, ""},                  // no content type
    {"01 02 00 1f 01", WSP_MULTIPART_MALFORMED, ""},
};

TEST(WspMultipart, DecodesTableOfBodies) {
  for (const auto& c : kCases) {
    Buf b(c.body);
    WspMultipart* m = nullptr;
    ASSERT_EQ(SVC_wsp_decodeMultipart(b.get(), static_cast<uint32_t>(b.size), &m), c.result) << c.body;
    // An error must leave the output pointer null, so there is nothing to free. A result of 0 is a
    // success and still hands out a block that has to be freed.
    if (c.result < 0) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(summary(m), c.parts) << c.body;
    for (uint32_t i = 0; i < m->count; ++i) {  // the parts point into the body
      EXPECT_GE(m->parts[i].data, b.get());
      // Equality is allowed because a part without data may point just behind the last byte, as
      // when the body ends with the content type.
      EXPECT_LE(m->parts[i].data + m->parts[i].dataLength, b.get() + b.size);
    }
    // One free releases the result with its parts. The bytes belong to b, so the parts may be read
    // only while b lives.
    std::free(m);
  }
}

TEST(WspMultipart, EveryCutIsTruncatedOrFewerParts) {
  for (const auto& c : kCases) {
    // Rows with 0 parts or an error are left out because no cut could return less than they do. A
    // row with parts must not carry bytes behind its last entry: cutting those off would keep the
    // part count and fail the comparison below.
    if (c.result <= 0) continue;
    const auto body = hx(c.body);
    // n stops one short of the full size, so the uncut body is not tried here, while the empty one
    // is.
    for (size_t n = 0; n < body.size(); ++n) {
      Buf cut(std::vector<uint8_t>(body.begin(), body.begin() + static_cast<long>(n)));
      WspMultipart* m = nullptr;
      const int32_t r = SVC_wsp_decodeMultipart(cut.get(), static_cast<uint32_t>(n), &m);
      if (r >= 0) {
        // A cut that falls between two entries counts as a shorter list. The first row cut to 10
        // bytes ends right behind 'abcd', giving 1 part of 2 declared.
        EXPECT_LT(r, c.result) << c.body << " cut at " << n;
        EXPECT_LT(m->count, m->declared);
        std::free(m);
      } else {
        // Either code will do, since which one a cut inside an entry gets depends on what the
        // decoder checks first.
        EXPECT_TRUE(r == WSP_MULTIPART_TRUNCATED || r == WSP_MULTIPART_MALFORMED) << c.body << " cut at " << n;
      }
    }
  }
}

TEST(WspMultipart, EncodesAndDecodesBack) {
  const auto headers = hx("8e 'smil.xml' 00 c0 22 '<smil>' 00");
  const std::string smil = "<smil><body/></smil>";
  // Above 127 bytes, so this data length needs more than one uintvar byte.
  std::vector<uint8_t> jpeg(3000, 0xD8);
  const auto textType = hx("03 83 81 ea");  // text/plain; charset=utf-8, as bytes
  WspPart parts[3];
  // Zeroing matters because the encoder looks at which fields are set: the first two parts name
  // their type as text, the third gives it as encoded bytes and leaves mediaType null.
  std::memset(parts, 0, sizeof parts);
  parts[0].mediaType = "application/smil";
  parts[0].headers = headers.data();
  parts[0].headersLength = static_cast<uint32_t>(headers.size());
  parts[0].data = reinterpret_cast<const uint8_t*>(smil.data());
  parts[0].dataLength = static_cast<uint32_t>(smil.size());
  parts[1].mediaType = "image/jpeg";
  parts[1].data = jpeg.data();
  parts[1].dataLength = static_cast<uint32_t>(jpeg.size());
  parts[2].contentType = textType.data();
  parts[2].contentTypeLength = static_cast<uint32_t>(textType.size());

  // A null buffer of size 0 asks only for the size. The first entry takes 2 length bytes, 36 (hex
  // 24) for the type text of 17 with its end byte plus 19 of headers, and 20 (hex 14) of data.
  const int32_t size = SVC_wsp_encodeMultipart(parts, 3, nullptr, 0);
  ASSERT_GT(size, 0);
  // The extra byte and the 0xEE fill show whether the encoder writes past its size, or writes at
  // all when it refuses.
  std::vector<uint8_t> body(static_cast<size_t>(size) + 1, 0xEE);
  EXPECT_EQ(SVC_wsp_encodeMultipart(parts, 3, body.data(), static_cast<uint32_t>(size) - 1), WSP_MULTIPART_TOO_SMALL);
  EXPECT_EQ(body[0], 0xEE);  // nothing written
  ASSERT_EQ(SVC_wsp_encodeMultipart(parts, 3, body.data(), static_cast<uint32_t>(body.size())), size);
  EXPECT_EQ(body[static_cast<size_t>(size)], 0xEE);
  // Three entries; the first a smil text type with its headers and data.
  EXPECT_EQ(hexOf(body.data(), 4), "03 24 14 61");

  // Only size bytes are passed, which keeps the guard byte out. The parts of m point into body, so
  // body has to stay unchanged until m is last used.
  WspMultipart* m = nullptr;
  ASSERT_EQ(SVC_wsp_decodeMultipart(body.data(), static_cast<uint32_t>(size), &m), 3);
  EXPECT_STREQ(m->parts[0].mediaType, "application/smil");
  EXPECT_EQ(hexOf(m->parts[0].headers, m->parts[0].headersLength), hexOf(headers));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(m->parts[0].data), m->parts[0].dataLength), smil);
  EXPECT_STREQ(m->parts[1].mediaType, "image/jpeg");
  EXPECT_EQ(hexOf(m->parts[1].contentType, m->parts[1].contentTypeLength), "9e");  // its well-known number
  EXPECT_EQ(m->parts[1].dataLength, jpeg.size());
  EXPECT_STREQ(m->parts[2].mediaType, "text/plain");
  EXPECT_EQ(hexOf(m->parts[2].params, m->parts[2].paramsLength), "81 ea");

  // The decoded parts encode to the same bytes; the whole body nests as a part.
  std::vector<uint8_t> again(static_cast<size_t>(size));
  // The buffer is exactly as large as the result, which has to be enough. Decoded parts have both
  // contentType and mediaType set and can be passed back unchanged.
  EXPECT_EQ(SVC_wsp_encodeMultipart(m->parts, m->count, again.data(), static_cast<uint32_t>(again.size())), size);
  EXPECT_EQ(again, std::vector<uint8_t>(body.begin(), body.begin() + size));
  WspPart outer;
  std::memset(&outer, 0, sizeof outer);
  // The parameters are written as text here and encoded from it; after decoding, mediaType holds
  // the bare type without them.
  outer.mediaType = "application/vnd.wap.multipart.related; type=application/smil; start=<smil>";
  outer.data = body.data();
  outer.dataLength = static_cast<uint32_t>(size);
  std::vector<uint8_t> nested(static_cast<size_t>(SVC_wsp_encodeMultipart(&outer, 1, nullptr, 0)));
  ASSERT_EQ(SVC_wsp_encodeMultipart(&outer, 1, nested.data(), static_cast<uint32_t>(nested.size())),
            static_cast<int32_t>(nested.size()));
  WspMultipart* n = nullptr;
  ASSERT_EQ(SVC_wsp_decodeMultipart(nested.data(), static_cast<uint32_t>(nested.size()), &n), 1);
  EXPECT_STREQ(n->parts[0].mediaType, "application/vnd.wap.multipart.related");
  WspMultipart* inner = nullptr;
  // The part's data is itself a complete body. inner points into nested, not into a copy held by
  // n.
  EXPECT_EQ(SVC_wsp_decodeMultipart(n->parts[0].data, n->parts[0].dataLength, &inner), 3);
  std::free(inner);
  std::free(n);
  std::free(m);
}

TEST(WspMultipart, RefusesWhatItCannotEncode) {
  const uint8_t data[1] = {0};
  const auto trailing = hx("83 00");  // one content type and a byte more
  // The same part is changed step by step, so every check builds on the fields set before it and
  // their order matters.
  WspPart p;
  std::memset(&p, 0, sizeof p);
  EXPECT_EQ(SVC_wsp_encodeMultipart(&p, 1, nullptr, 0), WSP_MULTIPART_MALFORMED);  // no content type
  p.mediaType = "text/plain";
  // A length without a data pointer is a bad argument, not malformed content.
  p.dataLength = 1;
  EXPECT_EQ(SVC_wsp_encodeMultipart(&p, 1, nullptr, 0), WSP_MULTIPART_BAD_ARGUMENT);
  p.data = data;
  // Count, two lengths, 83 for text/plain and one data byte make 5.
  EXPECT_EQ(SVC_wsp_encodeMultipart(&p, 1, nullptr, 0), 5);
  // mediaType is still valid at this point, so the refusal shows that given content type bytes are
  // used in preference to it.
  p.contentType = trailing.data();
  p.contentTypeLength = 2;
  EXPECT_EQ(SVC_wsp_encodeMultipart(&p, 1, nullptr, 0), WSP_MULTIPART_MALFORMED);
  p.contentType = nullptr;
  // A parameter with an empty name.
  p.mediaType = "text/plain; =x";
  EXPECT_EQ(SVC_wsp_encodeMultipart(&p, 1, nullptr, 0), WSP_MULTIPART_MALFORMED);
  EXPECT_EQ(SVC_wsp_encodeMultipart(nullptr, 1, nullptr, 0), WSP_MULTIPART_BAD_ARGUMENT);
  // A null array is accepted only together with a count of 0.
  EXPECT_EQ(SVC_wsp_encodeMultipart(nullptr, 0, nullptr, 0), 1);  // the empty multipart: its count

  WspMultipart* m = nullptr;
  EXPECT_EQ(SVC_wsp_decodeMultipart(nullptr, 1, &m), WSP_MULTIPART_BAD_ARGUMENT);
  // The one byte 00 is a valid empty multipart, so the null output pointer is the sole reason for
  // the refusal.
  EXPECT_EQ(SVC_wsp_decodeMultipart(data, 1, nullptr), WSP_MULTIPART_BAD_ARGUMENT);
}

TEST(WspMultipart, OneAllocationThatMayFail) {
  Buf b("02 03 04 ae 81 ea 'abcd' 01 00 83");
  WspMultipart* m = nullptr;
  {
    // With 0 the hook only counts and lets the allocation succeed; with 1, further down, the first
    // allocation fails.
    wapstack::memhook::Scope hook(0);
    ASSERT_EQ(SVC_wsp_decodeMultipart(b.get(), static_cast<uint32_t>(b.size), &m), 2);
    EXPECT_EQ(wapstack::memhook::allocations(), 1u);
  }
  std::free(m);
  // Cleared so that the null check below speaks about the failed call and not about the freed
  // block.
  m = nullptr;
  wapstack::memhook::Scope hook(1);
  EXPECT_EQ(SVC_wsp_decodeMultipart(b.get(), static_cast<uint32_t>(b.size), &m), WSP_MULTIPART_NO_MEMORY);
  EXPECT_EQ(m, nullptr);
  // The failed decode must not leave a block behind.
  EXPECT_EQ(wapstack::memhook::liveBlocks(), 0);
}

}  // namespace
