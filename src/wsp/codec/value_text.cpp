// Header values as the text of "Name: value" lines and back: formatValue
// writes the text of a decoded value, encodeText reads such a text into the
// value's binary form. The two agree: every text formatValue writes encodes
// back to the octets it came from, when those octets are the canonical form
// (the form writeValue gives).
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "common/time_text.h"
#include "wapstack/textenc.h"
#include "wapstack/wsp.h"
#include "wsp/codec/grammar.h"

namespace wapstack::wsp {

void TextOut::put(const char* s) { put(s, std::strlen(s)); }

void TextOut::number(uint64_t v) {
  char digits[21];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (n > 0) put(digits[--n]);
}

namespace {

// ---- a view of the caller's text ----

struct Str {
  const char* p = "";
  size_t n = 0;
  bool empty() const { return n == 0; }
  Span span() const { return {reinterpret_cast<const uint8_t*>(p), static_cast<uint32_t>(n)}; }
};

Str str(const char* s) { return {s, std::strlen(s)}; }

bool isSpace(char ch) { return ch == ' ' || ch == '\t'; }

Str trim(Str s) {
  while (s.n && isSpace(s.p[0])) ++s.p, --s.n;
  while (s.n && isSpace(s.p[s.n - 1])) --s.n;
  return s;
}

bool eq(Str s, const char* t) { return std::strlen(t) == s.n && strncasecmp(s.p, t, s.n) == 0; }

bool startsWith(Str s, const char* t) {
  const size_t k = std::strlen(t);
  return s.n >= k && strncasecmp(s.p, t, k) == 0;
}

Str drop(Str s, size_t k) { return {s.p + k, s.n - k}; }

// Splits s at the first sep outside double quotes: head before, rest after.
bool split(Str s, char sep, Str& head, Str& rest) {
  bool quoted = false;
  for (size_t i = 0; i < s.n; ++i) {
    if (s.p[i] == '"') quoted = !quoted;
    if (s.p[i] == sep && !quoted) {
      head = {s.p, i};
      rest = {s.p + i + 1, s.n - i - 1};
      return true;
    }
  }
  head = s;
  rest = {s.p + s.n, 0};
  return false;
}

Str unquote(Str s) {
  if (s.n >= 2 && s.p[0] == '"' && s.p[s.n - 1] == '"') return {s.p + 1, s.n - 2};
  return s;
}

bool decimal(Str s, uint64_t& v) {
  if (s.empty() || s.n > 20) return false;
  v = 0;
  for (size_t i = 0; i < s.n; ++i) {
    if (s.p[i] < '0' || s.p[i] > '9') return false;
    const uint64_t d = static_cast<uint64_t>(s.p[i] - '0');
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  return true;
}

// A NUL-terminated copy for the table lookups; false when it does not fit.
template <size_t N>
bool cstr(Str s, char (&out)[N]) {
  if (s.n >= N || std::memchr(s.p, 0, s.n)) return false;
  std::memcpy(out, s.p, s.n);
  out[s.n] = 0;
  return true;
}

// A text that may go into a Text-string: no NUL, no controls but HT.
bool isTextable(Str s) {
  for (size_t i = 0; i < s.n; ++i) {
    const auto b = static_cast<uint8_t>(s.p[i]);
    if (b < 0x20 && b != '\t') return false;
  }
  return true;
}

bool putText(Writer& w, Str s) { return isTextable(s) && writeText(w, s.span()); }

// ---- output helpers ----

void putSpan(TextOut& o, Span s) { o.put(s.chars(), s.n); }

void putLower(TextOut& o, const char* s) {
  for (; *s; ++s) o.put(static_cast<char>(*s >= 'A' && *s <= 'Z' ? *s + 32 : *s));
}

void putHex(TextOut& o, uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%02llx", static_cast<unsigned long long>(v));
  o.put(b);
}

// A parameter value: quoted when it holds a separator or spaces.
void putParamText(TextOut& o, Span s) {
  bool plain = s.n > 0;
  for (uint32_t i = 0; i < s.n && plain; ++i) plain = !std::strchr(" \t;,\"=", s.p[i]);
  if (plain) {
    putSpan(o, s);
    return;
  }
  o.put('"');
  putSpan(o, s);
  o.put('"');
}

bool putDate(TextOut& o, uint64_t t) {
  if (t == 0 || t > 0xFFFFFFFF) {
    o.put('@');
    o.number(t);
    return true;
  }
  char text[kHttpDateSize];
  formatHttpDate(static_cast<uint32_t>(t), text);
  if (!text[0]) return false;
  if (text[5] == ' ') text[5] = '0';  // HTTP writes the day with two digits
  o.put(text);
  return true;
}

// A date as HTTP writes it, or "@seconds" when HTTP's form cannot say it.
bool parseDate(Str s, uint64_t& t) {
  s = trim(unquote(trim(s)));
  if (s.n > 1 && s.p[0] == '@') return decimal(drop(s, 1), t);
  char text[64];
  if (!cstr(s, text)) return false;
  for (size_t i = 0; i < s.n; ++i)
    if (text[i] < '0' || text[i] > '9') {
      t = fnWSP_ParseHttpDate(text);
      return t != 0;
    }
  return false;  // bare digits are not a date (they are delta seconds where both are allowed)
}

void putQ(TextOut& o, uint64_t q) {
  char b[16];
  if (q >= 1 && q <= 100)
    std::snprintf(b, sizeof b, "0.%02u", static_cast<unsigned>(q - 1));
  else if (q >= 101 && q <= 1099)
    std::snprintf(b, sizeof b, "0.%03u", static_cast<unsigned>(q - 100));
  else
    std::snprintf(b, sizeof b, "#%llu", static_cast<unsigned long long>(q));
  o.put(b);
}

bool parseQ(Str s, uint64_t& q) {
  s = trim(s);
  if (s.n > 1 && s.p[0] == '#') return decimal(drop(s, 1), q);
  if (s.n < 3 || s.p[0] != '0' || s.p[1] != '.' || s.n > 5) return false;
  uint64_t frac = 0;
  if (!decimal(drop(s, 2), frac)) return false;
  q = s.n == 5 ? frac + 100 : (s.n == 3 ? frac * 10 : frac) + 1;
  return true;
}

void putQSuffix(TextOut& o, const Value& v) {
  if (!v.number2) return;
  o.put("; q=");
  putQ(o, v.number2);
}

// "value; q=0.50": the value and its q-value.
Str withoutQ(Str s, uint64_t& q, bool& bad) {
  q = 0;
  bad = false;
  Str head, rest;
  if (!split(s, ';', head, rest)) return trim(s);
  rest = trim(rest);
  if (!startsWith(rest, "q=") || !parseQ(drop(rest, 2), q)) bad = true;
  return trim(head);
}

// ---- names in the well-known tables ----

const char* mediaName(uint64_t n) {
  if (n > 0x7FFFFFFF) return nullptr;
  const auto code = static_cast<int32_t>(n);
  return n < 128 ? SVC_wsp_decodeContentType(code) : SVC_wsp_decodeExtContentType(code);
}

int32_t mediaCode(Str s) {
  char text[128];
  if (!cstr(s, text)) return -1;
  for (int32_t i = 0; i < gWSP_ContentType_Len; ++i)
    if (strcasecmp(gppWSP_ContentType[i], text) == 0) return i;
  return -1;
}

int32_t appCode(Str s) {
  for (int32_t id = 0; id <= 0x8010; id = id == 0x0A ? 0x8000 : id + 1) {
    const char* name = SVC_wsp_decodeAppId(id);
    if (name && std::strcmp(name, "unused") != 0 && eq(s, name)) return id;
  }
  return -1;
}

// ---- parameters ----

bool formatParam(const Param& p, TextOut& o);

bool formatParams(Span params, TextOut& o) {
  Cursor c{params.p, params.n};
  while (c.left) {
    Param p;
    if (!readParam(c, p) || !formatParam(p, o)) return false;
  }
  return true;
}

bool formatParamValue(Grammar g, const Value& v, TextOut& o) {
  switch (g) {
    case Grammar::QValue:
      putQ(o, v.number);
      return true;
    case Grammar::Charset:
      if (v.text.p) {
        putParamText(o, v.text);
      } else if (const char* name = v.number <= 0x7FFFFFFF ? SVC_wsp_decodeCharSet(static_cast<int32_t>(v.number))
                                                            : nullptr) {
        o.put(name);
      } else {
        o.number(v.number);
      }
      return !v.number2;
    case Grammar::Version:
      if (v.text.p) {
        putParamText(o, v.text);
      } else {
        o.number(v.number >> 4 & 7);
        if ((v.number & 0x0F) != 0x0F) {
          o.put('.');
          o.number(v.number & 0x0F);
        }
      }
      return !v.token;
    case Grammar::Integer:
    case Grammar::ShortInteger:
      o.number(v.number);
      return true;
    case Grammar::Date:
      o.put('"');
      if (!putDate(o, v.number)) return false;
      o.put('"');
      return true;
    case Grammar::Media:
      if (v.form == kFormLength) return false;
      if (v.text.p) {
        putParamText(o, v.text);
      } else if (const char* name = mediaName(v.number)) {
        o.put(name);
      } else {
        o.number(v.number);
      }
      return true;
    case Grammar::FieldName:
      if (v.text.p) {
        putParamText(o, v.text);
      } else if (const char* name = SVC_wsp_decodeHeader(static_cast<int32_t>(v.number))) {
        o.put(name);
      } else {
        return false;
      }
      return true;
    case Grammar::Text:
    case Grammar::TextValue:
      putParamText(o, v.text);
      return true;
    default:
      return false;
  }
}

bool formatParam(const Param& p, TextOut& o) {
  o.put("; ");
  if (p.def) {
    putLower(o, p.def->name);
    if (p.def->grammar == Grammar::NoValue) return true;
    o.put('=');
    return formatParamValue(p.def->grammar, p.value, o);
  }
  if (p.name.n == 0) return false;
  putSpan(o, p.name);
  o.put('=');
  if (p.value.form == kFormText) {
    putParamText(o, p.value.text);
  } else {
    o.number(p.value.number);
  }
  return true;
}

bool encodeParamValue(Grammar g, Str s, Writer& w) {
  s = trim(s);
  Str u = unquote(s);
  uint64_t n = 0;
  switch (g) {
    case Grammar::QValue:
      if (!parseQ(s, n) || n > 0xFFFFFFFF) return false;
      writeUintvar(w, static_cast<uint32_t>(n));
      return true;
    case Grammar::Charset: {
      char name[64];
      int32_t mib = -1;
      if (decimal(s, n)) {
        writeInteger(w, n);
        return true;
      }
      if (cstr(s, name)) mib = SVC_wsp_encodeCharSet(name);
      if (mib >= 0) {
        writeInteger(w, static_cast<uint64_t>(mib));
        return true;
      }
      return putText(w, u);
    }
    case Grammar::Version: {
      Str major, minor;
      const bool dot = split(s, '.', major, minor);
      uint64_t a = 0, b = 15;
      if (!decimal(major, a) || a < 1 || a > 7 || (dot && (!decimal(minor, b) || b > 14))) return putText(w, u);
      writeShortInteger(w, static_cast<uint8_t>(a << 4 | b));
      return true;
    }
    case Grammar::Integer:
      if (!decimal(s, n)) return false;
      writeInteger(w, n);
      return true;
    case Grammar::ShortInteger:
      if (!decimal(s, n) || n > 127) return false;
      writeShortInteger(w, static_cast<uint8_t>(n));
      return true;
    case Grammar::Date:
      if (!decimal(s, n) && !parseDate(s, n)) return false;
      writeLongInteger(w, n);
      return true;
    case Grammar::Media: {
      const int32_t code = mediaCode(u);
      if (code >= 0) {
        writeShortInteger(w, static_cast<uint8_t>(code));
        return true;
      }
      return !decimal(s, n) && putText(w, u);
    }
    case Grammar::FieldName: {
      char name[64];
      const int32_t code = cstr(u, name) ? SVC_wsp_encodeHeader(name) : -1;
      if (code >= 0) {
        writeShortInteger(w, static_cast<uint8_t>(code));
        return true;
      }
      return putText(w, u);
    }
    case Grammar::Text:
      return putText(w, u);
    case Grammar::TextValue: {
      Value v = textValue(u.span());
      return isTextable(u) && writeValue(Grammar::TextValue, v, w);
    }
    default:
      return false;
  }
}

// "; name=value; ..." after a media type or disposition.
bool encodeParams(Str s, Writer& w) {
  Str item, rest = s;
  while (!trim(rest).empty()) {
    split(rest, ';', item, rest);
    Str name, value;
    const bool hasValue = split(trim(item), '=', name, value);
    name = trim(name);
    if (name.empty()) return false;
    bool done = false;
    for (uint8_t code = 0; code < 0x20 && !done; ++code) {
      const ParamDef* def = paramByCode(code);
      if (!def || !eq(name, def->name)) continue;
      if (def->grammar == Grammar::NoValue) {
        if (hasValue) continue;
        writeShortInteger(w, code);
        w.put(0);
        done = true;
        continue;
      }
      if (!hasValue) continue;
      Writer probe;
      if (!encodeParamValue(def->grammar, value, probe)) continue;
      writeShortInteger(w, code);
      encodeParamValue(def->grammar, value, w);
      done = true;
    }
    if (done) continue;
    if (!hasValue || !putText(w, name)) return false;  // an untyped parameter
    uint64_t n = 0;
    if (decimal(trim(value), n)) {
      writeInteger(w, n);
    } else if (!encodeParamValue(Grammar::TextValue, value, w)) {
      return false;
    }
  }
  return true;
}

// ---- formatting values ----

bool tokenName(const FieldDef* def, uint64_t octet, TextOut& o) {
  const char* name = def && def->tokens ? def->tokens->nameOf(octet) : nullptr;
  if (name)
    o.put(name);
  else
    putHex(o, octet);
  return true;
}

int32_t tokenOf(const FieldDef* def, Str s) {
  if (def && def->tokens) {
    const int32_t octet = def->tokens->octetOf(s.p, s.n);
    if (octet >= 0) return octet;
  }
  uint64_t n = 0;
  if (s.n == 4 && s.p[0] == '0' && (s.p[1] == 'x' || s.p[1] == 'X')) {
    char digits[3] = {s.p[2], s.p[3], 0};
    char* end = nullptr;
    n = std::strtoul(digits, &end, 16);
    if (end == digits + 2 && n >= 0x80) return static_cast<int32_t>(n);
  }
  return -1;
}

bool formatMedia(const Value& v, TextOut& o) {
  if (v.text.p) {
    putSpan(o, v.text);
  } else if (const char* name = mediaName(v.number)) {
    o.put(name);
  } else {
    o.number(v.number);
  }
  return formatParams(v.params, o);
}

// An Encoded-string-value: the text, or in the charset form
// =?charset?Q?text?= (RFC 2047's Q encoding of the octets as sent).
bool formatEncoded(const Value& v, TextOut& o) {
  if (v.charsetForm == kCharsetNone) {
    putSpan(o, v.text);
    return true;
  }
  o.put("=?");
  if (v.charsetForm == kCharsetNamed) {
    putSpan(o, v.text2);
  } else if (const char* name = SVC_wsp_decodeCharSet(static_cast<int32_t>(v.charset))) {
    o.put(name);
  } else {
    o.number(static_cast<uint64_t>(v.charset));
  }
  o.put("?Q?");
  for (uint32_t i = 0; i < v.text.n; ++i) {
    const uint8_t b = v.text.p[i];
    if (b > 0x20 && b < 0x7F && b != '=' && b != '?' && b != '_') {
      o.put(static_cast<char>(b));
    } else if (b == ' ') {
      o.put('_');
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "=%02X", b);
      o.put(hex);
    }
  }
  o.put("?=");
  return true;
}

void putIndex(TextOut& o, uint64_t index) {
  o.put('[');
  o.number(index);
  o.put("] ");
}

bool formatValueOf(const FieldDef* def, Grammar g, const Value& v, TextOut& o) {
  switch (g) {
    case Grammar::Text:
    case Grammar::QuotedString:
    case Grammar::TextValue:
      putSpan(o, v.text);
      return true;
    case Grammar::Integer:
    case Grammar::ShortInteger:
      o.number(v.number);
      return true;
    case Grammar::Date:
      return putDate(o, v.number);
    case Grammar::Token:
      return tokenName(def, v.number, o);
    case Grammar::TokenOrText:
    case Grammar::Method:
      if (v.form == kFormText) {
        putSpan(o, v.text);
        return true;
      }
      return tokenName(def, v.number, o);
    case Grammar::Media:
      return formatMedia(v, o);
    case Grammar::Charset:
      if (v.text.p) {
        putSpan(o, v.text);
      } else if (v.number == 0) {
        o.put('*');
      } else if (const char* name =
                     v.number <= 0x7FFFFFFF ? SVC_wsp_decodeCharSet(static_cast<int32_t>(v.number)) : nullptr) {
        o.put(name);
      } else {
        o.number(v.number);
      }
      putQSuffix(o, v);
      return true;
    case Grammar::Encoding:
    case Grammar::TransferCoding:
      if (v.text.p)
        putSpan(o, v.text);
      else
        tokenName(def, v.number, o);
      putQSuffix(o, v);
      return true;
    case Grammar::Language:
      if (v.text.p) {
        putSpan(o, v.text);
      } else if (v.number == 0) {
        o.put('*');
      } else if (const char* code = v.number <= 0x8C ? SVC_wsp_decodeLanguage(static_cast<int32_t>(v.number))
                                                      : nullptr) {
        o.put(code);
      } else {
        o.put('#');
        o.number(v.number);
      }
      putQSuffix(o, v);
      return true;
    case Grammar::CacheControl: {
      if (v.form == kFormShort) return tokenName(def, v.number, o);
      if (v.form == kFormText) {
        putSpan(o, v.text);
        return true;
      }
      if (!v.token) {  // an extension
        putSpan(o, v.text);
        o.put('=');
        if (v.text2.p)
          putParamText(o, v.text2);
        else
          o.number(v.number2);
        return true;
      }
      tokenName(def, v.token, o);
      o.put('=');
      if (v.token == 0x82 || v.token == 0x83 || v.token == 0x84 || v.token == 0x8B) {
        o.number(v.number2);
        return true;
      }
      if (v.token != 0x80 && v.token != 0x87) return false;
      // Field names: one, or a quoted list.
      Cursor c{v.params.p, v.params.n};
      Value name;
      char buffer[512];
      TextOut names(buffer, sizeof buffer);
      int count = 0;
      while (c.left) {
        if (!readValue(Grammar::FieldName, c, name) || (name.text.p && name.text.n == 0) ||
            !formatParamValue(Grammar::FieldName, name, names))
          return false;
        if (c.left) names.put(", ");
        ++count;
      }
      if (count == 0 || names.n > names.cap) return false;
      if (count > 1) o.put('"');
      o.put(buffer, names.n);
      if (count > 1) o.put('"');
      return true;
    }
    case Grammar::Challenge:
      if (v.token == 0x80)
        o.put("Basic");
      else
        putSpan(o, v.text2);
      o.put(" realm=\"");
      putSpan(o, v.text);
      o.put('"');
      return v.params.n == 0 || formatParams(v.params, o);
    case Grammar::Credentials: {
      if (v.token != 0x80 || v.text.n + v.text2.n > 512) return false;
      uint8_t plain[1025], coded[1500];
      std::memcpy(plain, v.text.p, v.text.n);
      plain[v.text.n] = ':';
      std::memcpy(plain + v.text.n + 1, v.text2.p, v.text2.n);
      int32_t length = static_cast<int32_t>(v.text.n + 1 + v.text2.n);
      const int32_t n = SVC_common_encodeBase64(coded, sizeof coded, plain, &length);
      if (n < 0) return false;
      o.put("Basic ");
      for (int32_t i = 0; i < n; ++i)
        if (coded[i] != '\r' && coded[i] != '\n') o.put(static_cast<char>(coded[i]));
      return true;
    }
    case Grammar::ContentRange:
      o.number(v.number);
      o.put('/');
      if (v.token == 0x80)
        o.put('*');
      else
        o.number(v.number2);
      return true;
    case Grammar::LengthData: {
      if (v.inner.n > 3000) return false;
      uint8_t coded[4200];
      int32_t length = static_cast<int32_t>(v.inner.n);
      if (length == 0) return true;
      const int32_t n = SVC_common_encodeBase64(coded, sizeof coded, v.inner.p, &length);
      if (n < 0) return false;
      for (int32_t i = 0; i < n; ++i)
        if (coded[i] != '\r' && coded[i] != '\n') o.put(static_cast<char>(coded[i]));
      return true;
    }
    case Grammar::Disposition:
      if (v.token)
        tokenName(def, v.token, o);
      else
        putSpan(o, v.text);
      return formatParams(v.params, o);
    case Grammar::ApplicationId:
    case Grammar::AcceptApplication:
      if (v.form == kFormText) {
        putSpan(o, v.text);
      } else if (g == Grammar::AcceptApplication && v.token == 0x80) {
        o.put('*');
      } else if (const char* name =
                     v.number <= 0xFFFF ? SVC_wsp_decodeAppId(static_cast<int32_t>(v.number)) : nullptr) {
        o.put(name);
      } else {
        o.number(v.number);
      }
      return true;
    case Grammar::WarnCode:
      o.number((v.number >> 4) * 100 + (v.number & 0x0F));
      if (v.text.p) {
        o.put(' ');
        putSpan(o, v.text);
        if (v.number2) {
          o.put(" \"");
          if (!putDate(o, v.number2)) return false;
          o.put('"');
        }
      }
      return !(v.notes & kNoteInnerBad);
    case Grammar::Warning:
      o.number(v.number);
      if (v.text.p) {
        o.put(' ');
        putSpan(o, v.text);
        o.put(" \"");
        putSpan(o, v.text2);
        o.put('"');
      }
      return true;
    case Grammar::FieldName:
      if (v.form == kFormText) {
        putSpan(o, v.text);
        return true;
      }
      if (const char* name = SVC_wsp_decodeHeader(static_cast<int32_t>(v.number))) {
        o.put(name);
        return true;
      }
      return false;
    case Grammar::Pragma:
      if (v.form == kFormShort) return tokenName(def, v.number, o);
      {
        Cursor c{v.params.p, v.params.n};
        Param p;
        if (!readParam(c, p) || c.left) return false;
        char buffer[512];
        TextOut one{buffer, sizeof buffer, 0};
        if (!formatParam(p, one) || one.n > one.cap) return false;
        o.put(buffer + 2, one.n - 2);  // without the "; " formatParam puts first
        return true;
      }
    case Grammar::Range:
      o.put("bytes=");
      if (v.token == 0x81) {
        o.put('-');
        o.number(v.number);
        return true;
      }
      o.number(v.number);
      o.put('-');
      if (v.number2) o.number(v.number2);
      return true;
    case Grammar::RetryAfter:
      if (v.token == 0x81) {
        o.number(v.number);
        return true;
      }
      return putDate(o, v.number);
    case Grammar::MmsTime:
      if (v.token == 0x81) {
        o.put('+');
        o.number(v.number);
        return true;
      }
      return putDate(o, v.number);
    case Grammar::Expect:
      if (v.form == kFormShort) return tokenName(def, v.number, o);
      putSpan(o, v.text);
      o.put('=');
      putParamText(o, v.text2);
      return formatParams(v.params, o);
    case Grammar::Version:
      if (v.token) {
        o.put("code-page ");
        o.number(v.token & 0x7F);
        if (!v.number && !v.text.p) return true;
        o.put(' ');
      }
      if (v.text.p) {
        putSpan(o, v.text);
        return true;
      }
      o.number(v.number >> 4 & 7);
      if ((v.number & 0x0F) != 0x0F) {
        o.put('.');
        o.number(v.number & 0x0F);
      }
      return true;
    case Grammar::IfRange:
      if (v.form == kFormText) {
        putSpan(o, v.text);
        return true;
      }
      return putDate(o, v.number);
    case Grammar::EncodedString:
      return formatEncoded(v, o);
    case Grammar::MmsFrom:
      if (v.token == 0x81) {
        o.put("insert-address");
        return true;
      }
      return formatEncoded(v, o);
    case Grammar::MmsUri:
      if (v.form == kFormLength) putIndex(o, v.number2);
      putSpan(o, v.text);
      return true;
    case Grammar::MmsStatus:
      if (v.form == kFormLength) putIndex(o, v.number2);
      return tokenName(def, v.number, o);
    case Grammar::MmsIndexedText:
    case Grammar::MmsSentBy:
      putIndex(o, v.number2);
      return formatEncoded(v, o);
    case Grammar::MmsSentDate:
      putIndex(o, v.number2);
      return putDate(o, v.number);
    case Grammar::MmsFlags:
      o.put(v.token == 0x80 ? "add " : v.token == 0x81 ? "remove " : v.token == 0x82 ? "filter " : "");
      if (v.token < 0x80 || v.token > 0x82) return false;
      return formatEncoded(v, o);
    case Grammar::MmsCount:
      if (v.token != 0x80 && v.token != 0x81) return false;
      o.put(v.token == 0x80 ? "messages " : "size ");
      o.number(v.number);
      return true;
    case Grammar::MmsElement:
      putSpan(o, v.text);
      return formatParams(v.params, o);
    case Grammar::MmsField:
      if (const FieldDef* field = kMmsPage.byCode(static_cast<uint8_t>(v.number))) {
        o.put(field->name);
        return true;
      }
      return false;
    default:
      return false;
  }
}

// ---- encoding texts ----

bool encodeEncoded(Str s, Writer& w) {
  // =?charset?Q?octets?=
  if (s.n >= 8 && startsWith(s, "=?") && s.p[s.n - 2] == '?' && s.p[s.n - 1] == '=') {
    Str inner = {s.p + 2, s.n - 4}, name, rest, q, coded;
    if (split(inner, '?', name, rest) && split(rest, '?', q, coded) && eq(q, "Q") && !name.empty()) {
      uint8_t octets[2048];
      size_t n = 0;
      for (size_t i = 0; i < coded.n; ++i) {
        if (n == sizeof octets) return false;
        if (coded.p[i] == '_') {
          octets[n++] = ' ';
        } else if (coded.p[i] == '=') {
          if (i + 2 >= coded.n) return false;
          const int32_t hi = decodeByte(coded.p[i + 1]), lo = decodeByte(coded.p[i + 2]);
          if (hi < 0 || lo < 0) return false;
          octets[n++] = static_cast<uint8_t>(hi << 4 | lo);
          i += 2;
        } else {
          octets[n++] = static_cast<uint8_t>(coded.p[i]);
        }
      }
      char charset[64];
      uint64_t number = 0;
      int32_t mib = -1;
      if (decimal(name, number) && number <= 0x7FFFFFFF)
        mib = static_cast<int32_t>(number);
      else if (cstr(name, charset))
        mib = SVC_wsp_encodeCharSet(charset);
      Value v;
      v.text = {octets, static_cast<uint32_t>(n)};
      if (mib >= 0) {
        v.charsetForm = kCharsetNumber;
        v.charset = static_cast<uint32_t>(mib);
      } else {
        v.charsetForm = kCharsetNamed;
        v.text2 = name.span();
      }
      return writeValue(Grammar::EncodedString, v, w);
    }
  }
  return putText(w, s);
}

// "[N] rest": an index and the rest; false without one.
bool indexed(Str s, uint64_t& index, Str& rest) {
  if (s.n < 4 || s.p[0] != '[') return false;
  Str head;
  if (!split(drop(s, 1), ']', head, rest) || !decimal(head, index)) return false;
  rest = trim(rest);
  return true;
}

bool encodeValueOf(const FieldDef* def, Grammar g, Str s, Writer& w) {
  uint64_t n = 0;
  switch (g) {
    case Grammar::Text:
      return putText(w, s);
    case Grammar::QuotedString:
      if (!isTextable(s)) return false;
      w.put(0x22);
      w.put(s.p, s.n);
      w.put(0);
      return true;
    case Grammar::Integer:
    case Grammar::ShortInteger:
    case Grammar::Date:
      return encodeParamValue(g, s, w);
    case Grammar::Token: {
      const int32_t octet = tokenOf(def, s);
      if (octet < 0) return false;
      w.put(static_cast<uint8_t>(octet));
      return true;
    }
    case Grammar::TokenOrText:
    case Grammar::Method: {
      const int32_t octet = tokenOf(def, s);
      if (octet >= 0) {
        w.put(static_cast<uint8_t>(octet));
        return true;
      }
      return putText(w, s);
    }
    case Grammar::Media: {
      Str media, params;
      const bool hasParams = split(s, ';', media, params);
      media = trim(media);
      if (media.empty()) return false;
      const int32_t code = mediaCode(media);
      const bool number = decimal(media, n);
      auto name = [&](Writer& o) {
        if (code >= 0)
          writeShortInteger(o, static_cast<uint8_t>(code));
        else if (number)
          writeInteger(o, n);
        else
          return putText(o, media);
        return true;
      };
      if (!hasParams) {
        if (number && n >= 128) return writeLengthForm(w, name);
        return name(w);
      }
      return writeLengthForm(w, [&](Writer& o) { return name(o) && encodeParams(params, o); });
    }
    case Grammar::Charset:
    case Grammar::Language: {
      uint64_t q = 0;
      bool bad = false;
      Str item = withoutQ(s, q, bad);
      if (bad || item.empty()) return false;
      char text[64];
      int32_t number = -1;
      if (eq(item, "*")) number = 0;
      else if (g == Grammar::Charset && decimal(item, n) && n <= 0x7FFFFFFF) number = static_cast<int32_t>(n);
      else if (g == Grammar::Language && item.n > 1 && item.p[0] == '#' && decimal(drop(item, 1), n) && n <= 0xFF)
        number = static_cast<int32_t>(n);
      else if (cstr(item, text))
        number = g == Grammar::Charset ? SVC_wsp_encodeCharSet(text) : SVC_wsp_encodeLanguage(text);
      Value v;
      v.number2 = q;
      if (number >= 0) {
        v.form = number < 128 ? kFormShort : kFormLength;
        v.number = static_cast<uint64_t>(number);
      } else {
        if (!isTextable(item)) return false;
        v = textValue(item.span());
        v.number2 = q;
      }
      return writeValue(g, v, w);
    }
    case Grammar::Encoding:
    case Grammar::TransferCoding: {
      uint64_t q = 0;
      bool bad = false;
      Str item = withoutQ(s, q, bad);
      if (bad || item.empty()) return false;
      Value v;
      const int32_t octet = tokenOf(def, item);
      if (octet >= 0) {
        v = tokenValue(static_cast<uint8_t>(octet));
      } else {
        if (!isTextable(item)) return false;
        v = textValue(item.span());
      }
      v.number2 = q;
      return writeValue(g, v, w);
    }
    case Grammar::CacheControl: {
      Str name, arg;
      if (!split(s, '=', name, arg)) {
        const int32_t octet = tokenOf(def, trim(s));
        if (octet >= 0) {
          w.put(static_cast<uint8_t>(octet));
          return true;
        }
        return putText(w, s);
      }
      name = trim(name);
      arg = trim(arg);
      const int32_t d = tokenOf(def, name);
      if (d == 0x82 || d == 0x83 || d == 0x84 || d == 0x8B) {
        if (!decimal(arg, n)) return false;
        return writeLengthForm(w, [&](Writer& o) {
          o.put(static_cast<uint8_t>(d));
          writeInteger(o, n);
          return true;
        });
      }
      if (d == 0x80 || d == 0x87) {
        return writeLengthForm(w, [&](Writer& o) {
          o.put(static_cast<uint8_t>(d));
          Str list = unquote(arg), item;
          while (!trim(list).empty()) {
            split(list, ',', item, list);
            if (!encodeParamValue(Grammar::FieldName, item, o)) return false;
          }
          return true;
        });
      }
      if (d >= 0) return false;
      return writeLengthForm(w, [&](Writer& o) {  // an extension: token=value
        if (!putText(o, name)) return false;
        if (decimal(arg, n))
          writeInteger(o, n);
        else
          return putText(o, unquote(arg));
        return true;
      });
    }
    case Grammar::Challenge: {
      Str scheme, rest, realm, params;
      if (!split(trim(s), ' ', scheme, rest)) return false;
      split(trim(rest), ';', realm, params);
      realm = trim(realm);
      if (!startsWith(realm, "realm=")) return false;
      realm = unquote(trim(drop(realm, 6)));
      return writeLengthForm(w, [&](Writer& o) {
        if (eq(scheme, "Basic"))
          o.put(0x80);
        else if (!putText(o, scheme))
          return false;
        return putText(o, realm) && (params.empty() || encodeParams(params, o));
      });
    }
    case Grammar::Credentials: {
      Str scheme, rest;
      if (!split(trim(s), ' ', scheme, rest) || !eq(scheme, "Basic")) return false;
      rest = trim(rest);
      uint8_t plain[1200];
      int32_t length = static_cast<int32_t>(rest.n);
      if (length < 4 || length > 1500 || length % 4 != 0) return false;
      int32_t got = SVC_common_decodeBase64(plain, sizeof plain, reinterpret_cast<const uint8_t*>(rest.p), &length);
      if (got < 0) return false;
      const void* colon = std::memchr(plain, ':', static_cast<size_t>(got));
      if (!colon) return false;
      const Str user = {reinterpret_cast<const char*>(plain), static_cast<size_t>(static_cast<const uint8_t*>(colon) - plain)};
      const Str pass = {user.p + user.n + 1, static_cast<size_t>(got) - user.n - 1};
      return writeLengthForm(w, [&](Writer& o) {
        o.put(0x80);
        return putText(o, user) && putText(o, pass);
      });
    }
    case Grammar::ContentRange: {
      Str first, length;
      uint64_t a = 0, b = 0;
      if (!split(s, '/', first, length) || !decimal(trim(first), a) || a > 0xFFFFFFFF) return false;
      const bool unknown = eq(trim(length), "*");
      if (!unknown && (!decimal(trim(length), b) || b > 0xFFFFFFFF)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        writeUintvar(o, static_cast<uint32_t>(a));
        if (unknown)
          o.put(0x80);
        else
          writeUintvar(o, static_cast<uint32_t>(b));
        return true;
      });
    }
    case Grammar::LengthData: {
      uint8_t octets[3000];
      int32_t length = static_cast<int32_t>(s.n);
      int32_t got = 0;
      if (length > 0) {
        if (length % 4 != 0 || length > 4000) return false;
        got = SVC_common_decodeBase64(octets, sizeof octets, reinterpret_cast<const uint8_t*>(s.p), &length);
        if (got < 0) return false;
      }
      writeValueLength(w, static_cast<uint32_t>(got));
      w.put(octets, static_cast<size_t>(got));
      return true;
    }
    case Grammar::Disposition: {
      Str kind, params;
      split(s, ';', kind, params);
      kind = trim(kind);
      if (kind.empty()) return false;
      const int32_t octet = tokenOf(def, kind);
      return writeLengthForm(w, [&](Writer& o) {
        if (octet >= 0)
          o.put(static_cast<uint8_t>(octet));
        else if (!putText(o, kind))
          return false;
        return encodeParams(params, o);
      });
    }
    case Grammar::ApplicationId:
    case Grammar::AcceptApplication: {
      if (g == Grammar::AcceptApplication && eq(s, "*")) {
        w.put(0x80);
        return true;
      }
      int32_t id = appCode(s);
      if (id < 0 && decimal(s, n) && n <= 0xFFFF) id = static_cast<int32_t>(n);
      if (id >= 0) {
        writeInteger(w, static_cast<uint64_t>(id));
        return true;
      }
      return putText(w, s);
    }
    case Grammar::WarnCode: {
      Str code, rest, target, date;
      const bool more = split(trim(s), ' ', code, rest);
      if (!decimal(code, n) || n % 100 > 15 || n / 100 > 7) return false;
      const auto warn = static_cast<uint8_t>((n / 100) << 4 | n % 100);
      if (!more) {
        writeShortInteger(w, warn);
        return true;
      }
      const bool hasDate = split(trim(rest), ' ', target, date);
      uint64_t seconds = 0;
      if (hasDate && !parseDate(date, seconds)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        writeShortInteger(o, warn);
        if (!putText(o, trim(target))) return false;
        if (hasDate) writeLongInteger(o, seconds);
        return true;
      });
    }
    case Grammar::Warning: {
      Str code, rest, agent, text;
      const bool more = split(trim(s), ' ', code, rest);
      if (!decimal(code, n) || n > 127) return false;
      if (!more) {
        writeShortInteger(w, static_cast<uint8_t>(n));
        return true;
      }
      if (!split(trim(rest), ' ', agent, text)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        writeShortInteger(o, static_cast<uint8_t>(n));
        return putText(o, trim(agent)) && putText(o, unquote(trim(text)));
      });
    }
    case Grammar::FieldName:
      return encodeParamValue(Grammar::FieldName, s, w);
    case Grammar::Pragma: {
      if (eq(s, "no-cache")) {
        w.put(0x80);
        return true;
      }
      return writeLengthForm(w, [&](Writer& o) {
        Str name, value;
        if (!split(s, '=', name, value)) return false;
        return encodeParams({s.p, s.n}, o);
      });
    }
    case Grammar::Range: {
      if (!startsWith(s, "bytes=")) return false;
      Str first, last;
      if (!split(drop(s, 6), '-', first, last)) return false;
      uint64_t a = 0, b = 0;
      const bool suffix = first.empty();
      if (suffix ? !decimal(last, a) : !decimal(first, a) || (!last.empty() && !decimal(last, b))) return false;
      if (a > 0xFFFFFFFF || b > 0xFFFFFFFF || (!suffix && !last.empty() && b == 0)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        o.put(suffix ? 0x81 : 0x80);
        writeUintvar(o, static_cast<uint32_t>(a));
        if (!suffix && b) writeUintvar(o, static_cast<uint32_t>(b));
        return true;
      });
    }
    case Grammar::RetryAfter:
    case Grammar::MmsTime: {
      Value v;
      if (g == Grammar::MmsTime && s.n > 1 && s.p[0] == '+' && decimal(drop(s, 1), n)) {
        v.token = 0x81;
      } else if (g == Grammar::RetryAfter && decimal(s, n)) {
        v.token = 0x81;
      } else if (parseDate(s, n)) {
        v.token = 0x80;
      } else {
        return false;
      }
      v.number = n;
      return writeValue(g, v, w);
    }
    case Grammar::Expect: {
      if (eq(s, "100-continue")) {
        w.put(0x80);
        return true;
      }
      Str head, params, var, value;
      split(s, ';', head, params);
      if (!split(trim(head), '=', var, value)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        return putText(o, trim(var)) && putText(o, unquote(trim(value))) && encodeParams(params, o);
      });
    }
    case Grammar::Version: {
      Value v;
      Str rest = s;
      if (startsWith(s, "code-page ")) {
        Str page, version;
        const bool more = split(trim(drop(s, 10)), ' ', page, version);
        if (!decimal(page, n) || n > 127) return false;
        v.token = static_cast<uint8_t>(0x80 | n);
        if (!more) return writeValue(g, v, w);
        rest = trim(version);
      }
      Str major, minor;
      const bool dot = split(rest, '.', major, minor);
      uint64_t a = 0, b = 15;
      if (decimal(major, a) && a >= 1 && a <= 7 && (!dot || (decimal(minor, b) && b <= 14))) {
        v.form = kFormShort;
        v.number = a << 4 | b;
      } else {
        if (!isTextable(rest)) return false;
        Value t = textValue(rest.span());
        t.token = v.token;
        v = t;
      }
      return writeValue(g, v, w);
    }
    case Grammar::IfRange:
      if (parseDate(s, n)) {
        writeLongInteger(w, n);
        return true;
      }
      return putText(w, s);
    case Grammar::EncodedString:
      return encodeEncoded(s, w);
    case Grammar::MmsFrom:
      if (eq(s, "insert-address")) {
        w.put(0x01);
        w.put(0x81);
        return true;
      }
      return writeLengthForm(w, [&](Writer& o) {
        o.put(0x80);
        return encodeEncoded(s, o);
      });
    case Grammar::MmsUri: {
      Str rest;
      if (!indexed(s, n, rest)) return putText(w, s);
      return writeLengthForm(w, [&](Writer& o) {
        writeInteger(o, n);
        return putText(o, rest);
      });
    }
    case Grammar::MmsStatus: {
      Str rest;
      const bool index = indexed(s, n, rest);
      const int32_t octet = tokenOf(def, index ? rest : s);
      if (octet < 0) return false;
      if (!index) {
        w.put(static_cast<uint8_t>(octet));
        return true;
      }
      return writeLengthForm(w, [&](Writer& o) {
        writeInteger(o, n);
        o.put(static_cast<uint8_t>(octet));
        return true;
      });
    }
    case Grammar::MmsIndexedText:
    case Grammar::MmsSentBy: {
      Str rest;
      if (!indexed(s, n, rest)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        writeInteger(o, n);
        return encodeEncoded(rest, o);
      });
    }
    case Grammar::MmsSentDate: {
      Str rest;
      uint64_t t = 0;
      if (!indexed(s, n, rest) || !parseDate(rest, t)) return false;
      return writeLengthForm(w, [&](Writer& o) {
        writeInteger(o, n);
        writeLongInteger(o, t);
        return true;
      });
    }
    case Grammar::MmsFlags: {
      Str kind, rest;
      split(trim(s), ' ', kind, rest);
      const uint8_t token = eq(kind, "add") ? 0x80 : eq(kind, "remove") ? 0x81 : eq(kind, "filter") ? 0x82 : 0;
      if (!token) return false;
      return writeLengthForm(w, [&](Writer& o) {
        o.put(token);
        return encodeEncoded(trim(rest), o);
      });
    }
    case Grammar::MmsCount: {
      Str kind, rest;
      if (!split(trim(s), ' ', kind, rest) || !decimal(trim(rest), n)) return false;
      const uint8_t token = eq(kind, "messages") ? 0x80 : eq(kind, "size") ? 0x81 : 0;
      if (!token) return false;
      return writeLengthForm(w, [&](Writer& o) {
        o.put(token);
        writeInteger(o, n);
        return true;
      });
    }
    case Grammar::MmsElement: {
      Str reference, params;
      split(s, ';', reference, params);
      return writeLengthForm(w, [&](Writer& o) { return putText(o, trim(reference)) && encodeParams(params, o); });
    }
    case Grammar::MmsField: {
      const FieldDef* field = kMmsPage.byName(s.p, s.n);
      if (!field) return false;
      writeShortInteger(w, field->code);
      return true;
    }
    default:
      return false;
  }
}

