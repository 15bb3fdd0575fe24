// Text rewritten for NewStringUTF: exact bytes for each kind of input, and
// every output is valid modified UTF-8 within the advertised capacity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/mutf8.h"

namespace {

using wapstack::bridge::modifiedUtf8Capacity;
using wapstack::bridge::passesUnchanged;
using wapstack::bridge::toModifiedUtf8;

// Runs the rewriter in a buffer of exactly the advertised capacity. The returned length leaves out
// the terminator, which is checked separately. The string is built from that length and not from
// the terminator.
std::string rewrite(const std::string& in) {
  std::vector<char> out(modifiedUtf8Capacity(in.size()));
  size_t n = toModifiedUtf8(reinterpret_cast<const unsigned char*>(in.data()), in.size(), out.data());
  EXPECT_EQ(out[n], '\0');
  return std::string(out.data(), n);
}

// What the JVM accepts: no zero byte, 0xC0 0x80 for U+0000, shortest
// two- and three-byte forms, and three-byte surrogates only as high-low pairs.
bool valid(const std::string& s) {
  // Checks the bounds before reading, so a lead byte at the end of the text is rejected instead of
  // being read past.
  auto cont = [&](size_t i) { return i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  bool expectLow = false;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    unsigned unit;
    if (b >= 0x01 && b < 0x80) {
      unit = b;
      i += 1;
    } else if (b == 0xC0 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80) {
      unit = 0;
      i += 2;
    } else if (b >= 0xC2 && b <= 0xDF && cont(i + 1)) {
      // Two-byte forms reach only U+07FF and can never be surrogates, so any value outside that
      // range serves here. Starting at 0xC2 shuts out the overlong leads, apart from the C0 80
      // pair accepted above.
      unit = 0x80;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(i + 1) && cont(i + 2)) {
      unit = ((b & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
             (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
      // A three-byte form below 0x800 has a shorter encoding and is therefore overlong.
      if (unit < 0x800) return false;
      i += 3;
    } else {
      return false;
    }
    bool high = unit >= 0xD800 && unit <= 0xDBFF, low = unit >= 0xDC00 && unit <= 0xDFFF;
    // One comparison catches both faults: a low surrogate with no high one before it, and a high
    // one followed by anything else. ED A0 BD gives D83D and sets the expectation, which ED B8 80,
    // giving DE00, meets.
    if (expectLow != low) return false;
    expectLow = high;
  }
  // A high surrogate at the very end is still waiting for its partner, so the text is not valid.
  return !expectLow;
}

bool unchanged(const std::string& s) {
  return passesUnchanged(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

// U+FFFD, the replacement character, in UTF-8.
const std::string kFffd = "\xEF\xBF\xBD";

struct Case {
  const char* what;
  std::string in;
  std::string out;
};

TEST(BridgeModifiedUtf8, RewritesEachForm) {
  // The number of replacements matters. E2 82 cut short is a good start of a character and gives
  // one, while in E0 80 80 the second byte is already impossible, so each byte gives its own. Some
  // literals are split because a hex escape would otherwise take in a following letter such as B.
  const Case cases[] = {
      {"ascii", "http://a/b?c=d", "http://a/b?c=d"},
      {"empty", "", ""},
      {"two and three bytes", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF", "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBF"},
      {"four bytes to a pair", "a\xF0\x9F\x98\x80z", "a\xED\xA0\xBD\xED\xB8\x80z"},
      {"highest scalar", "\xF4\x8F\xBF\xBF", "\xED\xAF\xBF\xED\xBF\xBF"},
      {"embedded zero", std::string("a\0b", 3), "a\xC0\x80" "b"},
      {"stray continuation", "A\x80" "B", "A" + kFffd + "B"},
      {"overlong two bytes", "\xC0\x80", kFffd + kFffd},
      {"overlong three bytes", "\xE0\x80\x80", kFffd + kFffd + kFffd},
      {"encoded surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
      {"lead bytes never used", "\xF5\xF8\xFF", kFffd + kFffd + kFffd},
      {"truncated at end", "x\xE2\x82", "x" + kFffd},
      {"truncated four bytes", "\xF0\x9F\x98", kFffd},
      {"cut by ascii", "\xE2\x82" "A\xF0\x9F" "B", kFffd + "A" + kFffd + "B"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rewrite(c.in), c.out) << c.what;
    EXPECT_TRUE(valid(c.out)) << c.what;
    // The shortcut has to agree with the rewriter: true exactly when rewriting would change
    // nothing. An embedded zero must give false, since it becomes C0 80.
    EXPECT_EQ(unchanged(c.in), c.in == c.out) << c.what;
  }
}

TEST(BridgeModifiedUtf8, EveryShortInputGivesValidTextWithinCapacity) {
  // All one- and two-byte inputs, and each of them before a three-byte lead.
  for (int a = 0; a < 256; ++a) {
    // b = -1 stands for no second byte, which covers the one-byte inputs in the same loop.
    for (int b = -1; b < 256; ++b) {
      std::string in(1, static_cast<char>(a));
      if (b >= 0) in += static_cast<char>(b);
      // The added E2 82 is a character cut off by the end, so a sequence left open by the first
      // bytes meets a new lead, and that lead is itself truncated.
      for (const std::string& s : {in, in + "\xE2\x82"}) {
        std::string out = rewrite(s);
        // The capacity counts the terminator and the returned length does not, hence the 1.
        ASSERT_LE(out.size() + 1, modifiedUtf8Capacity(s.size()));
        ASSERT_TRUE(valid(out)) << a << " " << b;
      }
    }
  }
}

}  // namespace
