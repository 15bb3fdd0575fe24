// The well-known tables: sizes, sort order of the companions, lookups both
// ways in any letter case, and the encoding-version limit.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "wapstack/wsp.h"

namespace {

// Checks the well-known tables against each other and against the lookup functions that read them.
// Each companion table must be a strictly sorted, duplicate-free view of its code-indexed table,
// and encoding a name in any letter case must give the lowest code that carries it. Content types
// also depend on gWSP_ContentTypeLen, a global that fnWSP_SetEncodingVersion changes. A test that
// moves this limit first creates a VersionGuard, which copies the value on construction and puts
// it back on destruction, so the next test starts from the same limit.
struct VersionGuard {
  int32_t saved = gWSP_ContentTypeLen;
  ~VersionGuard() { gWSP_ContentTypeLen = saved; }
};

// Mode 0 gives upper case, 1 lower case, and 2 alternates starting with lower: "utf-8" becomes
// "uTf-8". The cast to unsigned char is needed because toupper and tolower are undefined for
// negative char values.
std::string withCase(const char* s, int mode) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (mode == 0) out[i] = static_cast<char>(std::toupper(c));
    if (mode == 1) out[i] = static_cast<char>(std::tolower(c));
    if (mode == 2) out[i] = static_cast<char>(i % 2 ? std::toupper(c) : std::tolower(c));
  }
  return out;
}

// Pairs a sorted table with the code-indexed table it is drawn from. The counts differ where one
// name has several codes, or a code has no name.
struct Companion {
  const char* name;
  const char* const* sorted;
  int32_t sortedCount;
  const char* const* main;
  int32_t mainCount;
};

TEST(WspTables, SizesAndSpelling) {
  EXPECT_EQ(gWSP_Header_Len, 72);
  EXPECT_EQ(gWSP_SortedHeader_Len, 65);
  EXPECT_EQ(gWSP_ContentType_Len, 78);
  EXPECT_EQ(gWSP_ContentType_Ext_Len, 24);
  EXPECT_EQ(gWSP_Languages_Len, 286);
  EXPECT_EQ(gwWSP_CharacterSet_Len, 17);
  EXPECT_EQ(gWSP_SortedParameter_Len, 21);
  EXPECT_EQ(gWSP_Parameter_Len, 30);
  EXPECT_STREQ(gppWSP_ContentType[0x0E], "multipart/byterantes");
  EXPECT_STREQ(gppWSP_ContentType[0x4D], "application/vnd.wv.csp+wbxml");
  EXPECT_STREQ(gppWSP_Header[0x47], "Cache-Control");
  // EXPECT_EQ on two char pointers compares addresses, not text. The companion test relies on the
  // same identity when it looks for a sorted entry in the main table.
  EXPECT_EQ(gppWSP_Header[0x47], gppWSP_Header[0x08]);  // repeated names share the string
  EXPECT_EQ(gppWSP_Header[0x45], gppWSP_Header[0x2E]);
  EXPECT_EQ(gppWSP_Parameter[0x17], gppWSP_Parameter[0x05]);
  EXPECT_STREQ(gppWSP_Languages[0x8C * 2 - 1], "rm");
  EXPECT_STREQ(gppWSP_PushApplicationId[27], "x-wap-openwave:iota.ua");
}

