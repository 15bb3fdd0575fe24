// Decoding one well-known WSP header field into a WspHeaderField record:
// the code byte, the value as text and the parameters of Content-Type and
// Content-Disposition. The value is read with the grammar of its field in
// WSP's code page; what the record holds is this decoder's own: each code it
// decodes has a rule below (the codes without one are not decoded). Every
// read stays inside the length the caller gave.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/readers.h"

namespace {

using wapstack::wsp::codecMalloc;
using wapstack::wsp::Cursor;
using wapstack::wsp::isTextOctet;
using wapstack::wsp::Span;
using wapstack::wsp::textSize;
using wapstack::wsp::Value;
namespace readers = wapstack::wsp::readers;
using wapstack::wsp::writeHex;

// Result codes that SVC_wsp_decodeOneHeadField passes to its caller; 1 means success.
constexpr int32_t kFail = 0;
constexpr int32_t kNoMemory = 254;

struct Outcome {
  // A code of 1 comes with a field that the receiver owns; with other codes field stays null.
  // Returning {} therefore means kFail.
  int32_t code = kFail;
  WspHeaderField* field = nullptr;
};

// Where a Content-Type's or Content-Disposition's parameters lie.
struct ParamArea {
  const uint8_t* pos = nullptr;
  int32_t length = -1;
};

// ---- records ----

// A record with a one-byte name area and the given value bytes.
Outcome makeField(uint8_t nameByte, const void* value, uint32_t valueLen, uint32_t valueArea) {
  WspHeaderField* f = SVC_wsp_headerFieldInit(1, valueArea);
  if (!f) return {kNoMemory, nullptr};
  f->name[0] = nameByte;
  if (valueLen) std::memcpy(f->value, value, valueLen);
  return {1, f};
}

// A text of the input; n is its length without the NUL that follows it.
Outcome textField(uint8_t nameByte, Span text) { return makeField(nameByte, text.p, text.n + 1, text.n + 1); }

// An area of 0 reserves just the text and its NUL.
Outcome stringField(uint8_t nameByte, const char* text, uint32_t area = 0) {
  uint32_t n = static_cast<uint32_t>(std::strlen(text)) + 1;
  return makeField(nameByte, text, n, area ? area : n);
}

Outcome hexField(uint8_t nameByte, uint32_t value, uint32_t area) {
  // Eight digits and a NUL need 9 bytes. The area passed in must hold the result as well, so
  // callers with a full 32-bit number give 10 or more.
  char buf[12];
  int n = writeHex(buf, value);
  return makeField(nameByte, buf, static_cast<uint32_t>(n) + 1, area);
}

// ---- reading ----


// A text as the input holds it, from r to its NUL (a quote 0x7F kept).
bool rawText(Cursor& r, Span& text) {
  const int32_t n = textSize(r);
  if (n < 0) return false;
  text = r.span(static_cast<uint32_t>(n) - 1);
  r.skip(static_cast<uint32_t>(n));
  return true;
}

// The text of a Text-string value: after its quote, or as the input holds it.
Span textOf(const Value& v, bool quoteSkipped) { return quoteSkipped ? v.text : Span{v.span.p, v.span.n - 1}; }

uint32_t low32(Span s) {
  bool overflow = false;
  return static_cast<uint32_t>(wapstack::wsp::bigEndian(s, overflow));
}

// ---- the rules, by value grammar ----

using Rule = Outcome (*)(uint8_t code, Cursor& r, ParamArea& params);

Outcome integer(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  if (!readers::readInteger(r, v, 0)) return {};
  return hexField(code, static_cast<uint32_t>(v.number), 11);
}

Outcome text(uint8_t code, Cursor& r, bool quoteSkipped) {
  Value v;
  if (!isTextOctet(r.peek()) || !readers::readText(r, v, 0)) return {};
  return textField(code, textOf(v, quoteSkipped));
}
Outcome uriText(uint8_t code, Cursor& r, ParamArea&) { return text(code, r, true); }
Outcome plainText(uint8_t code, Cursor& r, ParamArea&) { return text(code, r, false); }

Outcome acceptCharset(uint8_t code, Cursor& r, ParamArea&) {
  const uint8_t b = r.peek();
  if (b == 0x1F) return {};
  Value v;
  if (!readers::readNumberOrText(r, v, 0)) return {};
  uint32_t mib = 0;
  if (v.form == wapstack::wsp::kFormText) return textField(code, v.text);
  if (v.form == wapstack::wsp::kFormShort) {
    mib = static_cast<uint32_t>(v.number);
  } else {
    // A value length around a token (the general form our encoder sends for
    // charsets without a short number, "81 05 'big5' 00"): the token. Any
    // other content is a multi-octet MIBenum.
    Cursor token{v.inner.p, v.inner.n};
    Span name;
    if (token.peek() >= 0x20 && token.peek() < 0x80 && rawText(token, name)) return textField(code, name);
    mib = low32(v.inner);
  }
  const char* name = mib <= 0x7FFFFFFFu ? SVC_wsp_decodeCharSet(static_cast<int32_t>(mib)) : nullptr;
  if (!name) return {};
  return stringField(code, name);
}

Outcome cacheControl(uint8_t code, Cursor& r, ParamArea&) {
  const Cursor start = r;
  Value v;
  if (!readers::readCacheControl(r, v, 0)) return {};
  if (v.form == wapstack::wsp::kFormShort) {
    const uint8_t b = static_cast<uint8_t>(v.number);
    if (b > 0x8A || ((0x7EBu >> (b - 0x80)) & 1u) == 0) return {};  // 0x82 and 0x84 need an argument
    return hexField(code, b, 10);
  }
  if (v.form == wapstack::wsp::kFormText) return textField(code, textOf(v, false));
  // A general form: the directive and one argument. The bytes read count,
  // not the value length.
  Cursor in{v.inner.p + 1, v.inner.n - 1};
  const uint8_t d = v.inner.p[0];
  Outcome o;
  if (d >= 0x80 && d <= 0x8B && ((0x81Cu >> (d - 0x80)) & 1u)) {  // max-age, max-stale, min-fresh, s-maxage
    Value seconds;
    if (!readers::readInteger(in, seconds, 0)) return {};
    o = hexField(d, static_cast<uint32_t>(seconds.number), 11);
  } else if (d == 0x80 || d == 0x87) {  // no-cache and private name a field
    if (!in.has(1)) return {};
    if (in.peek() >= 0x80) {
      const char* name = SVC_wsp_decodeHeader(in.peek() & 0x7F);
      if (!name) return {};
      in.skip(1);
      o = stringField(d, name);
    } else {
      if (in.peek() == 0x7F) in.skip(1);
      Span name;
      if (!in.has(1) || !rawText(in, name)) return {};
      o = textField(d, name);
    }
  } else if (d >= 0x20 && d < 0x80) {
    // A cache extension: the token, then a text or one octet of number.
    Cursor token{v.inner.p, v.inner.n};
    Span name;
    if (!rawText(token, name) || !token.has(1)) return {};
    const uint8_t e = token.peek();
    WspHeaderField* f = nullptr;
    const uint32_t tokenSize = name.n + 1;
    if (isTextOctet(e)) {
      Span value;
      if (!rawText(token, value)) return {};
      f = SVC_wsp_headerFieldInit(tokenSize, tokenSize + value.n + 1);
      if (!f) return {kNoMemory, nullptr};
      std::memcpy(f->value, value.p, value.n + 1);
    } else if (e == 0x1F) {
      return {};
    } else {
      f = SVC_wsp_headerFieldInit(tokenSize, 10);
      if (!f) return {kNoMemory, nullptr};
      writeHex(reinterpret_cast<char*>(f->value), e);
      token.skip(1);
    }
    std::memcpy(f->name, name.p, tokenSize);
    in = token;
    o = {1, f};
  } else {
    return {};
  }
  if (o.code == 1) {
    r = start;
    r.skip(static_cast<uint32_t>(in.p - start.p));
  }
  return o;
}

Outcome connection(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  if (r.peek() == 0x80) {
    r.skip(1);
    return stringField(code, "Close");
  }
  if (!isTextOctet(r.peek()) || !readers::readTokenOrText(r, v, 0)) return {};
  return textField(code, textOf(v, false));
}

Outcome contentEncoding(uint8_t code, Cursor& r, ParamArea&) {
  const uint8_t b = r.peek();
  if (b >= 0x80) {
    static const char* const kCodings[3] = {"Gzip", "Compress", "Deflate"};
    if (b > 0x82) return {};
    r.skip(1);
    return stringField(code, kCodings[b - 0x80]);
  }
  Span t;  // a text, whatever its first byte
  if (!rawText(r, t)) return {};
  return textField(code, t);
}

Outcome transferEncoding(uint8_t code, Cursor& r, ParamArea&) {
  if (r.peek() == 0x80) {
    r.skip(1);
    return hexField(code, 0x80, 3);
  }
  return text(code, r, true);
}

Outcome contentLanguage(uint8_t code, Cursor& r, ParamArea&) {
  const uint8_t b = r.peek();
  if (b >= 0x1F && b < 0x80) {
    Span t;  // a text, also after a length quote
    if (!rawText(r, t)) return {};
    return textField(code, t);
  }
  uint32_t lang = 0;
  if (b >= 0x80) {
    lang = b & 0x7Fu;
    r.skip(1);
  } else {
    Value v;  // the long form: n bytes of language code
    if (!readers::readInteger(r, v, 0)) return {};
    lang = static_cast<uint32_t>(v.number);
  }
  const char* name = lang <= 0x8C ? SVC_wsp_decodeLanguage(static_cast<int32_t>(lang)) : nullptr;
  if (!name) return {};
  return stringField(code, name);
}

Outcome contentMd5(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  if (!readers::readLengthData(r, v, 0)) return {};
  return makeField(code, v.inner.p, v.inner.n, v.inner.n);
}

Outcome contentRange(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  Cursor t = r;
  if (!readers::readContentRange(t, v, 0) || (v.notes & wapstack::wsp::kNoteLengthLeft)) return {};
  char text[24];
  int n = writeHex(text, static_cast<uint32_t>(v.number));
  text[n++] = '/';
  if (v.token == 0x80) {
    text[n++] = '*';
    text[n] = 0;
  } else {
    writeHex(text + n, static_cast<uint32_t>(v.number2));
  }
  r = t;
  return makeField(code, text, static_cast<uint32_t>(std::strlen(text)) + 1, 20);
}

Outcome contentType(uint8_t code, Cursor& r, ParamArea& params) {
  Value v;
  if (!readers::readMedia(r, v, 0)) return {};
  const char* type = nullptr;
  if (v.form == wapstack::wsp::kFormShort) {
    type = SVC_wsp_decodeContentType(static_cast<int32_t>(v.number));
  } else if (v.form == wapstack::wsp::kFormText) {
    return textField(code, v.text);
  } else if (isTextOctet(v.inner.p[0])) {
    Cursor media{v.inner.p, v.inner.n};
    Span t;
    rawText(media, t);
    Outcome o = textField(code, t);
    if (o.code == 1 && v.params.n > 0) params = {v.params.p, static_cast<int32_t>(v.params.n)};
    return o;
  } else {
    const auto number = static_cast<uint32_t>(v.number);  // a long form keeps its low 32 bits
    type = v.inner.p[0] >= 0x80  ? SVC_wsp_decodeContentType(static_cast<int32_t>(number))
           : number <= 0xFFFF ? SVC_wsp_decodeExtContentType(static_cast<int32_t>(number))
                              : nullptr;
    if (type && v.params.n > 0) params = {v.params.p, static_cast<int32_t>(v.params.n)};
  }
  if (!type) return {};
  return stringField(code, type);
}

Outcome contentDisposition(uint8_t code, Cursor& r, ParamArea& params) {
  Value v;
  if (!readers::readDisposition(r, v, 0)) return {};
  Outcome o;
  if (v.token) {
    static const char* const kNames[3] = {"form-data", "attachment", "inline"};
    o = v.token <= 0x82 ? stringField(code, kNames[v.token - 0x80], 11)
                        : hexField(code, v.token, 11);  // a disposition this side does not know
  } else {
    o = textField(code, v.text);
  }
  if (o.code == 1) params = {v.params.p, static_cast<int32_t>(v.params.n)};
  return o;
}

// Proxy-Authenticate and WWW-Authenticate: only Basic; the record holds
// the realm and whatever follows it inside the value length.
Outcome authenticate(uint8_t, Cursor& r, ParamArea&) {
  Cursor t = r, in;
  if (!wapstack::wsp::readLength(t, in) || in.left < 2 || in.peek() != 0x80) return {};
  in.skip(1);
  if (textSize(in) < 0) return {};
  r = t;
  return makeField(0xAD, in.p, in.left, in.left);
}

Outcome applicationId(uint8_t code, Cursor& r, ParamArea&) {
  const uint8_t b = r.peek();
  Value v;
  if (b > 2 && b < 0x20) return {};
  if (!(b <= 2 ? readers::readInteger(r, v, 0) : readers::readApplicationId(r, v, 0))) return {};  // 0..2 bytes of id
  if (v.form == wapstack::wsp::kFormText) return textField(code, v.text);
  const auto id = static_cast<uint32_t>(v.number);
  const char* text = id <= 0xFFFF ? SVC_wsp_decodeAppId(static_cast<int32_t>(id)) : nullptr;
  if (!text) return {};
  return stringField(code, text);
}

Outcome acceptApplication(uint8_t code, Cursor& r, ParamArea&) {
  const uint8_t b = r.peek();
  Value v;
  if (b == 0x1F || !(b <= 30 ? readers::readInteger(r, v, 0) : readers::readAcceptApplication(r, v, 0))) return {};
  if (v.form == wapstack::wsp::kFormText) return textField(code, v.text);
  if (b == 0x80) return stringField(code, "*");
  return hexField(code, static_cast<uint32_t>(v.number), b <= 30 ? 30 : 11);
}

Outcome pushFlag(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  if (!readers::readShort(r, v, 0)) return {};
  return hexField(code, static_cast<uint32_t>(v.number), 11);
}

// Profile-Warning: the warn code as one raw byte; in the value-length form
// the warn target and any date are stepped over with the rest of the value.
Outcome profileWarning(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  if (!readers::readWarnCode(r, v, 0)) return {};
  const uint8_t warn = static_cast<uint8_t>(v.number);
  return makeField(code, &warn, 1, 1);
}

Outcome contentId(uint8_t code, Cursor& r, ParamArea&) {
  Value v;
  if (!readers::readQuoted(r, v, 0)) return {};
  return textField(code, Span{v.text.p, static_cast<uint32_t>(v.span.p + v.span.n - 1 - v.text.p)});
}

// The codes this decoder reads, each with its rule; the others are not
// decoded.
constexpr wapstack::wsp::CodeRule<Rule> kDecoded[] = {
    {0x01, acceptCharset}, {0x05, integer}, {0x08, cacheControl}, {0x09, connection}, {0x0B, contentEncoding},
    {0x0C, contentLanguage}, {0x0D, integer}, {0x0E, uriText}, {0x0F, contentMd5}, {0x10, contentRange},
    {0x11, contentType}, {0x12, integer}, {0x13, uriText}, {0x14, integer}, {0x15, plainText},
    {0x16, plainText}, {0x17, integer}, {0x1B, integer}, {0x1C, uriText}, {0x1D, integer},
    {0x20, authenticate}, {0x24, uriText}, {0x26, plainText}, {0x27, transferEncoding}, {0x2B, plainText},
    {0x2D, authenticate}, {0x2E, contentDisposition}, {0x2F, applicationId}, {0x30, uriText}, {0x31, uriText},
    {0x32, acceptApplication}, {0x33, integer}, {0x34, pushFlag}, {0x35, uriText}, {0x37, profileWarning},
    {0x3D, cacheControl}, {0x3E, contentRange}, {0x3F, integer}, {0x40, contentId}, {0x44, profileWarning},
    {0x45, contentDisposition}, {0x47, cacheControl},
};
constexpr auto kRules = wapstack::wsp::rulesByCode<72>(kDecoded);

}  // namespace

