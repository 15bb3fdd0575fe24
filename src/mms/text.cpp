// Texts to UTF-8 by their MMS charset.
#include "mms/text.h"

#include <strings.h>

#include <cstring>

#include "common/utf8_scan.h"
#include "i18n/unicode.h"
#include "wapstack/i18n.h"
#include "wapstack/mms.h"

namespace wapstack::mms {

namespace {

// The IANA names of the MIBenums MMS senders use, as the charset registry
// lists them; the library's name table then gives each one's converter.
// UTF-8 and the UTF-16 forms are read here and are not in the list.
struct MibName {
  int32_t mib;
  const char* name;
};
constexpr MibName kMibNames[] = {
    {3, "US-ASCII"},      {4, "ISO-8859-1"},     {5, "ISO-8859-2"},     {6, "ISO-8859-3"},
    {7, "ISO-8859-4"},    {8, "ISO-8859-5"},     {9, "ISO-8859-6"},     {10, "ISO-8859-7"},
    {11, "ISO-8859-8"},   {12, "ISO-8859-9"},    {13, "ISO-8859-10"},   {109, "ISO-8859-13"},
    {110, "ISO-8859-14"}, {111, "ISO-8859-15"},  {112, "ISO-8859-16"},  {113, "GBK"},
    {2025, "GB2312"},     {2026, "Big5"},        {2101, "Big5-HKSCS"},  {2250, "windows-1250"},
    {2251, "windows-1251"}, {2252, "windows-1252"}, {2253, "windows-1253"}, {2254, "windows-1254"},
    {2255, "windows-1255"}, {2256, "windows-1256"}, {2257, "windows-1257"}, {2259, "TIS-620"},
};

enum class Form { Utf8, Utf16Be, Utf16Le, Utf16, Converter, Unknown };

struct Reading {
  Form form;
  int32_t id = 0;  // CharsetId of Form::Converter
};

bool isDbcs(int32_t id) { return id == 936 || id == 20936 || id == 950; }

Reading byId(int32_t id) {
  if (id == 65001) return {Form::Utf8};
  if (id == 1200) return {Form::Utf16Le};
  if (id == 1201) return {Form::Utf16Be};
  if (id == 28591 || isDbcs(id) || i18n::isIso8859x(id)) return {Form::Converter, id};
  return {Form::Unknown};
}

Reading readingOf(Charset c) {
  if (c.name) {
    static const struct {
      const char* name;
      Form form;
    } kUnicode[] = {{"utf-8", Form::Utf8},   {"utf8", Form::Utf8},           {"utf-16", Form::Utf16},
                    {"ucs-2", Form::Utf16},  {"iso-10646-ucs-2", Form::Utf16}, {"utf-16be", Form::Utf16Be},
                    {"utf-16le", Form::Utf16Le}};
    for (const auto& u : kUnicode)
      if (strcasecmp(u.name, c.name) == 0) return {u.form};
    return byId(SVC_common_getCharsetFromName(c.name));
  }
  switch (c.mib) {
    case -1:
    case 106: return {Form::Utf8};
    case 1013: return {Form::Utf16Be};
    case 1014: return {Form::Utf16Le};
    case 1000:
    case 1015: return {Form::Utf16};
    default: break;
  }
  for (const MibName& m : kMibNames)
    if (m.mib == c.mib) return byId(SVC_common_getCharsetFromName(m.name));
  return {Form::Unknown};
}

// UTF-8 output that counts what it is asked to write and writes what fits.
struct Sink {
  uint8_t* out;
  uint32_t room;
  uint32_t n = 0;
  uint32_t& status;