TEST(WspTables, CompanionsAreSortedAndFindEveryName) {
  VersionGuard guard;
  fnWSP_SetEncodingVersion(5);  // every content type within the limit
  const Companion companions[] = {
      {"header", gppWSP_SortedHeader, 65, gppWSP_Header, 72},
      {"content type", gppWSP_SortedContentType, 78, gppWSP_ContentType, 78},
      {"parameter", gppWSP_SortedParameter, 21, gppWSP_Parameter, 30},
      {"charset", gppWSP_SortedCharacterSet, 17, gppWSP_CharacterSet, 17},
  };
  // Charsets encode to these numbers, not to their table index, so each entry here must stay in
  // step with gppWSP_CharacterSet: index 14 expects 106.
  const int32_t mib[17] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 17, 106, 1000, 2026};
  for (const auto& c : companions) {
    std::set<std::string> distinct;
    // Folding to lower case makes names that differ only in case count once, so the 72 header
    // slots must come down to 65 names.
    for (int32_t i = 0; i < c.mainCount; ++i)
      if (c.main[i] && *c.main[i]) distinct.insert(withCase(c.main[i], 1));
    EXPECT_EQ(distinct.size(), static_cast<size_t>(c.sortedCount)) << c.name;
    // Strictly less, not less or equal: two entries that match without regard to case would fail
    // here as well as entries out of order.
    for (int32_t i = 1; i < c.sortedCount; ++i)
      EXPECT_LT(strcasecmp(c.sorted[i - 1], c.sorted[i]), 0) << c.name << ": " << c.sorted[i];
    for (int32_t i = 0; i < c.sortedCount; ++i) {
      bool inMain = false;
      // Compares pointers, so a sorted entry holding an equal copy of the text would fail; it must
      // be the main table's own string.
      for (int32_t k = 0; k < c.mainCount; ++k) inMain |= c.main[k] == c.sorted[i];
      EXPECT_TRUE(inMain) << c.name << ": " << c.sorted[i];
    }
    for (int32_t code = 0; code < c.mainCount; ++code) {
      if (!*c.main[code]) continue;  // the unassigned parameter
      // A name listed under several codes must encode to the first of them. Cache-Control stands
      // at 0x08 and 0x47, so for code 0x47 the loop lowers the expected result to 0x08.
      int32_t lowest = code;
      for (int32_t k = 0; k < code; ++k)
        if (strcasecmp(c.main[k], c.main[code]) == 0) lowest = std::min(lowest, k);
      for (int mode = 0; mode < 3; ++mode) {
        std::string name = withCase(c.main[code], mode);
        // No expected value is -2, so a table that matches none of the branches below fails
        // instead of passing unnoticed.
        int32_t found = -2;
        int32_t want = lowest;
        if (c.main == gppWSP_Header) found = SVC_wsp_encodeHeader(name.c_str());
        if (c.main == gppWSP_ContentType) found = SVC_wsp_encodeContentType(name.c_str());
        if (c.main == gppWSP_Parameter) found = SVC_wsp_encodeParameter(name.c_str());
        if (c.main == gppWSP_CharacterSet) {
          found = SVC_wsp_encodeCharSet(name.c_str());
          want = mib[lowest];
        }
        EXPECT_EQ(found, want) << c.name << " " << name;
      }
    }
  }
}

TEST(WspTables, ContentTypeLimitFollowsEncodingVersion) {
  VersionGuard guard;
  // The limit is inclusive: 0x34 is 52 and is still found, while text/css, at 0x3D (61), is
  // refused although the table holds it.
  gWSP_ContentTypeLen = 52;
  EXPECT_EQ(SVC_wsp_encodeContentType("application/vnd.wap.sia"), 0x34);
  EXPECT_EQ(SVC_wsp_encodeContentType("text/css"), -1);
  EXPECT_EQ(SVC_wsp_encodeContentType("TEXT/vnd.wap.connectivity-XML"), -1);
  for (const char* t : {"image/*", "multipart/*", "text/xml", "application/xml", "application/x-www-form-urlencoded"})
    EXPECT_GE(SVC_wsp_encodeContentType(withCase(t, 0).c_str()), 0) << t;
  // Versions 3, 4 and 5 have limits of their own; 2 and 7 both get 53, and the call still returns
  // 0 for them.
  struct Case {
    int32_t version, limit;
  } versions[] = {{3, 55}, {4, 64}, {5, 78}, {2, 53}, {7, 53}};
  for (const auto& v : versions) {
    EXPECT_EQ(fnWSP_SetEncodingVersion(v.version), 0);
    EXPECT_EQ(gWSP_ContentTypeLen, v.limit);
  }
  // Version 4 stops at 64, so 0x3D (61) passes and 0x4D (77) does not; version 5 raises the limit
  // to 78 and lets 77 through.
  fnWSP_SetEncodingVersion(4);
  EXPECT_EQ(SVC_wsp_encodeContentType("text/css"), 0x3D);
  EXPECT_EQ(SVC_wsp_encodeContentType("application/vnd.wv.csp+wbxml"), -1);
  fnWSP_SetEncodingVersion(5);
  EXPECT_EQ(SVC_wsp_encodeContentType("application/vnd.wv.csp+wbxml"), 0x4D);
  EXPECT_EQ(SVC_wsp_encodeContentType(nullptr), -1);
  EXPECT_STREQ(SVC_wsp_decodeContentType(0x4D), "application/vnd.wv.csp+wbxml");  // no limit
  EXPECT_EQ(SVC_wsp_decodeContentType(78), nullptr);
}