extern "C" {

// Makes one block of record, name and value, like fnWSP_ResultosInit, but with room for a
// parameter chain. The areas are not cleared.
WAPSTACK_API WspHeaderField* SVC_wsp_headerFieldInit(uint32_t nameSize, uint32_t valueSize) {
  size_t total = 0;
  if (!wapstack::wsp::recordSize(sizeof(WspHeaderField), nameSize, valueSize, total)) return nullptr;
  auto* f = static_cast<WspHeaderField*>(codecMalloc(total));
  if (!f) return nullptr;
  f->name = reinterpret_cast<uint8_t*>(f + 1);
  f->value = f->name + nameSize;
  f->params = nullptr;
  // A first value only; SVC_wsp_decodeOneHeadField replaces it with the bytes used in the input.
  f->consumed = nameSize + valueSize;
  return f;
}

WAPSTACK_API int32_t SVC_wsp_decodeOneHeadField(const uint8_t* buf, int32_t len, WspHeaderField** out,
                                                const uint8_t** paramPos, int32_t* paramLen) {
  if (!buf || len < 1 || !out) return kFail;
  const uint8_t code = buf[0];
  if (code < 0x81 || code > 0xC7) return kFail;
  const Rule rule = kRules[code & 0x7F];
  Cursor r{buf + 1, static_cast<uint32_t>(len - 1)};
  if (!rule || !r.has(1)) return kFail;
  ParamArea params;
  Outcome o = rule(code, r, params);
  if (o.code != 1) return o.code;
  o.field->consumed = static_cast<uint32_t>(r.p - buf);
  if (params.length >= 0) {
    if (paramPos) *paramPos = params.pos;
    if (paramLen) *paramLen = params.length;
  }
  *out = o.field;
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_decodeHttpHeader(const uint8_t* buf, int32_t len, WspHeaderField** out) {
  if (!out) return 0;
  const uint8_t* pos = nullptr;
  int32_t count = 0;
  WspHeaderField* f = nullptr;
  // Running out of memory (254) also becomes 0 here; callers that must tell the two apart use
  // SVC_wsp_decodeOneHeadField.
  if (SVC_wsp_decodeOneHeadField(buf, len, &f, &pos, &count) != 1) return 0;
  if (f->consumed > static_cast<uint32_t>(len)) {
    SVC_wsp_freeHeader(f);
    return 0;
  }
  if (count > 0) {
    WspParameter* params = nullptr;
    // Parameters that fail to decode do not fail the header: the field is returned with params
    // null.
    if (SVC_wsp_decodeHttpParam(&pos, &count, &params) == 1) f->params = params;
  }
  *out = f;
  return 1;
}

WAPSTACK_API void SVC_wsp_freeHeader(WspHeaderField* field) {
  if (!field) return;
  // The chain is reached through the field, so it has to go first.
  SVC_wsp_freeParameter(field->params);
  wapstack::memFree(field);
}

}  // extern "C"
