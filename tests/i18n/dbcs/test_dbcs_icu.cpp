// Every lead/trail pair of GB2312, GBK and Big5 decoded here and by ICU.
// Each difference is listed below with its reason; any other fails.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "wapstack/i18n.h"

namespace {

constexpr uint16_t kReplacement = 0xFFFD;

bool privateUse(uint32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// ICU's reading of one byte pair: one UTF-16 unit, or kReplacement when
// unassigned, or 0x10000 + first unit when ICU gives more than one unit.
uint32_t icuCell(UConverter* cnv, uint8_t lead, uint8_t trail) {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  UChar out[4];
  UErrorCode status = U_ZERO_ERROR;
  ucnv_reset(cnv);
  ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  int32_t n = ucnv_toUChars(cnv, out, 4, in, 2, &status);
  if (U_FAILURE(status) || n < 1) return kReplacement;
  if (n > 1) return 0x10000u + out[0];
  return out[0];
}

struct Grid {
  std::vector<int> leads;
  std::vector<int> trails;
};

std::vector<int> span(int from, int to, int skip = -1) {
  std::vector<int> v;
  for (int b = from; b <= to; ++b)
    if (b != skip) v.push_back(b);
  return v;
}

using Decoder = int32_t (*)(const uint8_t*, int32_t, uint16_t*, int32_t, int32_t*);
// Returns a reason when a difference is an accepted one, or null.
using Accepted = const char* (*)(uint16_t code, uint16_t ours, uint32_t icu);

void crossCheck(const char* icuName, Decoder decode, const Grid& grid, Accepted accepted,
                std::map<std::string, int>& reasons) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open(icuName, &status);
  ASSERT_TRUE(U_SUCCESS(status)) << icuName;
  for (int lead : grid.leads)
    for (int trail : grid.trails) {
      const uint8_t in[2] = {static_cast<uint8_t>(lead), static_cast<uint8_t>(trail)};
      uint16_t ours = 0;
      int32_t consumed = 0;
      ASSERT_EQ(decode(in, 2, &ours, 1, &consumed), 1);
      const uint32_t icu = icuCell(cnv, in[0], in[1]);
      if (icu == ours) continue;
      const uint16_t code = static_cast<uint16_t>(lead << 8 | trail);
      const char* reason = accepted(code, ours, icu);
      EXPECT_NE(reason, nullptr) << icuName << std::hex << " cell " << code << " ours " << ours << " ICU "
                                 << icu;
      if (reason) ++reasons[reason];
    }
  ucnv_close(cnv);
}

TEST(I18nDbcsIcu, Gb2312) {
  std::vector<int> leads = span(0xA1, 0xF7);
  std::map<std::string, int> reasons;
  crossCheck("ibm-1383_P110-1999", i18n_gb2312ToWcs, {leads, span(0xA1, 0xFE)},
             [](uint16_t code, uint16_t ours, uint32_t icu) -> const char* {
               // ICU's EUC-CN gives the cells GB 2312 leaves open IBM's
               // user-defined PUA characters; they are unassigned here.
               if (ours == kReplacement && privateUse(icu)) return "open cell: ICU user-defined PUA";
               // GB 2312 0xA3A7 is the fullwidth apostrophe; ICU's table has
               // the acute accent.
               if (code == 0xA3A7 && ours == 0xFF07 && icu == 0x00B4) return "0xA3A7 fullwidth apostrophe";
               return nullptr;
             },
             reasons);
  EXPECT_EQ(reasons["0xA3A7 fullwidth apostrophe"], 1);
}

TEST(I18nDbcsIcu, Gbk) {
  std::map<std::string, int> reasons;
  crossCheck("windows-936-2000", i18n_gbkToWcs, {span(0x81, 0xFE), span(0x40, 0xFE, 0x7F)},
             [](uint16_t code, uint16_t ours, uint32_t icu) -> const char* {
               // Both give the open cells PUA characters and agree on the two
               // user areas (0xAAA1-0xAFFE from U+E000, 0xF8A1-0xFEFE from
               // U+E234). The other open cells take U+E4C6..U+E864 in plain
               // code order here; ICU numbers the 0xA140-0xA7A0 block first.
               const int lead = code >> 8, trail = code & 0xFF;
               const bool userArea = ((lead >= 0xAA && lead <= 0xAF) || lead >= 0xF8) && trail >= 0xA1;
               // 0xA892 is the sign Earth in GBK; ICU reads it as a circled plus.
               if (code == 0xA892 && ours == 0x2641 && icu == 0x2295) return "0xA892 Earth";
               if (!userArea && ours >= 0xE4C6 && ours <= 0xE864 && privateUse(icu))
                 return "open cells numbered in code order";
               return nullptr;
             },
             reasons);
  EXPECT_GT(reasons["open cells numbered in code order"], 0);
  EXPECT_EQ(reasons["0xA892 Earth"], 1);
}

TEST(I18nDbcsIcu, Big5) {
  std::vector<int> trails = span(0x40, 0x7E);
  for (int t : span(0xA1, 0xFE)) trails.push_back(t);
  std::map<std::string, int> reasons;
  // ICU's HKSCS converter with user-defined PUA characters for what has no
  // 16-bit form (the same places the table here uses).
  crossCheck("ibm-5471_P100-2006", i18n_big5ToWcs, {span(0xA1, 0xF9), trails},
             [](uint16_t code, uint16_t ours, uint32_t icu) -> const char* {
               // Cells whose table value departs from the Hong Kong mapping.
               static const std::map<uint16_t, uint16_t> exceptions = {
                   {0xA15A, 0xFF3F}, {0xA1C3, 0xFFFD}, {0xA1C5, 0xFFFD}, {0xA1FE, 0x2571}, {0xA240, 0x2572},
                   {0xC6CF, 0x306B}, {0xC6D3, 0x306F}, {0xC6D5, 0x3071}, {0xC6D7, 0x3073}, {0xC6DE, 0x307A},
                   {0xC6DF, 0x307B}, {0xF9FE, 0x2593}};
               auto e = exceptions.find(code);
               if (e != exceptions.end() && e->second == ours) return "table exception";
               // 0xA3C0-0xA3FE are not Big5 (ICU puts the euro sign at 0xA3E1).
               if (code >= 0xA3C0 && code <= 0xA3FE && ours == kReplacement) return "0xA3C0-0xA3FE open";
               // Standard Big5 symbols that ICU reads as code page 950 does;
               // the Big5 table of the Hong Kong set keeps their Big5 meaning.
               static const std::map<uint16_t, std::pair<uint16_t, uint16_t>> symbols = {
                   {0xA145, {0x2022, 0x2027}}, {0xA14E, {0xFF64, 0xFE51}}, {0xA1C2, {0x203E, 0x00AF}},
                   {0xA1E3, {0x223C, 0xFF5E}}, {0xA1F2, {0x2641, 0x2295}}, {0xA1F3, {0x2609, 0x2299}},
                   {0xA241, {0xFF0F, 0x2215}}, {0xA242, {0xFF3C, 0xFE68}}, {0xA244, {0x00A5, 0xFFE5}},
                   {0xA246, {0x00A2, 0xFFE0}}, {0xA247, {0x00A3, 0xFFE1}}};
               auto s = symbols.find(code);
               if (s != symbols.end() && s->second.first == ours && s->second.second == icu)
                 return "code page 950 symbols in ICU";
               return nullptr;
             },
             reasons);
  EXPECT_EQ(reasons["table exception"], 12);
  EXPECT_EQ(reasons["code page 950 symbols in ICU"], 11);
}

// The supplementary codes the Big5 encoder produces are the ones ICU's
// HKSCS converter gives for the same characters, where ICU has them.
TEST(I18nDbcsIcu, Big5SupplementEncodesAsIcu) {
  UErrorCode status = U_ZERO_ERROR;
  UConverter* cnv = ucnv_open("ibm-1375_P100-2008", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  int agree = 0, differ = 0;
  for (uint32_t c = 0x80; c <= 0xFFFF; ++c) {
    if (privateUse(c) || (c >= 0xD800 && c <= 0xDFFF)) continue;
    uint8_t ours[2];
    if (i18n_big5_wcToBig5(static_cast<uint16_t>(c), ours, 2) != 2) continue;
    if (ours[0] >= 0xA1 && ours[0] <= 0xF9) continue;
    const UChar in[1] = {static_cast<UChar>(c)};
    char out[4];
    status = U_ZERO_ERROR;
    ucnv_reset(cnv);
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    int32_t n = ucnv_fromUChars(cnv, out, 4, in, 1, &status);
    if (U_FAILURE(status) || n != 2) continue;
    bool same = static_cast<uint8_t>(out[0]) == ours[0] && static_cast<uint8_t>(out[1]) == ours[1];
    // U+9F9C goes to the supplementary code 0x8BF8 here; ICU uses the
    // ordinary cell 0xC074.
    if (c == 0x9F9C) {
      EXPECT_EQ(ours[0] << 8 | ours[1], 0x8BF8);
      continue;
    }
    same ? ++agree : ++differ;
    EXPECT_TRUE(same) << std::hex << "U+" << c;
  }
  ucnv_close(cnv);
  EXPECT_GT(agree, 2500);
  EXPECT_EQ(differ, 0);
}

}  // namespace
