// Reference resolution beside uriparser (strict RFC 3986 resolution). Every
// row where our result differs is listed with the result we give and why.
#include <gtest/gtest.h>
#include <uriparser/Uri.h>

#include <string>

#include "wapstack/url.h"

namespace {

// Resolves each reference against its base with both SVC_common_resolveURL and uriparser, and
// compares the two texts. uriparserResolve parses the base, then the reference, joins them and
// prints the outcome; a failure at one of these steps returns a bracketed marker instead, so a
// refusal by uriparser counts as a difference. kRows records where both agree and, where they do
// not, the exact text expected from us. A row listed as different must really differ, which keeps
// the list from going stale.
std::string uriparserResolve(const char* base, const char* reference) {
  UriUriA b, r, out;
  const char* error = nullptr;
  if (uriParseSingleUriA(&b, base, &error) != URI_SUCCESS) return "<unparsed base>";
  std::string text = "<unparsed reference>";
  if (uriParseSingleUriA(&r, reference, &error) == URI_SUCCESS) {
    if (uriAddBaseUriExA(&out, &r, &b, URI_RESOLVE_STRICTLY) == URI_SUCCESS) {
      int chars = 0;
      // The count leaves out the terminator. That is why one byte is added for the buffer and for
      // the limit passed to uriToStringA, and why the string is cut back to chars afterwards.
      uriToStringCharsRequiredA(&out, &chars);
      text.assign(static_cast<size_t>(chars) + 1, '\0');
      uriToStringA(text.data(), &out, chars + 1, nullptr);
      text.resize(static_cast<size_t>(chars));
      uriFreeUriMembersA(&out);
    } else {
      text = "<not resolved>";
    }
    // Reached only when the reference was parsed, whether or not joining worked; a URI that failed
    // to parse is not released here.
    uriFreeUriMembersA(&r);
  }
  uriFreeUriMembersA(&b);
  return text;
}

struct Row {
  const char* base;
  const char* reference;
  // Goes together with reason: a row sets both or leaves both null.
  const char* ours;    // null: the same as uriparser
  const char* reason;  // why we differ
};

constexpr const char* kRfc = "http://a/b/c/d;p?q";
// "g:h" is thus appended to "/b/c/" like a file name, where uriparser returns it as a URL of its
// own.
constexpr const char* kSchemeNeedsSlashes =
    "a scheme is recognised only when its colon is followed by \"//\", so the reference is a relative path";
constexpr const char* kRootPath = "a URL ending right after its authority gets the path \"/\"";
// The query "xsy" contains "s", so "#s" is lost there, while "g?y#s" keeps its fragment. The empty
// fragment of "#" is contained in any query.
constexpr const char* kFragmentInQuery = "composing leaves out a fragment whose text the query contains";

const Row kRows[] = {
    // Normal examples of RFC 3986 section 5.4.1.
    {kRfc, "g:h", "http://a/b/c/g:h", kSchemeNeedsSlashes},
    {kRfc, "g", nullptr, nullptr},
    {kRfc, "./g", nullptr, nullptr},
    {kRfc, "g/", nullptr, nullptr},
    {kRfc, "/g", nullptr, nullptr},
    {kRfc, "//g", "http://g/", kRootPath},
    {kRfc, "?y", nullptr, nullptr},
    {kRfc, "g?y", nullptr, nullptr},
    {kRfc, "#s", nullptr, nullptr},
    {kRfc, "g#s", nullptr, nullptr},
    {kRfc, "g?y#s", nullptr, nullptr},
    {kRfc, ";x", nullptr, nullptr},
    {kRfc, "g;x", nullptr, nullptr},
    {kRfc, "g;x?y#s", nullptr, nullptr},
    {kRfc, "", "http://a/",
     "an empty reference splits like a URL without path, so it stands for the root path"},
    {kRfc, ".", nullptr, nullptr},
    {kRfc, "./", nullptr, nullptr},
    {kRfc, "..", nullptr, nullptr},
    {kRfc, "../", nullptr, nullptr},
    {kRfc, "../g", nullptr, nullptr},
    {kRfc, "../..", nullptr, nullptr},
    {kRfc, "../../", nullptr, nullptr},
    {kRfc, "../../g", nullptr, nullptr},
    // Abnormal examples of RFC 3986 section 5.4.2.
    {kRfc, "../../../g", nullptr, nullptr},
    {kRfc, "../../../../g", nullptr, nullptr},
    {kRfc, "/./g", nullptr, nullptr},
    {kRfc, "/../g", nullptr, nullptr},
    {kRfc, "g.", nullptr, nullptr},
    {kRfc, ".g", nullptr, nullptr},
    {kRfc, "g..", nullptr, nullptr},
    {kRfc, "..g", nullptr, nullptr},
    {kRfc, "./../g", nullptr, nullptr},
    {kRfc, "./g/.", nullptr, nullptr},
    {kRfc, "g/./h", nullptr, nullptr},
    {kRfc, "g/../h", nullptr, nullptr},
    {kRfc, "g;x=1/./y", nullptr, nullptr},
    {kRfc, "g;x=1/../y", nullptr, nullptr},
    {kRfc, "g?y/./x", nullptr, nullptr},
    {kRfc, "g?y/../x", nullptr, nullptr},
    {kRfc, "g#s/./x", nullptr, nullptr},
    {kRfc, "g#s/../x", nullptr, nullptr},
    {kRfc, "http:g", "http://a/b/c/http:g", kSchemeNeedsSlashes},
    // Further cases.
    {kRfc, "#", "http://a/b/c/d;p?q", kFragmentInQuery},
    {"http://a/b?xsy", "#s", "http://a/b?xsy", kFragmentInQuery},
    {"http://a/b?q#f", "#g", nullptr, nullptr},
    {"http://a/b#f", "?y", nullptr, nullptr},
    {kRfc, "?", nullptr, nullptr},
    {"http://a", "g", nullptr, nullptr},
    {"http://a", "?y", "http://a/?y", kRootPath},
    {"http://a", "#s", "http://a/#s", kRootPath},
    {"http://a/b/c", "//x/y/../z", nullptr, nullptr},
    {"http://a/b/c", "HTTPS://X/./y", nullptr, nullptr},
    {"http://a/b/c", "ftp://x/a/../../b", nullptr, nullptr},
    {"http://a/b/c", "ftp://x", "ftp://x/", kRootPath},
    {"http://a/b/c", "mailto:u@h", "http://a/b/mailto:u@h", kSchemeNeedsSlashes},
    {"http://u:p@h:8/b/c", "d?e#f", nullptr, nullptr},
    {"http://a/b/c/", "g/h/../../../../i", nullptr, nullptr},
    {"http://a/b/c", "/x/..y/.z", nullptr, nullptr},
    {"http://a/b/c", "a b", "http://a/b/a%20b",
     "texts are escaped before splitting; uriparser refuses the space"},
};

TEST(CommonUrlUriparser, ReferenceResolutions) {
  for (const Row& row : kRows) {
    // The unsized form can need three bytes for each character of base and reference plus a
    // terminator, so 512 bytes cover 170 characters together. A longer row needs a larger buffer.
    char out[512];
    ASSERT_EQ(SVC_common_resolveURL(row.base, row.reference, out), 1) << row.base << " + " << row.reference;
    const std::string theirs = uriparserResolve(row.base, row.reference);
    if (!row.ours) {
      EXPECT_EQ(std::string(out), theirs) << row.base << " + \"" << row.reference << "\"";
    } else {
      EXPECT_EQ(std::string(out), row.ours) << row.base << " + \"" << row.reference << "\"";
      EXPECT_NE(std::string(out), theirs)
          << row.base << " + \"" << row.reference << "\" now agrees; drop the listed reason: " << row.reason;
    }
  }
}

}  // namespace