// Whether the binary form of s (size octets) reads back whole with the
// field's grammar: a text the grammar would read otherwise goes out in the
// textual form instead. Values too large for the check are taken as they are.
bool readsBack(const FieldDef* def, Str s, size_t size) {
  uint8_t octets[4096];
  if (size > sizeof octets) return true;
  Writer w{octets, sizeof octets, 0};
  encodeValueOf(def, def->grammar, s, w);
  Cursor c{octets, static_cast<uint32_t>(w.n)};
  Value v;
  return readValue(def->grammar, c, v) && c.left == 0;
}

}  // namespace

namespace {

// A value's text after its "Name:": one leading space dropped, nothing else.
Str valueText(const char* value, size_t length) {
  Str s{value, length};
  return s.n && s.p[0] == ' ' ? drop(s, 1) : s;
}

// formatValueOf's text, given only when it encodes back to a value of the
// same text: a text that would read otherwise (a token's name as text, a
// separator inside a media type) is not given.
bool formatChecked(const FieldDef* def, Grammar g, const Value& v, TextOut& o) {
  constexpr size_t kText = 8192, kBytes = 8192;
  auto* scratch = static_cast<char*>(memAlloc(2 * kText + kBytes));
  if (!scratch) return false;
  char* again = scratch + kText;
  auto* bytes = reinterpret_cast<uint8_t*>(scratch + 2 * kText);
  TextOut first{scratch, kText, 0}, second{again, kText, 0};
  Writer w{bytes, kBytes, 0};
  Cursor c;
  Value back;
  const bool same = formatValueOf(def, g, v, first) && first.n <= kText &&
                    encodeValueOf(def, g, Str{scratch, first.n}, w) && w.fits() &&
                    ((c = Cursor{bytes, static_cast<uint32_t>(w.n)}), readValue(g, c, back)) && c.left == 0 &&
                    formatValueOf(def, g, back, second) && second.n == first.n &&
                    std::memcmp(scratch, again, first.n) == 0;
  if (same) o.put(scratch, first.n);
  memFree(scratch);
  return same;
}

}  // namespace

