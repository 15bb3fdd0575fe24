// Reply header blocks to a WapResponse and a list of text items.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec_test_util.h"
#include "wapstack/waptime.h"
#include "wapstack/wsp.h"

using wsptest::Buf;
using wsptest::hexOf;

namespace {

// Releases the strings a response owns.
struct Response : WapResponse {
  // Value-initialising the base makes the pointers null and the numbers zero, so the destructor
  // can free strings the decoder left unset.
  Response() : WapResponse{} {}
  ~Response() {
    // Each string must be null or a malloc block of its own; an owned string missing from this
    // list would leak.
    for (char* s : {contentType, contentEncoding, charset, location, etag, contentLanguage, lastModified})
      std::free(s);
  }
};

// "code:text|code:text" of a list; the list is released.
std::string items(WspHeaderItem* list) {
  std::string s;
  for (WspHeaderItem* i = list; i; i = i->next) {
    if (!s.empty()) s += "|";
    s += hexOf(i->name, 1) + ":" + std::string(reinterpret_cast<const char*>(i->value));
    // The code octet and its text share one block: the value starts right behind the name, and
    // size counts code, text and NUL, so 8d with "256" has size 5.
    EXPECT_EQ(i->value, i->name + 1);
    EXPECT_EQ(i->size, 1 + std::strlen(reinterpret_cast<const char*>(i->value)) + 1);
  }
  // An empty list is a null pointer and still comes through here. Afterwards the caller's pointer
  // is dead.
  fnWSP_DestroyHeader(list);
  return s;
}

std::string listOf(const char* bytes) {
  Buf b(bytes);
  int32_t challenge = 0;
  return items(fnWSP_DecodeHttpHeader(b.get(), b.size, nullptr, &challenge));
}

// With no response record the fields come back as list items in block order. 8d 02 01 00 is a
// two-octet integer, 0x0100, hence "8d:256". A field that cannot be read ends the walk but keeps
// what came before it, while textual names such as X-Foo are stepped over and the walk goes on.
TEST(WspHeaderBlock, ListWithoutResponse) {
  struct Case {
    const char* bytes;
    const char* list;
  } cases[] = {
      {"91 03 ae 81 ea", "91:application/vnd.wap.sic|81:utf-8"},
      {"8d 02 01 00", "8d:256"},
      {"9d 04 2e bc 98 a1", "9d:784111777"},
      {"89 80 95 'a@b' 00 a6 'srv' 00", "89:Close|95:a@b|a6:srv"},
      {"91 00", "91:application/octet-stream"},
      {"91 'text/plain' 00 8e '/x' 00", "91:text/plain|8e:/x"},
      {"91 1f 01 83", "91:text/plain"},
      {"91 1f 02 83 81", ""},  // a short media is accepted only with length 1
      {"8e '/a' 00 'X-Foo' 00 'bar' 00 8d 81", "8e:/a|8d:1"},
      {"8e '/a' 00 05 8d 81", "8e:/a"},
      {"c8 'skip' 00 8d 82", "8d:2"},  // unknown codes are stepped over
      {"80 81 8d 83", "8d:3"},
      {"a9 1f 03 'ab' 00 8d 84", "8d:4"},
      {"af 84 af 02 80 02", "af:x-wap-application:mms.ua|af:x-wap-docomo:imode.mail.ua"},
      {"af 00 8d 81", ""},
      {"af 03 00 80 02", ""},
      {"8c 99", "8c:en"},
      {"8b 80", "8b:Gzip"},
      {"8b 83 8d 81", ""},
      {"81 00 81 83 81 02 03 e8", "81:us-ascii|81:iso-10646-ucs-2"},
      {"81 1f", ""},
      {"81 05 'big5' 00 81 03 'ab'", "81:big5"},  // the second token's NUL is not there
      {"93 1f 'W/1' 00", "93:W/1"},
      {"88 02 82 9e 8d 81", ""},  // value-length Cache-Control needs a response record
      {"8d 02 01", ""},
      {"91 05 ae", ""},
      {"'X-Foo' 00 'bar'", ""},
      {"b5 'http://p' 00 b0 '/c' 00", "b5:http://p|b0:/c"},
      {"b7 1f 00", ""},               // an empty value-length Profile-Warning
      {"ad 1f 00 8d 81", "8d:1"},       // an empty challenge is stepped over
  };
  for (const auto& c : cases) EXPECT_EQ(listOf(c.bytes), c.list) << c.bytes;
}

// With a record the same fields land in its members and the returned list stays empty.
TEST(WspHeaderBlock, FillsResponse) {
  {
    Response r;
    Buf b("91 ae");
    EXPECT_EQ(items(fnWSP_DecodeHttpHeader(b.get(), b.size, &r, nullptr)), "");
    EXPECT_STREQ(r.contentType, "application/vnd.wap.sic");
  }
  {
    Response r;
    // 8c 02 01 19 spells the language number 0x19 as a counted integer, which must give the same
    // "en" as the one-octet form 99.
    Buf b("91 03 ae 81 ea 8d 02 01 00 8e '/loc' 00 93 'tag' 00 8b 82 8c 02 01 19 8d 81");
    EXPECT_EQ(items(fnWSP_DecodeHttpHeader(b.get(), b.size, &r, nullptr)), "");
    EXPECT_STREQ(r.contentType, "application/vnd.wap.sic");
    EXPECT_STREQ(r.charset, "utf-8");
    EXPECT_STREQ(r.location, "/loc");
    EXPECT_STREQ(r.etag, "tag");
    EXPECT_STREQ(r.contentEncoding, "Deflate");
    EXPECT_STREQ(r.contentLanguage, "en");
    EXPECT_EQ(r.contentLength, 1u);  // the later field replaces the earlier
  }
  {
    Response r;
    Buf b("9d 04 2e bc 98 a1 94 04 2e bc 98 a2");
    // The returned list is dropped here, so these blocks may hold only fields that the record
    // takes.
    fnWSP_DecodeHttpHeader(b.get(), b.size, &r, nullptr);
    EXPECT_STREQ(r.lastModified, "Sun,  6 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(r.expires, 784111778u);
  }
  // The trailing 8d 81 is a probe: contentLength is 1 if the walk got past the Cache-Control field
  // and 0 if it stopped there. In 88 02 82 9e the directive 82 is max-age and 9e is 0x1e, so
  // maxAge is 30.
  struct Cache {
    const char* bytes;
    uint32_t noCache, mustRevalidate, maxAge, contentLength;
  } caches[] = {
      {"88 80 8d 81", 1, 0, 0, 1},
      {"88 89", 0, 1, 0, 0},
      {"c7 8a", 0, 1, 0, 0},
      {"88 02 82 9e 8d 81", 0, 0, 30, 1},
      {"88 02 81 00 8d 81", 0, 0, 0, 0},  // no-store in value-length form ends the walk
      {"88 'no-cache' 00 8d 81", 0, 0, 0, 1},
      {"88 02 80 8e 8d 81", 1, 0, 0, 1},
      {"88 02 87 8e 8d 81", 0, 0, 0, 1},
      {"88 02 82 02 ff ff 8d 81", 0, 0, 0, 0},  // the integer runs past the value
  };
  for (const auto& c : caches) {
    Response r;
    Buf b(c.bytes);
    fnWSP_DecodeHttpHeader(b.get(), b.size, &r, nullptr);
    EXPECT_EQ(r.noCache, c.noCache) << c.bytes;
    EXPECT_EQ(r.mustRevalidate, c.mustRevalidate) << c.bytes;
    EXPECT_EQ(r.maxAge, c.maxAge) << c.bytes;
    EXPECT_EQ(r.contentLength, c.contentLength) << c.bytes;
  }
}

TEST(WspHeaderBlock, ProfileWarningStatus) {
  struct Case {
    const char* bytes;
    uint32_t before, after;
  } cases[] = {
      {"b7 90", 0, 0x10},
      {"b7 91", 0x10, 0x10},  // the reply status 0x10 is kept
      {"c4 91", 0x20, 0x11},
      {"b7 03 92 'a' 00", 0, 0x12},
  };
  for (const auto& c : cases) {
    Response r;
    // The status is set before decoding, because the outcome depends on it: 91 leaves an earlier
    // 0x10 alone but replaces 0x20 with 0x11.
    r.status = c.before;
    Buf b(c.bytes);
    EXPECT_EQ(items(fnWSP_DecodeHttpHeader(b.get(), b.size, &r, nullptr)), "");
    EXPECT_EQ(r.status, c.after) << c.bytes;
  }
}

TEST(WspHeaderBlock, BasicChallengeAndQuery) {
  Response r;
  Buf b("ad 05 80 'abc' 00 a0 05 81 01 02 03 04");
  int32_t challenge = 0;
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(b.get(), b.size, &r, &challenge);
  EXPECT_EQ(challenge, 1);
  // The query matches the name with its case and hands back a separate copy, so both the copy and
  // the list must be released.
  WspHeaderItem* found = fnWSP_QueryHeader(list, "WWW-Authenticate", 0);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->name[0], 0xAD);
  EXPECT_STREQ(reinterpret_cast<const char*>(found->value), "abc");
  EXPECT_EQ(found->size, 5u);
  EXPECT_NE(found, list);
  fnWSP_DestroyHeader(found);
  EXPECT_EQ(fnWSP_QueryHeader(list, "www-authenticate", 0), nullptr);
  EXPECT_EQ(fnWSP_QueryHeader(list, nullptr, 0), nullptr);
  EXPECT_EQ(items(list), "ad:abc");

  Buf other("ad 05 81 01 02 03 04");
  // Reset first, since a 1 left from the decode above would look like a Basic challenge found in
  // this block.
  challenge = 0;
  EXPECT_EQ(items(fnWSP_DecodeHttpHeader(other.get(), other.size, &r, &challenge)), "");
  EXPECT_EQ(challenge, 0);
  // The length 5 is met by 80 and four letters, but no NUL lies inside it, so the challenge is
  // refused.
  Buf cut("ad 05 80 'abcd'");
  EXPECT_EQ(items(fnWSP_DecodeHttpHeader(cut.get(), cut.size, &r, &challenge)), "");
  EXPECT_EQ(challenge, 0);
}

TEST(WspHeaderBlock, LengthIsHonoured) {
  // Every prefix of a block is read within its length.
  Buf full("91 03 ae 81 ea 9d 04 2e bc 98 a1 ad 05 80 'abc' 00 'X-A' 00 'b' 00 88 02 82 9e 89 80");
  // The bound is inclusive, so both the empty block and the whole block are tried.
  for (int32_t n = 0; n <= full.size; ++n) {
    Buf prefix(std::vector<uint8_t>(full.get(), full.get() + n));
    Response r;
    int32_t challenge = 0;
    fnWSP_DestroyHeader(fnWSP_DecodeHttpHeader(prefix.get(), prefix.size, &r, &challenge));
    // The second decode takes the path without a record, which has to respect the same cut.
    fnWSP_DestroyHeader(fnWSP_DecodeHttpHeader(prefix.get(), prefix.size, nullptr, &challenge));
  }
}

}  // namespace