TEST(WspTables, Lookups) {
  EXPECT_EQ(SVC_wsp_encodeHeader("cache-control"), 8);
  EXPECT_EQ(SVC_wsp_encodeHeader("Encoding-Version"), 0x43);
  EXPECT_EQ(SVC_wsp_encodeHeader("content-disposition"), 0x2E);
  EXPECT_EQ(SVC_wsp_encodeHeader("Profile-Warning"), 0x37);
  EXPECT_EQ(SVC_wsp_encodeHeader("X-Unknown"), -1);
  EXPECT_EQ(SVC_wsp_encodeHeader(nullptr), -1);
  // Decoding accepts the repeated code, yet encoding its name gives 8, so code to name and back
  // need not return the code it started from.
  EXPECT_STREQ(SVC_wsp_decodeHeader(0x47), "Cache-Control");
  EXPECT_EQ(SVC_wsp_decodeHeader(72), nullptr);
  EXPECT_EQ(SVC_wsp_decodeHeader(-1), nullptr);

  EXPECT_STREQ(SVC_wsp_decodeCharSet(1000), "iso-10646-ucs-2");
  // The argument is a charset number, not an index: 13 would be a valid index into the 17 entries,
  // but no entry has that number.
  EXPECT_EQ(SVC_wsp_decodeCharSet(13), nullptr);
  EXPECT_EQ(SVC_wsp_decodeCharSet(-1), nullptr);
  EXPECT_EQ(SVC_wsp_encodeCharSet("UTF-8"), 106);
  EXPECT_EQ(SVC_wsp_encodeCharSet("Big5"), 2026);
  EXPECT_EQ(SVC_wsp_encodeCharSet("0x02"), 2);
  EXPECT_EQ(SVC_wsp_encodeCharSet("koi8-r"), -1);

  struct Lang {
    const char* text;
    int32_t code;
  } langs[] = {{"Bangla", 0x0E}, {"lettish", 0x45}, {"Pushto", 0x59}, {"en", 0x19},
               {"de", 0x16},     {"ZH", 0x41},      {"Klingon", -1},  {"Nauru", 0x81}};
  for (const auto& l : langs) EXPECT_EQ(SVC_wsp_encodeLanguage(l.text), l.code) << l.text;
  EXPECT_STREQ(SVC_wsp_decodeLanguage(0x19), "en");
  EXPECT_STREQ(SVC_wsp_decodeLanguage(0x8C), "rm");
  EXPECT_EQ(SVC_wsp_decodeLanguage(0x8D), nullptr);
  EXPECT_EQ(SVC_wsp_decodeLanguage(0), nullptr);

  // Code 4 lies inside the table and still decodes to null, just as 30, one past the last entry,
  // does.
  EXPECT_EQ(SVC_wsp_decodeParameter(4), nullptr);
  EXPECT_EQ(SVC_wsp_decodeParameter(30), nullptr);
  EXPECT_EQ(SVC_wsp_encodeParameter("start-info"), 0x0B);
  EXPECT_EQ(SVC_wsp_encodeParameter("type"), 0x03);
  EXPECT_EQ(SVC_wsp_encodeParameter("NAME"), 0x05);
  EXPECT_EQ(SVC_wsp_encodeParameter(""), -1);

  EXPECT_EQ(SVC_wsp_decodeExtContentType(0x020D), nullptr);
  EXPECT_STREQ(SVC_wsp_decodeExtContentType(0x0309), "text/directory;profile=vCard");
  EXPECT_STREQ(SVC_wsp_decodeExtContentType(0x0201), "application/vnd.uplanet.cacheop-wbxml");
  EXPECT_STREQ(SVC_wsp_decodeAppId(0x800C), "unused");
  EXPECT_EQ(SVC_wsp_decodeAppId(11), nullptr);
  EXPECT_EQ(SVC_wsp_decodeAppId(0x8011), nullptr);
  EXPECT_STREQ(SVC_wsp_decodeAppId(0x04), "x-wap-application:mms.ua");
}

}  // namespace