bool encodeValue(Grammar g, const char* text, size_t length, Writer& w, const FieldDef* def) {
  const Str s = valueText(text, length);
  Writer probe;
  if (!encodeValueOf(def, g, s, probe)) return false;
  return encodeValueOf(def, g, s, w);
}

bool formatValue(const Field& f, TextOut& out) {
  if (!f.decoded) return false;
  if (f.textual) {
    putSpan(out, f.v.text);
    return true;
  }
  if (!f.def) return false;
  return formatChecked(f.def, f.def->grammar, f.v, out);
}

TextEncoding encodeText(const CodePage& page, const char* name, size_t nameLength, const char* value,
                        size_t valueLength, Writer& w) {
  const FieldDef* def = page.byName(name, nameLength);
  if (!def) return TextEncoding::Unknown;
  const Str text = valueText(value, valueLength);
  Writer probe;
  if (encodeValueOf(def, def->grammar, text, probe) && readsBack(def, text, probe.n)) {
    w.put(static_cast<uint8_t>(0x80 | def->code));
    encodeValueOf(def, def->grammar, text, w);
    return TextEncoding::Binary;
  }
  Writer check;
  if (!writeText(check, text.span())) return TextEncoding::Unwritable;
  writeText(w, str(def->name).span());
  writeText(w, text.span());
  return TextEncoding::Textual;
}

}  // namespace wapstack::wsp
