// URL services on arbitrary text. The first byte picks the mode of escaping;
// the rest is split at its first zero byte into a base and a reference. Each
// unsized function writes into a heap block of exactly the room its header
// promises, so the sanitizers catch any write past it; the checked and
// allocating forms must agree with the unsized ones.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/url.h"
#include "wapstack/common_alloc.h"

namespace {

struct Block {
  char* p;
  explicit Block(size_t n) : p(static_cast<char*>(std::malloc(n))) {}
  ~Block() { std::free(p); }
};

void require(bool ok) {
  if (!ok) std::abort();
}

// Dot-segment removal done the slow way, one deletion at a time as the rule
// reads: the leftmost whole ".." segment goes with everything from after the
// solidus before it up to and including the solidus after it.
std::string dotsByDeletion(std::string s) {
  for (size_t i; (i = s.find("/./")) != std::string::npos;) s.erase(i, 2);
  if (s.size() > 1 && s.compare(s.size() - 2, 2, "/.") == 0) s.pop_back();
  for (;;) {
    size_t i = 0;
    for (; i + 2 < s.size(); ++i)
      if (s.compare(i, 3, "/..") == 0 && (i + 3 == s.size() || s[i + 3] == '/')) break;
    if (i + 2 >= s.size()) return s;
    if (i == 0) {
      if (s.size() == 3) return "/";
      s.erase(0, 3);
      continue;
    }
    const size_t slash = s.rfind('/', i - 1);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t end = i + 3 < s.size() ? i + 4 : s.size();
    s.erase(start, end - start);
  }
}

void checkOne(const std::string& a, const std::string& b, int32_t mode) {
  const size_t n = a.size();
  {
    Block out(3 * n + 1);
    require(SVC_common_escapeURL(a.c_str(), out.p, mode) == 1);
    Block back(3 * n + 1);
    require(SVC_common_unescapeURL(out.p, back.p) == 1);
    // Escaping in mode 0 leaves only %XX triplets, which unescape to the text
    // again (a text holding %XX itself keeps those three characters).
    if (mode == 0 && a.find('%') == std::string::npos) require(std::strcmp(back.p, a.c_str()) == 0);
  }
  {
    Block out(n + 1);
    require(SVC_common_unescapeURL(a.c_str(), out.p) == 1);
  }
  {
    UriComp record;
    const int32_t ok = SVC_common_parseUrlComponents(a.c_str(), &record, 0x1FF);
    require(ok == 1);
    Block out(3 * n + 16);
    uricomp_compose(&record, out.p);
    SVC_common_freeUriComp(&record);
  }
  {
    Block out(3 * n + 9);
    const int32_t r = SVC_common_getAbsoluteURL(a.c_str(), out.p);
    char* dup = wapstack::absoluteUrlDup(a.c_str());
    require((r == 1) == (dup != nullptr));
    if (dup) require(std::strcmp(dup, out.p) == 0);
    SVC_common_free(dup);
  }
  {
    Block out(3 * n + 2);
    SVC_common_getURLComponent(a.c_str(), 1 << (mode % 9), out.p);
  }
  {
    Block out(3 * (n + b.size()) + 10);
    SVC_common_recombineURL(a.c_str(), 1 << (mode % 10), b.c_str(), out.p);
  }
  {
    const size_t room = 3 * (n + b.size()) + 1;
    Block out(room);
    const int32_t r = SVC_common_resolveURL(a.c_str(), b.c_str(), out.p);
    char* dup = wapstack::resolveUrlDup(a.c_str(), b.c_str());
    require((r == 1) == (dup != nullptr));
    if (dup) {
      require(std::strcmp(dup, out.p) == 0);
      const size_t need = std::strlen(dup) + 1;
      Block tight(need);
      require(SVC_common_resolveURLChecked(a.c_str(), b.c_str(), tight.p, need) == 1);
      require(SVC_common_resolveURLChecked(a.c_str(), b.c_str(), tight.p, need - 1) == 0);
    }
    SVC_common_free(dup);
  }
  {
    std::string path = a;
    path.resize(wapstack::removeDotSegments(path.data(), path.size()));
    require(path == dotsByDeletion(a));
  }
  const int32_t check = SVC_common_checkAbsURL(a.c_str());
  require(check >= 0 && check <= 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  const int32_t mode = data[0] & 0x1F;
  const char* text = reinterpret_cast<const char*>(data + 1);
  const size_t length = size - 1;
  const void* zero = std::memchr(text, 0, length);
  const size_t split = zero ? static_cast<size_t>(static_cast<const char*>(zero) - text) : length;
  const std::string a(text, split);
  std::string b = zero ? std::string(text + split + 1, length - split - 1) : std::string();
  b = b.substr(0, b.find('\0'));
  const uint32_t before = SVC_common_memoryUsedMemSize();
  checkOne(a, b, mode);
  checkOne(b, a, mode);
  require(SVC_common_memoryUsedMemSize() == before);
  return 0;
}