  void bytes(const uint8_t* p, uint32_t k) {
    if (out && n <= room && k <= room - n) std::memcpy(out + n, p, k);
    n += k;
  }
  void replacement() {
    status |= MMS_TEXT_REPLACED;
    codePoint(0xFFFD);
  }
  void codePoint(uint32_t c) {
    if (c == 0) return replacement();
    uint8_t b[4];
    uint32_t k;
    if (c < 0x80) {
      b[0] = static_cast<uint8_t>(c);
      k = 1;
    } else if (c < 0x800) {
      b[0] = static_cast<uint8_t>(0xC0 | (c >> 6));
      b[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      k = 2;
    } else if (c < 0x10000) {
      b[0] = static_cast<uint8_t>(0xE0 | (c >> 12));
      b[1] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      k = 3;
    } else {
      b[0] = static_cast<uint8_t>(0xF0 | (c >> 18));
      b[1] = static_cast<uint8_t>(0x80 | ((c >> 12) & 0x3F));
      b[2] = static_cast<uint8_t>(0x80 | ((c >> 6) & 0x3F));
      b[3] = static_cast<uint8_t>(0x80 | (c & 0x3F));
      k = 4;
    }
    bytes(b, k);
  }
};

// UTF-8 passes through as its bytes; only ill-formed sequences and U+0000
// are replaced.
void fromUtf8(const uint8_t* p, uint32_t n, Sink& s) {
  if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
    p += 3;
    n -= 3;
    s.status |= MMS_TEXT_BOM;
  }
  uint32_t i = 0;
  while (i < n) {
    uint32_t j = i;
    while (j < n && p[j] != 0 && p[j] < 0x80) ++j;
    if (j > i) {
      s.bytes(p + i, j - i);
      i = j;
      continue;
    }
    uint32_t cp = 0;
    size_t bad = 0;
    const size_t k = utf8Scan(p + i, n - i, &cp, &bad);
    if (k == 0) {
      s.replacement();
      i += static_cast<uint32_t>(bad);
    } else {
      if (cp == 0)
        s.replacement();
      else
        s.bytes(p + i, static_cast<uint32_t>(k));
      i += static_cast<uint32_t>(k);
    }
  }
}

// UTF-16: the byte order from the form or the BOM, units through the
// library's UTF-16 decoders, surrogate pairs joined into one character.
void fromUtf16(const uint8_t* p, uint32_t n, Form form, Sink& s) {
  bool big = form != Form::Utf16Le;
  if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
    if (form == Form::Utf16) big = p[0] == 0xFE;
    if ((p[0] == 0xFE) == big) {
      p += 2;
      n -= 2;
      s.status |= MMS_TEXT_BOM;
    }
  }
  // The text may end in one or two NULs of its own.
  if (n % 2 == 1 && p[n - 1] == 0) --n;
  while (n >= 2 && p[n - 1] == 0 && p[n - 2] == 0) n -= 2;
  uint16_t units[256];
  uint32_t high = 0;
  for (uint32_t pos = 0; pos + 1 < n;) {
    int32_t used = 0;
    const uint32_t chunk = (n - pos) & ~1u;
    const int32_t len = static_cast<int32_t>(chunk < 512 ? chunk : 512);
    const int32_t k = big ? i18n_utf16beToWcs(p + pos, len, units, 256, &used)
                          : i18n_utf16leToWcs(p + pos, len, units, 256, &used);
    if (k <= 0 || used <= 0) break;
    pos += static_cast<uint32_t>(used);
    for (int32_t i = 0; i < k; ++i) {
      const uint32_t u = units[i];
      if (high) {
        const uint32_t h = high;
        high = 0;
        if (u >= 0xDC00 && u <= 0xDFFF) {
          s.codePoint(0x10000 + ((h - 0xD800) << 10) + (u - 0xDC00));
          continue;
        }
        s.replacement();
      }
      if (u >= 0xD800 && u <= 0xDBFF)
        high = u;
      else if (u >= 0xDC00 && u <= 0xDFFF)
        s.replacement();
      else
        s.codePoint(u);
    }
  }
  if (high) s.replacement();
  if (n % 2 == 1) s.replacement();
}

// Single- and double-byte charsets through the i18n dispatchers, a piece at
// a time through a small wide buffer on the stack.
void fromConverter(const uint8_t* p, uint32_t n, int32_t id, Sink& s) {
  uint16_t wide[256];
  uint32_t pos = 0;
  while (pos < n) {
    int32_t used = 0;
    const uint32_t left = n - pos;
    const int32_t len = static_cast<int32_t>(left < 0x40000000u ? left : 0x40000000u);
    int32_t k;
    if (id == 28591) {
      // ISO-8859-1 and US-ASCII read as windows-1252, their superset in practice.
      k = len < 256 ? len : 256;
      for (int32_t i = 0; i < k; ++i) wide[i] = winlatin1ToWcsTable[p[pos + static_cast<uint32_t>(i)]];
      used = k;
    } else {
      k = i18n_mbsToWcs(id, p + pos, len, wide, 256, &used);
    }
    if (k <= 0 || used <= 0) break;
    pos += static_cast<uint32_t>(used);
    for (int32_t i = 0; i < k; ++i) {
      if (wide[i] == 0xFFFD)
        s.replacement();
      else
        s.codePoint(wide[i]);
    }
  }
  if (pos < n) s.replacement();  // a lead byte without its trail at the end
}

}  // namespace

uint32_t toUtf8(const uint8_t* p, uint32_t n, Charset charset, uint8_t* out, uint32_t room, uint32_t& status) {
  status = 0;
  const Reading r = readingOf(charset);
  if (r.form == Form::Unknown) {
    status = MMS_TEXT_UNKNOWN_CHARSET;
    return 0;
  }
  Sink s{out, room, 0, status};
  switch (r.form) {
    case Form::Utf8: fromUtf8(p, n, s); break;
    case Form::Utf16Be:
    case Form::Utf16Le:
    case Form::Utf16: fromUtf16(p, n, r.form, s); break;
    default: fromConverter(p, n, r.id, s); break;
  }
  status |= MMS_TEXT_CONVERTED;
  return s.n;
}

}  // namespace wapstack::mms
