// Header blocks to "Name: value" lines.
#include "header_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wapstack/waptime.h"

namespace wap {

// Turns binary header fields into printable "Name: value" lines along two paths. headerFieldLines
// walks a run of fields itself: fieldExtent measures each one, the library decodes it and
// fieldLine formats the record, with the raw value as a fallback and isCleanText as the test for
// each line. headerBlockLines has the library decode a whole block into a response record and a
// list, then prints both. Names come from the library's table, with "?" for a code it does not
// know.
const char* headerName(uint8_t code) {
  const char* name = SVC_wsp_decodeHeader(code & 0x7F);
  return name ? name : "?";
}

// Writes two lower-case digits a byte with no separator, so the bytes 0x0A 0xFF give "0aff".
std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

namespace {

std::string httpDate(uint32_t seconds) { return waptime_getGMTTimeStr(&seconds); }

// The field's name: the page's, the textual one, or its code octet.
std::string nameOf(const wapstack::wsp::Field& f) {
  if (f.textual) return std::string(f.name.chars(), f.name.n);
  if (f.def) return f.def->name;
  char b[32];
  if (f.page)
    std::snprintf(b, sizeof b, "(0x%02x)", 0x80 | f.code);
  else
    std::snprintf(b, sizeof b, "(page %u, 0x%02x)", f.pageNumber, 0x80 | f.code);
  return b;
}

}  // namespace

std::string fieldLine(const wapstack::wsp::Field& f, bool& decoded) {
  std::string line = nameOf(f) + ": ";
  // Most values fit the buffer; a longer one is formatted again once its size is known.
  std::string value(256, '\0');
  wapstack::wsp::TextOut out{value.data(), value.size(), 0};
  decoded = wapstack::wsp::formatValue(f, out);
  if (decoded) {
    if (!out.fits()) {
      value.resize(out.n);
      out = {value.data(), value.size(), 0};
      wapstack::wsp::formatValue(f, out);
    }
    value.resize(out.n);
    decoded = isCleanText(value);
    if (decoded) return line + value;
  }
  return line + "(not decoded: " + hex(f.value.p, f.value.n) + ")";
}

FieldLines fieldLines(const uint8_t* data, size_t length, const wapstack::wsp::CodePage& page, bool strict) {
  FieldLines out;
  wapstack::wsp::Walker walker(data, static_cast<uint32_t>(length), page);
  wapstack::wsp::Field f;
  for (;;) {
    const wapstack::wsp::Walk w = walker.next(f);
    if (w == wapstack::wsp::Walk::End) break;
    if (w == wapstack::wsp::Walk::Malformed) {
      out.complete = false;
      out.stop = walker.offset();
      return out;
    }
    bool decoded = false;
    std::string line = fieldLine(f, decoded);
    if (decoded) {
      out.lines.push_back(line);
    } else if (strict) {
      if (!isCleanText(line)) {
        out.complete = false;
        out.stop = f.offset;
        return out;
      }
      out.lines.push_back(line);
    } else if (out.left++ == 0) {
      out.firstLeft = f.offset;
    }
  }
  if (walker.offset() < length) {
    out.body = true;
    out.bodyOffset = walker.offset();
  }
  return out;
}

bool isMmsBlock(const uint8_t* data, size_t length) { return length >= 2 && data[0] == 0x8C; }

bool headerFieldLines(const uint8_t* data, size_t len, std::vector<std::string>& lines, size_t& badOffset) {
  FieldLines f = fieldLines(data, len, wapstack::wsp::kWspPage, true);
  lines = std::move(f.lines);
  badOffset = f.stop;
  return f.complete;
}

std::vector<std::string> headerBlockLines(const uint8_t* data, int32_t length) {
  // The record starts zeroed, so whatever the decoder does not fill in reads as absent below.
  WapResponse r{};
  int32_t challenge = 0;
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(data, length, &r, &challenge);
  std::vector<std::string> lines;
  auto text = [&](const char* name, const char* value) {
    if (value) lines.push_back(std::string(name) + ": " + value);
  };
  // A charset is shown as a parameter of the content type when there is one, and as Accept-Charset
  // when it stands alone.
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
  // Joins the directives with commas, so noCache and a maxAge of 60 give "no-cache, max-age=60" on
  // one line.
  auto directive = [&cache](const std::string& d) { cache.append(cache.empty() ? "" : ", ").append(d); };
  if (r.noCache) directive("no-cache");
  if (r.mustRevalidate) directive("must-revalidate");
  if (r.maxAge) directive("max-age=" + std::to_string(r.maxAge));
  if (!cache.empty()) text("Cache-Control", cache.c_str());
  if (r.status) lines.push_back("Profile-Warning: " + std::to_string(r.status));
  for (const WspHeaderItem* i = list; i; i = i->next) {
    const char* value = reinterpret_cast<const char*>(i->value);
    // The list value is treated as the bare realm, so the scheme and the quotes are added around
    // it.
    if (i->name[0] == 0xAD)
      lines.push_back(std::string("WWW-Authenticate: Basic realm=\"") + value + "\"");
    else
      lines.push_back(std::string(headerName(i->name[0])) + ": " + value);
  }
  // The lines hold their own copies by now, so the list and the record's strings can go.
  fnWSP_DestroyHeader(list);
  freeResponseStrings(r);
  return lines;
}

void freeResponseStrings(WapResponse& r) {
  for (char* s : {r.contentType, r.contentEncoding, r.charset, r.location, r.etag, r.contentLanguage, r.lastModified})
    std::free(s);
  // Clearing the record leaves null pointers behind, so a second call frees nothing twice.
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
    // Other lead bytes leave n at 0 and are refused: 0x80 to 0xBF are continuation bytes, 0xC0 and
    // 0xC1 could only start overlong forms, and 0xF5 upwards lies past the last code point.
    if (c >= 0xC2 && c <= 0xDF) n = 2;
    else if (c >= 0xE0 && c <= 0xEF) n = 3;
    else if (c >= 0xF0 && c <= 0xF4) n = 4;
    if (n == 0 || i + n > text.size()) return false;
    // Each following byte must have the form 10xxxxxx; the size check above keeps this loop inside
    // the text. E2 82 AC passes as one three-byte sequence.
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

}  // namespace wap
