// Reply header blocks to "Name: value" lines.
#include "header_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wapstack/waptime.h"

namespace wap {

const char* headerName(uint8_t code) {
  const char* name = SVC_wsp_decodeHeader(code & 0x7F);
  return name ? name : "?";
}

namespace {

std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

const char* cacheDirective(uint8_t d) {
  static const char* const kNames[12] = {"no-cache",     "no-store",       "max-age",     "max-stale",
                                         "min-fresh",    "only-if-cached", "public",      "private",
                                         "no-transform", "must-revalidate", "proxy-revalidate", "s-maxage"};
  return d >= 0x80 && d <= 0x8B ? kNames[d - 0x80] : "?";
}

// One field record as "Name: value; Param=value". field points at the
// field's bytes in the input (for the length of a raw digest).
std::string fieldLine(const uint8_t* field, const WspHeaderField* f) {
  uint8_t code = field[0];
  size_t nameSize = static_cast<size_t>(f->value - f->name);
  std::string line = headerName(code);
  line += ": ";
  const char* value = reinterpret_cast<const char*>(f->value);
  uint8_t c = code & 0x7F;
  bool cache = c == 0x08 || c == 0x3D || c == 0x47;
  if (c == 0x0F) {  // Content-MD5: the raw digest, as long as its value length says
    const uint8_t* p = field + 1;
    uint32_t length = 0;
    SVC_wsp_decodeValueLength(&p, &length);
    line += hex(f->value, length);
  } else if (c == 0x37 || c == 0x44) {  // Profile-Warning: the warn code, one raw byte
    char b[8];
    std::snprintf(b, sizeof b, "%x", f->value[0]);
    line += b;
  } else if (cache && nameSize > 1) {
    line.append(reinterpret_cast<const char*>(f->name)).append("=").append(value);  // an extension
  } else if (cache && f->name[0] != code) {
    line.append(cacheDirective(f->name[0])).append("=").append(value);
  } else {
    line += value;
  }
  for (const WspParameter* p = f->params; p; p = p->next)
    line.append("; ").append(p->name).append("=").append(p->value);
  return line;
}

// The bytes of the field at p (its name, then its value: a length byte up
// to 30, 31 and a uintvar length, text up to its NUL, or one short-integer
// byte), and its name; 0 when it runs past the end or its text name holds
// bytes no name does.
size_t fieldExtent(const uint8_t* p, size_t n, std::string& name) {
  size_t at = 1;
  if (p[0] & 0x80) {
    name = headerName(p[0]);
  } else {
    const void* nul = std::memchr(p, 0, n);
    if (!nul) return 0;
    name.assign(reinterpret_cast<const char*>(p), static_cast<const uint8_t*>(nul) - p);
    if (!isCleanText(name) || name.find_first_of(" :") != std::string::npos) return 0;
    at = name.size() + 1;
  }
  if (at >= n) return 0;
  const uint8_t v = p[at];
  if (v >= 0x80) return at + 1;
  if (v >= 0x20) {
    const void* nul = std::memchr(p + at, 0, n - at);
    return nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - p) + 1 : 0;
  }
  uint32_t length = v;
  const uint8_t* cursor = p + at + 1;
  if (v == 0x1F) {
    const auto limit = static_cast<int32_t>(n - at - 1 > 5 ? 5 : n - at - 1);
    if (limit <= 0 || wsp_expandUintVar(&cursor, &limit, &length) <= 0) return 0;
  }
  const size_t used = static_cast<size_t>(cursor - p);
  return length <= n - used ? used + length : 0;
}

std::string httpDate(uint32_t seconds) { return waptime_getGMTTimeStr(&seconds); }

}  // namespace

bool headerFieldLines(const uint8_t* data, size_t len, std::vector<std::string>& lines, size_t& badOffset) {
  for (size_t at = 0; at < len;) {
    std::string name, line;
    const size_t extent = fieldExtent(data + at, len - at, name);
    WspHeaderField* f = nullptr;
    if (extent && SVC_wsp_decodeHttpHeader(data + at, static_cast<int32_t>(len - at), &f) == 1) {
      line = fieldLine(data + at, f);
      SVC_wsp_freeHeader(f);
    } else if (extent) {
      const size_t valueAt = (data[at] & 0x80) ? 1 : name.size() + 1;
      const uint8_t* value = data + at + valueAt;
      const size_t valueLength = extent - valueAt;
      if (value[0] >= 0x20 && value[0] < 0x80)
        line = name + ": " + std::string(reinterpret_cast<const char*>(value), valueLength - 1);
      else
        line = name + ": (not decoded: " + hex(value, valueLength) + ")";
    }
    if (!extent || !isCleanText(line)) {
      badOffset = at;
      return false;
    }
    lines.push_back(line);
    at += extent;
  }
  return true;
}

std::vector<std::string> headerBlockLines(const uint8_t* data, int32_t length) {
  WapResponse r{};
  int32_t challenge = 0;
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(data, length, &r, &challenge);
  std::vector<std::string> lines;
  auto text = [&](const char* name, const char* value) {
    if (value) lines.push_back(std::string(name) + ": " + value);
  };
  if (r.contentType) {
    lines.push_back(std::string("Content-Type: ") + r.contentType + (r.charset ? "; Charset=" : "") +
                    (r.charset ? r.charset : ""));
  } else {
    text("Accept-Charset", r.charset);
  }
  text("Content-Encoding", r.contentEncoding);
  text("Content-Language", r.contentLanguage);
  text("Content-Location", r.location);
  text("Etag", r.etag);
  text("Last-Modified", r.lastModified);
  if (r.contentLength) lines.push_back("Content-Length: " + std::to_string(r.contentLength));
  if (r.expires) lines.push_back("Expires: " + httpDate(r.expires));
  std::string cache;
  auto directive = [&cache](const std::string& d) { cache.append(cache.empty() ? "" : ", ").append(d); };
  if (r.noCache) directive("no-cache");
  if (r.mustRevalidate) directive("must-revalidate");
  if (r.maxAge) directive("max-age=" + std::to_string(r.maxAge));
  if (!cache.empty()) text("Cache-Control", cache.c_str());
  if (r.status) lines.push_back("Profile-Warning: " + std::to_string(r.status));
  for (const WspHeaderItem* i = list; i; i = i->next) {
    const char* value = reinterpret_cast<const char*>(i->value);
    if (i->name[0] == 0xAD)
      lines.push_back(std::string("WWW-Authenticate: Basic realm=\"") + value + "\"");
    else
      lines.push_back(std::string(headerName(i->name[0])) + ": " + value);
  }
  fnWSP_DestroyHeader(list);
  freeResponseStrings(r);
  return lines;
}

void freeResponseStrings(WapResponse& r) {
  for (char* s : {r.contentType, r.contentEncoding, r.charset, r.location, r.etag, r.contentLanguage, r.lastModified})
    std::free(s);
  r = WapResponse{};
}

bool isCleanText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (c < 0x80) {
      if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
      ++i;
      continue;
    }
    size_t n = 0;  // the sequence length a lead byte announces
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace wap
