// Decoding one well-known WSP header field into a WspHeaderField record:
// the code byte, the value as text and the parameters of Content-Type and
// Content-Disposition. Every read stays inside the length the caller gave.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"

namespace {

using wapstack::wsp::codecMalloc;
using wapstack::wsp::isTextStart;
using wapstack::wsp::writeHex;

// Result codes that SVC_wsp_decodeOneHeadField passes to its caller; 1 means success.
constexpr int32_t kFail = 0;
constexpr int32_t kNoMemory = 254;

// Reading position inside the field: p and the bytes left from p.
struct Reader {
  // peek and skip do not check the bounds, so has, or a length already verified, must come first.
  const uint8_t* p;
  int32_t left;
  bool has(int32_t n) const { return left >= n; }
  uint8_t peek() const { return *p; }
  void skip(int32_t n) {
    p += n;
    left -= n;
  }
};

// Length with NUL of the text at r (after an optional quote), or -1 when its
// NUL is not among the bytes left.
int32_t textSize(const Reader& r) { return fnHeader_strlenN(r.p, r.left); }

// A value length: a byte 0..30, or 0x1F and a uintvar. viaInteger reads the
// 0x1F form with wsp_getIntValue (the same bytes). The length must fit in
// the bytes that follow it.
bool valueLength(Reader& r, uint32_t& length) {
  if (!r.has(1)) return false;
  uint8_t b = r.peek();
  if (b <= 30) {
    length = b;
    r.skip(1);
  } else if (b == 0x1F) {
    // Works on copies of the cursor and count, so r moves only once the uintvar has been read. 1F
    // 81 00 gives a length of 128 and moves r by three.
    const uint8_t* q = r.p + 1;
    int32_t limit = r.left - 1;
    int32_t n = wsp_expandUintVar(&q, &limit, &length);
    if (n < 0) return false;
    r.skip(1 + n);
  } else {
    return false;
  }
  // Callers depend on this bound: they cast length to int32_t and open an inner Reader of that
  // size without a further check.
  return length <= static_cast<uint32_t>(r.left);
}

// Result assembly --------------------------------------------------------

struct Outcome {
  // A code of 1 comes with a field that the receiver owns; with other codes field stays null.
  // Returning {} therefore means kFail.
  int32_t code = kFail;
  WspHeaderField* field = nullptr;
};

// A record with a one-byte name area and the given value bytes.
Outcome makeField(uint8_t nameByte, const void* value, uint32_t valueLen, uint32_t valueArea) {
  // valueArea is the space reserved and must be at least valueLen. Bytes beyond the copied value
  // are not set.
  Outcome o;
  WspHeaderField* f = SVC_wsp_headerFieldInit(1, valueArea);
  if (!f) {
    o.code = kNoMemory;
    return o;
  }
  f->name[0] = nameByte;
  if (valueLen) std::memcpy(f->value, value, valueLen);
  o.code = 1;
  o.field = f;
  return o;
}

Outcome textField(uint8_t nameByte, const uint8_t* text, int32_t sizeWithNul) {
  return makeField(nameByte, text, static_cast<uint32_t>(sizeWithNul), static_cast<uint32_t>(sizeWithNul));
}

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

// A text value at r (a leading quote 0x7F skipped when quoteSkip); the text
// and its NUL must lie in the bytes left. Moves r past it.
Outcome textValue(uint8_t nameByte, Reader& r, bool quoteSkip) {
  if (!r.has(1)) return {};
  // The quote byte 0x7F lies inside the range of isTextStart, so quoted texts reach this point and
  // lose the quote here.
  if (quoteSkip && r.peek() == 0x7F) r.skip(1);
  int32_t n = textSize(r);
  if (n < 0) return {};
  Outcome o = textField(nameByte, r.p, n);
  r.skip(n);
  return o;
}

Outcome integerValue(uint8_t nameByte, Reader& r, uint32_t area) {
  uint32_t v = 0;
  // wsp_getIntValue works directly on the members of r, so no skip follows.
  if (wsp_getIntValue(&r.p, &r.left, &v) < 0) return {};
  return hexField(nameByte, v, area);
}

// Per-header rules ------------------------------------------------------

Outcome acceptCharset(uint8_t code, Reader& r) {
  if (!r.has(1)) return {};
  uint8_t b = r.peek();
  // Takes 0 and 0x20..0x7F, which leaves 1..30 and 0x1F for the branches after the short form. In
  // the short form 0xEA stands for number 106, utf-8.
  if (isTextStart(b)) return textValue(code, r, true);
  uint32_t mib = 0;
  if (b >= 0x80) {
    mib = b & 0x7Fu;
    r.skip(1);
  } else if (b <= 30) {
    // A value length around a token (the general form our encoder sends
    // for charsets without a short number, "81 05 'big5' 00"): the token.
    // Any other content is a multi-octet MIBenum.
    if (b <= r.left - 1 && r.p[1] >= 0x20 && r.p[1] < 0x80 && fnHeader_strlenN(r.p + 1, b) > 0) {
      Reader token{r.p + 1, b};
      Outcome o = textValue(code, token, false);
      // Steps over the whole value length, so anything after the token inside it is passed too.
      if (o.code == 1) r.skip(1 + b);
      return o;
    }
    if (wsp_getIntValue(&r.p, &r.left, &mib) < 0) return {};
  } else {
    return {};
  }
  // The lookup takes a signed number; larger values would turn negative in the cast.
  if (mib > 0x7FFFFFFFu) return {};
  const char* name = SVC_wsp_decodeCharSet(static_cast<int32_t>(mib));
  if (!name) return {};
  return stringField(code, name);
}

Outcome cacheControl(uint8_t code, Reader& r) {
  if (!r.has(1)) return {};
  uint8_t b = r.peek();
  if (b >= 0x80) {
    // Bit n of the mask admits directive 0x80 + n without an argument: 0x80, 0x81, 0x83 and 0x85
    // to 0x8A. For 0x82 the mask shifted by 2 is 0x1FA, whose low bit is 0, so it is refused here.
    if (b > 0x8A || ((0x7EBu >> (b - 0x80)) & 1u) == 0) return {};
    r.skip(1);
    // The byte keeps its top bit in the text: 0x81 becomes "81".
    return hexField(code, b, 10);
  }
  if (isTextStart(b)) return textValue(code, r, false);
  uint32_t length = 0;
  if (!valueLength(r, length) || length < 1) return {};
  Reader in{r.p, static_cast<int32_t>(length)};  // the directive and its argument
  uint8_t d = in.peek();
  in.skip(1);
  Outcome o;
  // The mask admits 0x82, 0x83, 0x84 and 0x8B, the directives with a number. The record's name
  // byte is then the directive and not the header code: 82 BC gives name 0x82 and value "3c".
  if (d >= 0x80 && d <= 0x8B && ((0x81Cu >> (d - 0x80)) & 1u)) {
    o = integerValue(d, in, 11);
  } else if (d == 0x80 || d == 0x87) {
    // The argument is a header name, either as a one-byte code that is looked up or as text.
    if (!in.has(1)) return {};
    uint8_t f = in.peek();
    if (f >= 0x80) {
      const char* name = SVC_wsp_decodeHeader(f & 0x7F);
      if (!name) return {};
      in.skip(1);
      o = stringField(d, name);
    } else {
      o = textValue(d, in, true);
    }
  } else if (isTextStart(d) && d != 0) {
    // A cache extension: a token, then a text or a number.
    Reader token{in.p - 1, in.left + 1};
    // The token starts at d, which has already been passed, so the reader was set back by one
    // byte. Its size includes the NUL.
    int32_t tokenSize = textSize(token);
    if (tokenSize < 0) return {};
    token.skip(tokenSize);
    if (!token.has(1)) return {};
    uint8_t e = token.peek();
    WspHeaderField* f = nullptr;
    if (isTextStart(e)) {
      int32_t textLen = textSize(token);
      if (textLen < 0) return {};
      // Here the name area holds the whole token, while the other records have a single name byte.
      f = SVC_wsp_headerFieldInit(static_cast<uint32_t>(tokenSize),
                                  static_cast<uint32_t>(tokenSize + textLen));
      if (!f) return {kNoMemory, nullptr};
      std::memcpy(f->value, token.p, static_cast<size_t>(textLen));
      token.skip(textLen);
    } else if (e == 0x1F) {
      return {};
    } else {
      f = SVC_wsp_headerFieldInit(static_cast<uint32_t>(tokenSize), 10);
      if (!f) return {kNoMemory, nullptr};
      writeHex(reinterpret_cast<char*>(f->value), e);
      token.skip(1);
    }
    // Both kinds of argument share this copy. It must come before in is moved on, because in.p - 1
    // still marks the start of the token.
    std::memcpy(f->name, in.p - 1, static_cast<size_t>(tokenSize));
    in = token;
    o = {1, f};
  } else {
    return {};
  }
  if (o.code == 1) r.skip(static_cast<int32_t>(in.p - r.p));  // the bytes actually read
  return o;
}

Outcome contentRange(uint8_t code, Reader& r) {
  uint32_t length = 0;
  if (!valueLength(r, length)) return {};
  Reader in{r.p, static_cast<int32_t>(length)};
  uint32_t first = 0, entity = 0;
  if (wsp_expandUintVar(&in.p, &in.left, &first) < 0) return {};
  // The count is worked out again from the distance the cursor moved, so it matches the cursor for
  // the checks that follow.
  in.left = static_cast<int32_t>(length - (in.p - r.p));
  if (!in.has(1)) return {};
  bool unknown = in.peek() == 0x80;
  if (unknown) {
    in.skip(1);
  } else {
    // A copy of the cursor is read, because the skip below moves the cursor and the count
    // together.
    const uint8_t* q = in.p;
    int32_t n = wsp_expandUintVar(&q, &in.left, &entity);
    if (n < 0) return {};
    in.skip(n);
  }
  if (in.left != 0) return {};  // the value length must be used up exactly
  // Two numbers of up to eight digits, the slash and the NUL need 18 bytes.
  char text[20];
  int n = writeHex(text, first);
  text[n++] = '/';
  if (unknown) {
    text[n++] = '*';
    text[n] = 0;
  } else {
    writeHex(text + n, entity);
  }
  r.skip(static_cast<int32_t>(length));
  return makeField(code, text, static_cast<uint32_t>(std::strlen(text)) + 1, 20);
}

// Only the form with a value length can carry parameters. They are not decoded here: paramPos and
// paramLen report the bytes left after the type, still in the caller's buffer. 03 83 81 EA has
// type number 3 and leaves 81 EA as parameters.
Outcome contentType(uint8_t code, Reader& r, const uint8_t** paramPos, int32_t* paramLen) {
  if (!r.has(1)) return {};
  uint8_t b = r.peek();
  if (b >= 0x80) {
    const char* type = SVC_wsp_decodeContentType(b & 0x7F);
    if (!type) return {};
    r.skip(1);
    return stringField(code, type);
  }
  if (isTextStart(b)) return textValue(code, r, true);
  uint32_t length = 0;
  if (!valueLength(r, length) || length < 1) return {};
  Reader in{r.p, static_cast<int32_t>(length)};
  uint8_t m = in.peek();
  Outcome o;
  if (isTextStart(m)) {
    o = textValue(code, in, false);
  } else if (m >= 0x80) {
    const char* type = SVC_wsp_decodeContentType(m & 0x7F);
    if (!type) return {};
    in.skip(1);
    o = stringField(code, type);
  } else if (m <= 30) {
    uint32_t number = 0;
    // A first byte of 1..30 starts a multi-octet number, which is looked up in the extended types
    // and not in the short table.
    if (wsp_getIntValue(&in.p, &in.left, &number) < 0 || number > 0xFFFF) return {};
    const char* type = SVC_wsp_decodeExtContentType(static_cast<int32_t>(number));
    if (!type) return {};
    o = stringField(code, type);
  } else {
    return {};
  }
  if (o.code != 1) return o;
  if (in.left > 0 && paramPos && paramLen) {
    *paramPos = in.p;
    *paramLen = in.left;
  }
  // Moves over the parameters as well, so the consumed size covers the complete value.
  r.skip(static_cast<int32_t>(length));
  return o;
}

Outcome contentDisposition(uint8_t code, Reader& r, const uint8_t** paramPos, int32_t* paramLen) {
  uint32_t length = 0;
  if (!valueLength(r, length) || length < 1) return {};
  Reader in{r.p, static_cast<int32_t>(length)};
  uint8_t d = in.peek();
  Outcome o;
  if (d >= 0x80) {
    static const char* const kNames[3] = {"form-data", "attachment", "inline"};
    in.skip(1);
    // The area of 11 fits the longest name, "attachment", with its NUL. It also keeps the same
    // size for the hex text of an unknown code.
    if (d <= 0x82)
      o = stringField(code, kNames[d - 0x80], 11);
    else
      o = hexField(code, d, 11);  // a disposition this side does not know
  } else if (isTextStart(d)) {
    o = textValue(code, in, true);
  } else {
    return {};
  }
  if (o.code != 1) return o;
  // Unlike contentType, this reports a length of 0 when nothing follows, so callers must test for
  // more than zero.
  if (paramPos && paramLen) {
    *paramPos = in.p;
    *paramLen = in.left;
  }
  r.skip(static_cast<int32_t>(length));
  return o;
}

Outcome authenticate(Reader& r) {
  uint32_t length = 0;
  // Two bytes are the least possible: the scheme and the NUL of an empty realm.
  if (!valueLength(r, length) || length < 2) return {};
  if (r.peek() != 0x80) return {};  // only Basic is decoded
  Reader realm{r.p + 1, static_cast<int32_t>(length - 1)};
  // Only checks that the realm ends inside the value. The copy below takes all bytes after the
  // scheme, including the NUL.
  if (textSize(realm) < 0) return {};
  Outcome o = makeField(0xAD, realm.p, length - 1, length - 1);
  r.skip(static_cast<int32_t>(length));
  return o;
}

Outcome applicationId(uint8_t code, Reader& r) {
  if (!r.has(1)) return {};
  uint8_t b = r.peek();
  uint32_t id = 0;
  if (b >= 0x80) {
    id = b & 0x7Fu;
    r.skip(1);
  } else if (b <= 2) {
    // The limit of two octets keeps id at 65535 or below, so the cast for the lookup cannot change
    // it.
    if (wsp_getIntValue(&r.p, &r.left, &id) < 0) return {};
  } else if (b >= 0x20) {
    return textValue(code, r, true);
  } else {
    return {};
  }
  const char* text = SVC_wsp_decodeAppId(static_cast<int32_t>(id));
  if (!text) return {};
  return stringField(code, text);
}

Outcome acceptApplication(uint8_t code, Reader& r) {
  if (!r.has(1)) return {};
  uint8_t b = r.peek();
  // 0x80 must be tested before the other short numbers, since it means every application and not
  // number 0. 0x84 gives "4".
  if (b == 0x80) {
    r.skip(1);
    return stringField(code, "*");
  }
  if (b > 0x80) {
    r.skip(1);
    return hexField(code, b & 0x7Fu, 11);
  }
  if (b <= 30) return integerValue(code, r, 30);
  if (b >= 0x20) return textValue(code, r, true);
  return {};
}

Outcome profileWarning(uint8_t code, Reader& r) {
  if (!r.has(1)) return {};
  uint8_t b = r.peek();
  if (b < 0x80) {
    // Value-length form: the warn code first; the warn target and any date
    // are stepped over with the rest of the value.
    uint32_t length = 0;
    if (!valueLength(r, length) || length < 1 || r.peek() < 0x80) return {};
    uint8_t warn = r.peek() & 0x7F;
    r.skip(static_cast<int32_t>(length));
    // The value is one raw byte without a NUL and must not be read as text: 0x90 is stored as
    // 0x10.
    return makeField(code, &warn, 1, 1);
  }
  uint8_t warn = b & 0x7F;
  r.skip(1);
  return makeField(code, &warn, 1, 1);
}

Outcome contentMd5(uint8_t code, Reader& r) {
  if (!r.has(1) || r.peek() >= 0x20) return {};
  uint32_t length = 0;
  if (!valueLength(r, length)) return {};
  // The digest is copied as raw bytes and gets no NUL.
  Outcome o = makeField(code, r.p, length, length);
  r.skip(static_cast<int32_t>(length));
  return o;
}

// Picks the rule for a header code. r starts just after the code byte, and where a rule leaves it
// on success decides the consumed size, so each rule must move r past what it used. Only
// Content-Type and Content-Disposition receive the parameter outputs.
Outcome decodeValue(uint8_t code, Reader& r, const uint8_t** paramPos, int32_t* paramLen) {
  switch (code) {
    case 0x81:
      return acceptCharset(code, r);
    case 0x85: case 0x92: case 0x94: case 0x97: case 0x9B: case 0x9D: case 0xBF:
    case 0x8D: case 0xB3:
      return integerValue(code, r, 11);
    case 0x88: case 0xBD: case 0xC7:
      return cacheControl(code, r);
    case 0x89:
      if (r.has(1) && r.peek() == 0x80) {
        r.skip(1);
        return stringField(code, "Close");
      }
      if (!r.has(1) || !isTextStart(r.peek())) return {};
      return textValue(code, r, false);
    case 0x8B: {
      if (!r.has(1)) return {};
      uint8_t b = r.peek();
      if (b >= 0x80) {
        static const char* const kCodings[3] = {"Gzip", "Compress", "Deflate"};
        // Keeps the index into the three names within range.
        if (b > 0x82) return {};
        r.skip(1);
        return stringField(code, kCodings[b - 0x80]);
      }
      return textValue(code, r, false);
    }
    case 0x8C: {
      if (!r.has(1)) return {};
      uint8_t b = r.peek();
      if (b >= 0x1F && b < 0x80) return textValue(code, r, false);
      uint32_t lang = 0;
      if (b >= 0x80) {
        lang = b & 0x7Fu;
        r.skip(1);
      } else if (wsp_getIntValue(&r.p, &r.left, &lang) < 0) {
        return {};
      }
      // Numbers above 0x8C do not reach the lookup, which also keeps the cast in range.
      const char* text = lang <= 0x8C ? SVC_wsp_decodeLanguage(static_cast<int32_t>(lang)) : nullptr;
      if (!text) return {};
      return stringField(code, text);
    }
    case 0x8E: case 0x9C: case 0xA4: case 0xB0: case 0xB1: case 0xB5:
    case 0x93:
      if (!r.has(1) || !isTextStart(r.peek())) return {};
      return textValue(code, r, true);
    case 0x8F:
      return contentMd5(code, r);
    case 0x90: case 0xBE:
      return contentRange(code, r);
    case 0x91:
      return contentType(code, r, paramPos, paramLen);
    case 0x95: case 0x96: case 0xA6: case 0xAB:
      if (!r.has(1) || !isTextStart(r.peek())) return {};
      // The quote is not skipped for these headers, so a leading 0x7F stays in the value.
      return textValue(code, r, false);
    case 0xA0: case 0xAD:
      return authenticate(r);
    case 0xA7:
      if (!r.has(1)) return {};
      if (r.peek() == 0x80) {
        r.skip(1);
        // The area of 3 is exactly "80" and its NUL.
        return hexField(code, 0x80, 3);
      }
      if (!isTextStart(r.peek())) return {};
      return textValue(code, r, true);
    case 0xAE: case 0xC5:
      return contentDisposition(code, r, paramPos, paramLen);
    case 0xAF:
      return applicationId(code, r);
    case 0xB2:
      return acceptApplication(code, r);
    case 0xB4:
      if (!r.has(1) || r.peek() < 0x80) return {};
      {
        uint8_t b = r.peek();
        r.skip(1);
        return hexField(code, b & 0x7Fu, 11);
      }
    case 0xB7: case 0xC4:
      return profileWarning(code, r);
    case 0xC0:
      // An opening double quote is dropped before the text, and the byte after it must then start
      // a text.
      if (r.has(1) && r.peek() == 0x22) r.skip(1);
      if (!r.has(1) || !isTextStart(r.peek())) return {};
      return textValue(code, r, true);
    default:
      return {};  // a header this decoder does not read
  }
}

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
  uint8_t code = buf[0];
  if (code < 0x81 || code > 0xC7) return kFail;
  Reader r{buf + 1, len - 1};
  const uint8_t* pos = nullptr;
  // -1 means that no rule reported parameters. The caller's paramPos and paramLen are then left as
  // they were, so they need starting values.
  int32_t plen = -1;
  Outcome o = decodeValue(code, r, &pos, &plen);
  if (o.code != 1) return o.code;
  // Counts the code byte too, so buf + consumed is where the next header starts.
  o.field->consumed = static_cast<uint32_t>(r.p - buf);
  if (plen >= 0) {
    if (paramPos) *paramPos = pos;
    if (paramLen) *paramLen = plen;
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
