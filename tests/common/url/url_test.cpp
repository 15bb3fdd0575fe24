// URL escaping, splitting, composing, completion, resolution and checking.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/url.h"
#include "wapstack/common_alloc.h"

namespace {

// Feeds tables of URLs to the C string functions and compares result codes and texts, then calls
// the same functions again on tightly sized buffers. Each table row stands alone: the loops reset
// the destination or record where a refusal would leave old content to be compared. Results are 1
// for success and 0 for refusal except in the absolute URL check, which has three outcomes. The
// buffer tests use Guarded for the room promised to the unsized forms, and filled arrays for the
// checked forms. The last test takes the worst texts once more and requires the library's memory
// count to return to where it began.
constexpr const char* kNone = nullptr;

// Keeps an absent component, which is null, apart from an empty one in comparisons and messages.
// Building a std::string straight from null would be undefined.
std::string str(const char* s) { return s ? s : "(null)"; }

// A destination of exactly `size` bytes followed by a guard, so a write past
// the room a function promises is seen on every target (not only under ASan).
struct Guarded {
  // The guard belongs to the vector, so an overrun of up to 32 bytes stays inside owned memory and
  // shows up as a changed byte.
  static constexpr size_t kGuard = 32;
  std::vector<char> bytes;
  size_t size;
  // bytes is declared before size and is therefore initialised first, so its length must come from
  // n; size has no value yet at that point.
  explicit Guarded(size_t n) : bytes(n + kGuard, '\x5A'), size(n) {}
  char* data() { return bytes.data(); }
  // Scanning starts at size, so the terminator has to fit inside the room itself. A stray byte
  // that happens to equal the fill value 0x5A goes unnoticed.
  bool guardIntact() const {
    for (size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != '\x5A') return false;
    return true;
  }
};

// A percent sign followed by two hex digits counts as already escaped and passes through in each
// mode tried here. An incomplete one depends on the mode: "%4z" becomes "%254z" in mode 2 but
// stays as it is in mode 4. Mode 4 also keeps the delimiters of a whole URL, while mode 1 turns
// "a/b?c" into "a%2Fb%3Fc" so that it can serve as one piece.
TEST(CommonUrl, Escape) {
  struct Case {
    const char* source;
    int32_t mode;
    const char* expected;
  } cases[] = {
      {" ", 4, "%20"},
      {" ", 2, "+"},
      {" ", 1, "%20"},
      {" ", 6, "%20"},  // only mode 2 writes '+'
      {"a b", 0x12, "a%20b"},  // ... mode 2 exactly, not any mode whose class bits are 2
      {"%41", 0, "%41"},
      {"%41", 1, "%41"},
      {"%41", 2, "%41"},
      {"%41", 4, "%41"},
      {"%41", 8, "%41"},
      {"%4z", 2, "%254z"},
      {"%4z", 4, "%4z"},
      {"%4", 1, "%254"},
      {"%", 1, "%25"},
      {"a<b>c\x7f", 4, "a%3Cb%3Ec%7F"},
      {"\x01\xe9\xff", 4, "%01%E9%FF"},  // control bytes and high bytes, signed char or not
      {"a/b?c=d&e#f", 4, "a/b?c=d&e#f"},
      {"a/b?c", 1, "a%2Fb%3Fc"},
      {"Az09*-._", 8, "Az09*-._"},
      {"!~", 8, "%21%7E"},
      {"a b/", 0x14, "a%20b/"},  // bits above the low four are ignored
      {"", 4, ""},
  };
  for (const auto& c : cases) {
    // Escaping can triple the text, and the longest source here has 11 bytes, so 34 bytes with the
    // terminator would do.
    char out[64];
    ASSERT_EQ(SVC_common_escapeURL(c.source, out, c.mode), 1);
    EXPECT_STREQ(out, c.expected) << "source '" << c.source << "' mode " << c.mode;
  }
  char out[8];
  EXPECT_EQ(SVC_common_escapeURL(nullptr, out, 4), 0);
  EXPECT_EQ(SVC_common_escapeURL("a", nullptr, 4), 0);
}

// One hex digit after the percent sign is enough: "%4z" gives byte 0x04 and then z. With no hex
// digit the sign stays literal, so in "%%41" the first is copied and the second starts the escape
// for A.
TEST(CommonUrl, Unescape) {
  struct Case {
    const char* source;
    const char* expected;
  } cases[] = {
      {"%41", "A"},         {"%4z", "\x04z"}, {"%zz", "%zz"},  {"+", " "},
      {"%", "%"},           {"%4", "\x04"},   {"a%2fb", "a/b"}, {"%E9%e9", "\xe9\xe9"},
      {"%%41", "%A"},       {"a+b%2B", "a b+"},
  };
  for (const auto& c : cases) {
    char out[64];
    ASSERT_EQ(SVC_common_unescapeURL(c.source, out), 1);
    EXPECT_STREQ(out, c.expected) << "source '" << c.source << "'";
  }
  // Source and destination may be the same buffer because the text never grows: these 11
  // characters shrink to 8. In "%4+" the plus is no hex digit, so it ends the escape and then
  // becomes a space of its own.
  char inPlace[] = "a%20b%4+%zz";
  ASSERT_EQ(SVC_common_unescapeURL(inPlace, inPlace), 1);
  EXPECT_STREQ(inPlace, "a b\x04 %zz");
  char out[8];
  EXPECT_EQ(SVC_common_unescapeURL(nullptr, out), 0);
  EXPECT_EQ(SVC_common_unescapeURL("a", nullptr), 0);
}

// The index order is scheme, authority, user, password, host, port, path, query, fragment. The
// expected rows, componentsOf and the names array in the split test must all keep to it.
struct Components {
  const char* v[9];
};

// Copies the pointers, not the text, so the result may only be read until the record is freed.
Components componentsOf(const UriComp& r) {
  return {{r.scheme, r.authority, r.user, r.password, r.host, r.port, r.path, r.query, r.fragment}};
}

// A component whose delimiter is missing is null, while one whose delimiter is followed by nothing
// is empty: "/p?#" yields an empty query and an empty fragment. The mask picks what is stored. 115
// is 0x73, five bits, and five components come back; 509 is 0x1FF without bit 1, and only the
// authority goes missing.
TEST(CommonUrl, Split) {
  struct Case {
    const char* url;
    int32_t mask;
    Components expected;  // scheme authority user password host port path query fragment
  } cases[] = {
      {"http://u:p@h:80/p/q?x=1#f", 0x1FF, {{"http", "u:p@h:80", "u", "p", "h", "80", "/p/q", "x=1", "f"}}},
      {"http://u:p@h:80/p/q?x=1#f", 115, {{"http", "u:p@h:80", kNone, kNone, kNone, kNone, "/p/q", "x=1", "f"}}},
      {"http://u:p@h:80/p/q?x=1#f", 509, {{"http", kNone, "u", "p", "h", "80", "/p/q", "x=1", "f"}}},
      // No "//" after the colon: no scheme, everything before '?' is path.
      {"mailto:a@b?s", 0x1FF, {{kNone, kNone, kNone, kNone, kNone, kNone, "mailto:a@b", "s", kNone}}},
      {"host:80/p", 0x1FF, {{kNone, kNone, kNone, kNone, kNone, kNone, "host:80/p", kNone, kNone}}},
      {"://h", 0x1FF, {{kNone, kNone, kNone, kNone, kNone, kNone, "://h", kNone, kNone}}},
      // Ending right after the authority gives the root path, whatever the mask.
      {"http://h", 0x1FF, {{"http", "h", kNone, kNone, "h", kNone, "/", kNone, kNone}}},
      {"http://h", 0x001, {{"http", kNone, kNone, kNone, kNone, kNone, "/", kNone, kNone}}},
      {"http://h/a", 0x001, {{"http", kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone}}},
      {"http://h?q", 0x1FF, {{"http", "h", kNone, kNone, "h", kNone, kNone, "q", kNone}}},
      {"http://h#f?g", 0x1FF, {{"http", "h", kNone, kNone, "h", kNone, kNone, kNone, "f?g"}}},
      {"http://h/p?#", 0x1FF, {{"http", "h", kNone, kNone, "h", kNone, "/p", "", ""}}},
      // The last '@' ends the user information; its first ':' splits it.
      {"http://a@b:c:d@h:1:2/", 0x1FF, {{"http", "a@b:c:d@h:1:2", "a@b", "c:d", "h", "1:2", "/", kNone, kNone}}},
      {"http://u@h", 0x1FF, {{"http", "u@h", "u", kNone, "h", kNone, "/", kNone, kNone}}},
      {"http://:@:/", 0x1FF, {{"http", ":@:", "", "", "", "", "/", kNone, kNone}}},
      {"http:///x", 0x1FF, {{"http", "", kNone, kNone, "", kNone, "/x", kNone, kNone}}},
      {"//h/p", 0x1FF, {{kNone, kNone, kNone, kNone, kNone, kNone, "//h/p", kNone, kNone}}},
      {"?q#f", 0x1FF, {{kNone, kNone, kNone, kNone, kNone, kNone, kNone, "q", "f"}}},
      {"", 0x1FF, {{kNone, kNone, kNone, kNone, kNone, kNone, "/", kNone, kNone}}},
      // Components are taken after escaping in mode 4.
      {"http://h/a b?<x>", 0x1FF, {{"http", "h", kNone, kNone, "h", kNone, "/a%20b", "%3Cx%3E", kNone}}},
  };
  const char* names[9] = {"scheme", "authority", "user", "password", "host", "port", "path", "query", "fragment"};
  for (const auto& c : cases) {
    UriComp record;
    // With a nonzero fill, a member the split forgot to set would hold a wild pointer instead of
    // passing for an absent component.
    std::memset(&record, 0x5A, sizeof record);  // cleared by the split
    ASSERT_EQ(SVC_common_parseUrlComponents(c.url, &record, c.mask), 1);
    const Components got = componentsOf(record);
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(str(got.v[i]), str(c.expected.v[i])) << c.url << " mask " << c.mask << ": " << names[i];
    // Has to follow the comparisons, since got still points into the record. Freeing also resets
    // the members to null, as the next two checks show.
    SVC_common_freeUriComp(&record);
    EXPECT_EQ(record.scheme, nullptr);
    EXPECT_EQ(record.path, nullptr);
  }
  UriComp record{};
  EXPECT_EQ(SVC_common_parseUrlComponents(nullptr, &record, 0x1FF), 0);
  EXPECT_EQ(SVC_common_parseUrlComponents("http://h/", nullptr, 0x1FF), 0);
  // Freeing a null record must simply return; the test would crash here otherwise.
  SVC_common_freeUriComp(nullptr);
}

TEST(CommonUrl, Compose) {
  char u[] = "u", pw[] = "pw", h[] = "h", port[] = "8", p[] = "p q", s[] = "http", q[] = "abc", b[] = "b",
       f[] = "f\x80", empty[] = "";
  struct Case {
    UriComp record;
    int32_t result;
    const char* expected;
  } cases[] = {
      {{s, nullptr, u, nullptr, h, nullptr, p, nullptr, nullptr}, 1, "http://u@h/p%20q"},
      {{s, nullptr, u, pw, h, port, nullptr, nullptr, nullptr}, 1, "http://u:pw@h:8"},
      {{s, nullptr, nullptr, pw, h, nullptr, nullptr, nullptr, nullptr}, 1, "http://:pw@h"},
      {{nullptr, nullptr, nullptr, nullptr, h, nullptr, nullptr, nullptr, f}, 1, "//h#f%80"},
      // The authority wins over user, host and port.
      {{s, u, nullptr, nullptr, h, port, nullptr, nullptr, nullptr}, 1, "http://u"},
      // A query holding the fragment's text drops the fragment.
      {{s, nullptr, nullptr, nullptr, h, nullptr, nullptr, q, b}, 1, "http://h?abc"},
      {{s, nullptr, nullptr, nullptr, h, nullptr, empty, q, empty}, 1, "http://h/?abc"},
      {{s, nullptr, nullptr, nullptr, nullptr, nullptr, p, nullptr, nullptr}, 0, ""},
  };
  for (const auto& c : cases) {
    // Starts as an empty string so that a refused record can be compared with "" like the other
    // rows.
    char out[64] = "";
    EXPECT_EQ(uricomp_compose(&c.record, out), c.result);
    EXPECT_STREQ(out, c.expected);
  }
  char out[8];
  EXPECT_EQ(uricomp_compose(nullptr, out), 0);
}

// Replacing one component means splitting the URL, swapping the value and composing again. A whole
// authority wins when composing, so the host, port and password rows prove that the old "u:p@h"
// does not hide the new value. A null value removes the component together with its delimiter.
TEST(CommonUrl, RecombineComponentAndComplete) {
  const char* url = "http://u:p@h/a?q#f";
  struct Case {
    int32_t component;
    const char* value;
    int32_t result;
    const char* expected;
  } recombine[] = {
      {URICOMP_QUERY, "z", 1, "http://u:p@h/a?z#f"},
      {URICOMP_HOST, "x", 1, "http://u:p@x/a?q#f"},
      {URICOMP_PORT, "8080", 1, "http://u:p@h:8080/a?q#f"},
      {URICOMP_PASSWORD, nullptr, 1, "http://u@h/a?q#f"},
      {URICOMP_AUTHORITY, "y:1", 1, "http://y:1/a?q#f"},
      {URICOMP_PATH, "b c", 1, "http://u:p@h/b%20c?q#f"},
      {URICOMP_FRAGMENT, nullptr, 1, "http://u:p@h/a?q"},
      {URICOMP_SCHEME, "https", 1, "https://u:p@h/a?q#f"},
      // Without authority nothing can be composed.
      {URICOMP_AUTHORITY, nullptr, 0, ""},
      // Not a single component bit: 0, with the URL recomposed unchanged.
      {0x003, "x", 0, "http://u:p@h/a?q#f"},
      {0x200, "x", 0, "http://u:p@h/a?q#f"},
  };
  for (const auto& c : recombine) {
    char out[128] = "";
    EXPECT_EQ(SVC_common_recombineURL(url, c.component, c.value, out), c.result) << c.component;
    EXPECT_STREQ(out, c.expected) << c.component;
  }
  // Also serves further down as the valid destination when a null URL is passed for completion.
  char out[128] = "";
  EXPECT_EQ(SVC_common_recombineURL(nullptr, URICOMP_HOST, "x", out), 0);
  EXPECT_EQ(SVC_common_recombineURL("/a/b", URICOMP_QUERY, "x", out), 0);  // no host to compose

  struct Get {
    const char* url;
    int32_t component;
    int32_t result;
    const char* expected;
  } gets[] = {
      {"http://h", URICOMP_PATH, 1, "/"},
      {"http://h:8/x y", URICOMP_PATH, 1, "/x%20y"},
      {"http://h:8/x", URICOMP_PORT, 1, "8"},
      {"http://u@h:8/x", URICOMP_AUTHORITY, 1, "u@h:8"},
      {"http://h/x", URICOMP_QUERY, 0, ""},
      {"http://h?q", URICOMP_PATH, 0, ""},
      {"http://h/x", 0x011, 0, ""},
      {nullptr, URICOMP_PATH, 0, ""},
  };
  for (const auto& g : gets) {
    char buffer[64] = "";
    EXPECT_EQ(SVC_common_getURLComponent(g.url, g.component, buffer), g.result) << str(g.url);
    EXPECT_STREQ(buffer, g.expected) << str(g.url);
  }

  struct Complete {
    const char* url;
    const char* expected;
  } completes[] = {
      {"www.x.com", "http://www.x.com/"},
      {"x.com/a b?q", "http://x.com/a%20b?q"},
      {"HTTPS://x/a", "HTTPS://x/a"},
      {"hTTp://x", "hTTp://x/"},
      {"", "http:///"},
      // Only http and https count as present; anything else gets the prefix.
      {"ftp://x/", "http://ftp://x/"},
  };
  for (const auto& c : completes) {
    char buffer[64] = "";
    EXPECT_EQ(SVC_common_getAbsoluteURL(c.url, buffer), 1) << c.url;
    EXPECT_STREQ(buffer, c.expected) << c.url;
  }
  EXPECT_EQ(SVC_common_getAbsoluteURL(nullptr, out), 0);
  EXPECT_EQ(SVC_common_getAbsoluteURL("x", nullptr), 0);
}

// A relative path replaces everything after the last slash of the base path, and dot segments are
// removed afterwards: "/b/c" with "../d" joins to "/b/../d" and reduces to "/d". A ".." at the
// root has nothing left to remove and is dropped.
TEST(CommonUrl, Resolve) {
  struct Case {
    const char* base;
    const char* reference;
    const char* expected;  // null: result 0
  } cases[] = {
      {"http://a/b/c", "../d", "http://a/d"},
      {"http://a/b/c?q#f", "#x", "http://a/b/c?q#x"},
      {"http://a/b/c#f", "?q", "http://a/b/c?q"},
      {"http://a/b/c", "https://x/y", "https://x/y"},
      {"http://a/b/c", "//x", "http://x/"},
      {"http://a", "g", "http://a/g"},
      {"http://a/b/c", "g?x/../y#z/./w", "http://a/b/g?x/../y#z/./w"},  // dots outside the path stay
      // ".." closing the path, and ".." reaching above the root.
      {"http://a/b/c", "x/..", "http://a/b/"},
      {"http://a/b/c", "/..", "http://a/"},
      {"http://a/b/c", "/../..", "http://a/"},
      {"http://a/b/c", "http://x/..", "http://x/"},
      {"http://a/b/c", "./././g/.", "http://a/b/g/"},
      {"http://a/b/c", "/x/..y/z/.a", "http://a/x/..y/z/.a"},  // only whole segments are dot segments
      {"http://a/b/c", "a b", "http://a/b/a%20b"},
      {"http://u:p@h:8/b/c", "d", "http://u:p@h:8/b/d"},
      // A base without "scheme://" gives the reference unchanged.
      {"/b/c", "d e", "d e"},
      {"mailto:x", "../d", "../d"},
      // One side missing: the other is copied.
      {nullptr, "a b", "a b"},
      {"a b", nullptr, "a b"},
      {nullptr, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    char out[256] = "";
    const int32_t result = SVC_common_resolveURL(c.base, c.reference, out);
    EXPECT_EQ(result, c.expected ? 1 : 0) << str(c.base) << " + " << str(c.reference);
    if (c.expected) {
      EXPECT_STREQ(out, c.expected) << str(c.base) << " + " << str(c.reference);
    }
    // The allocating form must give the same text for each row, and null where the other returns
    // 0. The caller owns the copy and hands it to SVC_common_free, which gets null for the last
    // row.
    char* dup = wapstack::resolveUrlDup(c.base, c.reference);
    EXPECT_EQ(str(dup), str(c.expected));
    SVC_common_free(dup);
  }
  EXPECT_EQ(SVC_common_resolveURL("http://a/", "b", nullptr), 0);
}

TEST(CommonUrl, CheckAbsolute) {
  struct Case {
    const char* url;
    int32_t expected;
  } cases[] = {
      {"ht.tp://x", 2},
      {"x-y+1://h", 1},
      {"http://h%41/", 2},
      {"http://h/a%20b", 2},
      {"abc", 0},
      {"", 2},
      {nullptr, 2},
      {"http:/x", 2},
      {"http:", 2},
      {"http://u:p@h:80/a;b=c/d_~*'()$,?q r#<f>", 1},  // query and fragment are not examined
      {"http://h/p q", 2},
      {"http://h?x", 1},
      {"http://h?a/b", 2},  // the host runs to the first solidus anywhere after it
      {"http://h#x", 1},
      {"http://h[1]/", 2},
      {"http:///", 1},
      {"://h", 1},  // the scheme's characters are checked, not its length
  };
  for (const auto& c : cases) EXPECT_EQ(SVC_common_checkAbsURL(c.url), c.expected) << str(c.url);
}

// Texts whose escaping grows most, long ones included so the work buffers
// come from the heap.
std::vector<std::string> hostileTexts() {
  // The short texts are bare delimiters and empty parts, where an added prefix or slash weighs
  // most against a tiny promised room.
  std::vector<std::string> texts = {"", " ", "a", "%", "/", "?", "#", "//", ":", "@", "\x80 <>",
                                    "http://", "http:// ? # ", "//  ", "?  #  "};
  // Each space grows to three bytes, so this one needs 1200 bytes plus the terminator.
  texts.push_back(std::string(400, ' '));
  texts.push_back("http://" + std::string(300, '<') + "/" + std::string(300, '\xff'));
  // The 600 dots form one ordinary segment, not a dot segment, and the ".." after it takes the
  // whole segment away again.
  texts.push_back("http://h/" + std::string(600, '.') + "/../" + std::string(200, 'x'));
  return texts;
}

// The unsized forms stay within the room their header promises.
TEST(CommonUrl, DocumentedRoomIsEnough) {
  const auto texts = hostileTexts();
  for (const auto& a : texts) {
    const size_t n = a.size();
    {
      // Three bytes for each source byte, plus the terminator.
      Guarded g(3 * n + 1);
      EXPECT_EQ(SVC_common_escapeURL(a.c_str(), g.data(), 0), 1);
      EXPECT_TRUE(g.guardIntact());
    }
    {
      Guarded g(n + 1);
      EXPECT_EQ(SVC_common_unescapeURL(a.c_str(), g.data()), 1);
      EXPECT_TRUE(g.guardIntact());
    }
    {
      Guarded g(3 * n + 9);
      SVC_common_getAbsoluteURL(a.c_str(), g.data());
      EXPECT_TRUE(g.guardIntact()) << "complete '" << a << "'";
    }
    {
      // An empty text still yields the path "/", which with its terminator fills the 2 extra
      // bytes. The result is not checked because some of the texts have no path.
      Guarded g(3 * n + 2);
      SVC_common_getURLComponent(a.c_str(), URICOMP_PATH, g.data());
      EXPECT_TRUE(g.guardIntact());
    }
    // Each text meets each text, itself included: 18 by 18 gives 324 pairs. Many have no host to
    // compose, so only the guard is judged here and not the result.
    for (const auto& b : texts) {
      Guarded g(3 * (n + b.size()) + 1);
      SVC_common_resolveURL(a.c_str(), b.c_str(), g.data());
      EXPECT_TRUE(g.guardIntact()) << "resolve '" << a << "' + '" << b << "'";
      Guarded r(3 * (n + b.size()) + 10);
      SVC_common_recombineURL(a.c_str(), URICOMP_PATH, b.c_str(), r.data());
      EXPECT_TRUE(r.guardIntact()) << "recombine '" << a << "' + '" << b << "'";
    }
  }
}

// A checked form either gives what the unsized form gives, or (room too
// small by even one byte) 0 with the destination untouched.
TEST(CommonUrl, CheckedFormsRefuseShortRoom) {
  const char* base = "http://a/b c/d";
  const char* ref = "../e f?g";
  char expected[128];
  ASSERT_EQ(SVC_common_resolveURL(base, ref, expected), 1);
  const size_t need = std::strlen(expected) + 1;
  for (size_t size = 0; size <= need; ++size) {
    // One byte more than the size passed on, so that a write just past the stated room is caught
    // too, and size 0 still comes with a real pointer.
    std::vector<char> out(size + 1, '\x5A');
    const int32_t result = SVC_common_resolveURLChecked(base, ref, out.data(), size);
    if (size < need) {
      EXPECT_EQ(result, 0) << size;
      // Both strings are built with an explicit length because the untouched bytes hold no
      // terminator.
      EXPECT_EQ(std::string(out.data(), size + 1), std::string(size + 1, '\x5A')) << size;
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(out.data(), expected);
    }
  }
  struct Form {
    const char* name;
    // A plain function pointer is enough since the lambdas capture nothing; each fixes its own
    // input and leaves only buffer and size open.
    int32_t (*run)(char* out, size_t size);
    size_t need;  // bytes with terminator
  } forms[] = {
      {"escape", [](char* o, size_t s) { return SVC_common_escapeURLChecked("a b", o, s, 4); }, 6},
      {"unescape", [](char* o, size_t s) { return SVC_common_unescapeURLChecked("%41%42", o, s); }, 3},
      {"complete", [](char* o, size_t s) { return SVC_common_getAbsoluteURLChecked("a", o, s); }, 10},
      {"component", [](char* o, size_t s) { return SVC_common_getURLComponentChecked("http://h", URICOMP_PATH, o, s); }, 2},
      {"recombine", [](char* o, size_t s) { return SVC_common_recombineURLChecked("http://h/", URICOMP_QUERY, "q", o, s); }, 12},
      {"compose", [](char* o, size_t s) {
         char h[] = "h";
         UriComp r{};
         r.host = h;
         return uricomp_composeChecked(&r, o, s);
       }, 4},
  };
  for (const auto& f : forms) {
    char out[32];
    std::memset(out, 'Z', sizeof out);
    // The short call comes first, while the fill is still in place; after a success the first byte
    // would prove nothing.
    EXPECT_EQ(f.run(out, f.need - 1), 0) << f.name;
    EXPECT_EQ(out[0], 'Z') << f.name;
    EXPECT_EQ(f.run(out, f.need), 1) << f.name;
    EXPECT_EQ(std::strlen(out) + 1, f.need) << f.name;
  }
}

TEST(CommonUrl, NoAccountedMemoryLeft) {
  // Compared as a difference rather than with zero, so memory already counted before this test
  // does not matter.
  const uint32_t before = SVC_common_memoryUsedMemSize();
  for (const auto& a : hostileTexts()) {
    UriComp record{};
    // The result is ignored on purpose: whatever the split makes of the text, freeing the record
    // must give everything back.
    SVC_common_parseUrlComponents(a.c_str(), &record, 0x1FF);
    SVC_common_freeUriComp(&record);
    char* resolved = wapstack::resolveUrlDup(a.c_str(), a.c_str());
    SVC_common_free(resolved);
    char* complete = wapstack::absoluteUrlDup(a.c_str());
    SVC_common_free(complete);
  }
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
}

}  // namespace
