// Decoding the parameters of Content-Type and Content-Disposition values
// into a chain of WspParameter records (name and value as text).
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"

namespace {

using wapstack::wsp::codecMalloc;
using wapstack::wsp::isTextStart;
using wapstack::wsp::writeHex;

// The parameter area being read: the caller's cursor and count.
struct Area {
  // References, so every step moves the caller's cursor and count, including the steps taken
  // before a failure.
  const uint8_t*& p;
  int32_t& left;
  bool has(int32_t n) const { return left >= n; }
  void skip(int32_t n) {
    p += n;
    left -= n;
  }
};

// A decoded value before it becomes a record: either a text in the input or
// a number written as hex text into an area of the given size.
struct Value {
  // A text pointer that is not null selects the text form, otherwise number is used. The text is
  // borrowed, from the input or from a constant string, and makeParameter copies it.
  bool ok = false;
  const uint8_t* text = nullptr;  // with its NUL
  int32_t textSize = 0;
  uint32_t number = 0;
  int32_t area = 10;
};

Value failed() { return {}; }

Value textValue(Area& a, bool quoteSkip) {
  if (!a.has(1)) return failed();
  if (quoteSkip && *a.p == 0x7F) a.skip(1);
  // The size includes the NUL, which must lie within the area.
  int32_t n = fnHeader_strlenN(a.p, a.left);
  if (n < 0) return failed();
  Value v;
  v.ok = true;
  v.text = a.p;
  v.textSize = n;
  a.skip(n);
  return v;
}

Value numberValue(uint32_t number, int32_t area = 10) {
  Value v;
  v.ok = true;
  v.number = number;
  // The area must hold the hex text with its NUL, at most 9 bytes; the default of 10 is enough.
  v.area = area;
  return v;
}

Value integerValue(Area& a) {
  uint32_t n = 0;
  if (wsp_getIntValue(&a.p, &a.left, &n) < 0) return failed();
  return numberValue(n);
}

Value shortInteger(Area& a) {
  // Needs a byte in the area, which the callers have checked. The top bit is only a marker: 0x83
  // gives 3.
  uint32_t n = *a.p & 0x7Fu;
  a.skip(1);
  return numberValue(n);
}

// The value of a well-known parameter; the code byte has been consumed.
Value wellKnownValue(uint8_t code, Area& a) {
  if (!a.has(1)) return failed();
  uint8_t c = *a.p;
  switch (code) {
    case 0x80: {  // Q: the raw uintvar
      uint32_t q = 0;
      const uint8_t* start = a.p;
      int32_t n = wsp_expandUintVar(&a.p, &a.left, &q);
      // The count is brought in line with the distance the cursor moved, before the result is
      // checked.
      a.left -= static_cast<int32_t>(a.p - start);
      if (n < 0) return failed();
      return numberValue(q, 16);
    }
    case 0x81: {  // Charset
      if (c >= 0x20 && c < 0x80) return textValue(a, true);
      uint32_t mib = 0;
      if (wsp_getIntValue(&a.p, &a.left, &mib) < 0) return failed();
      // A number without a known name, or one too large for the lookup, is reported as "utf-8" and
      // does not fail the parameter.
      const char* name = mib <= 0x7FFFFFFFu ? SVC_wsp_decodeCharSet(static_cast<int32_t>(mib)) : nullptr;
      Value v;
      v.ok = true;
      v.text = reinterpret_cast<const uint8_t*>(name ? name : "utf-8");
      v.textSize = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(v.text))) + 1;
      return v;
    }
    case 0x82:  // Level
      if (c >= 0x80) return shortInteger(a);
      // A leading 0x1F is dropped, so the byte after it has to be checked again before it is read.
      if (c == 0x1F) a.skip(1);
      if (!a.has(1) || !isTextStart(*a.p)) return failed();
      return textValue(a, true);
    case 0x83: case 0x88: case 0x8E: case 0x91: case 0x93: case 0x94: case 0x95: case 0x96: {
      if (c == 0x1F) return failed();
      if (c <= 0x1E || c >= 0x80) return integerValue(a);
      int32_t run = 0;  // bytes 0x20..0x7F, then the NUL, all within the area
      while (run < a.left && static_cast<uint8_t>(a.p[run] - 32) < 96) ++run;
      // textValue looks only for a NUL, so this scan first makes sure that every byte before it is
      // in 0x20..0x7F.
      if (run >= a.left || a.p[run] != 0) return failed();
      return textValue(a, false);
    }
    case 0x85: case 0x86: case 0x8A: case 0x8B: case 0x8C: case 0x8D: case 0x8F:
      // Only the leading 0x1F is passed; the text needs a NUL but its characters are not checked.
      if (c == 0x1F) a.skip(1);
      return textValue(a, false);
    case 0x87:  // Differences
      if (c >= 0x80) return shortInteger(a);
      return textValue(a, false);
    case 0x89:  // Type (multipart/related)
      if (c >= 0x80) return shortInteger(a);
      if (!isTextStart(c)) return failed();
      return textValue(a, false);
    case 0x90:  // Secure: no value
      // The zero byte is required and consumed, and the record gets the value "0".
      if (c != 0) return failed();
      a.skip(1);
      return numberValue(0);
    case 0x92: case 0x97: case 0x98: case 0x99: case 0x9A: case 0x9B: case 0x9C: case 0x9D:
      // Drops an opening double quote; a closing one would stay in the text.
      if (c == 0x22) a.skip(1);
      return textValue(a, false);
    default:
      return failed();
  }
}

WspParameter* makeParameter(const char* name, int32_t nameSize, const Value& v) {
  // Texts get exactly their size, numbers the area chosen when they were read.
  int32_t valueSize = v.text ? v.textSize : v.area;
  WspParameter* p = SVC_wsp_parameterInit(nameSize, valueSize);
  if (!p) return nullptr;
  std::memcpy(p->name, name, static_cast<size_t>(nameSize));
  if (v.text)
    std::memcpy(p->value, v.text, static_cast<size_t>(v.textSize));
  else
    writeHex(p->value, v.number);
  return p;
}

// Decodes one parameter at a; null when it fails.
WspParameter* decodeOne(Area& a) {
  // Needs at least one byte, which the loop in SVC_wsp_decodeHttpParam ensures.
  uint8_t b = *a.p;
  if (isTextStart(b)) {
    // Untyped: a token name, then an integer or a text.
    if (b == 0x7F) a.skip(1);
    int32_t nameSize = fnHeader_strlenN(a.p, a.left);
    if (nameSize < 0) return nullptr;
    const char* name = reinterpret_cast<const char*>(a.p);
    a.skip(nameSize);
    if (!a.has(1)) return nullptr;
    uint8_t c = *a.p;
    Value v;
    if (c == 0x1F) return nullptr;
    // The first byte tells the kind: 61 00 85 is the name "a" with the number 5, while 61 00 62 00
    // is "a" with the text "b".
    if (c <= 0x1E || c >= 0x80)
      v = integerValue(a);
    else
      v = textValue(a, true);
    if (!v.ok) return nullptr;
    return makeParameter(name, nameSize, v);
  }
  // Untyped names took the codes below 0x80 except 1..0x1F, which are refused here along with 0x84
  // and codes above 0x9D.
  if (b < 0x80 || b > 0x9D || b == 0x84) return nullptr;
  const char* name = SVC_wsp_decodeParameter(b & 0x7F);
  a.skip(1);
  Value v = wellKnownValue(b, a);
  if (!v.ok) return nullptr;
  return makeParameter(name, static_cast<int32_t>(std::strlen(name)) + 1, v);
}

}  // namespace

extern "C" {

WAPSTACK_API WspParameter* SVC_wsp_parameterInit(int32_t nameSize, int32_t valueSize) {
  // Both areas need at least one byte. The check also keeps negative sizes from becoming huge in
  // the unsigned casts.
  if (valueSize < 1 || nameSize <= 0) return nullptr;
  size_t total = 0;
  if (!wapstack::wsp::recordSize(sizeof(WspParameter), static_cast<uint64_t>(nameSize),
                                 static_cast<uint64_t>(valueSize), total))
    return nullptr;
  auto* p = static_cast<WspParameter*>(codecMalloc(total));
  if (!p) return nullptr;
  // Clears the areas too, so the bytes after a short hex text are zero.
  std::memset(p, 0, total);
  p->name = reinterpret_cast<char*>(p + 1);
  p->value = p->name + nameSize;
  p->next = nullptr;
  return p;
}

WAPSTACK_API void SVC_wsp_freeParameter(WspParameter* first) {
  while (first) {
    WspParameter* next = first->next;
    wapstack::memFree(first);
    first = next;
  }
}

// Decodes the whole area or nothing: one bad parameter releases those before it and sets *out to
// null. The cursor has moved by then. When the arguments are refused at the start, *out is not
// touched.
WAPSTACK_API int32_t SVC_wsp_decodeHttpParam(const uint8_t** cursor, int32_t* remaining, WspParameter** out) {
  if (!cursor || !*cursor || !remaining || !out || *remaining < 1) return 0;
  Area a{*cursor, *remaining};
  WspParameter* first = nullptr;
  // link points at the pointer to fill next, so the first record needs no special case and the
  // chain keeps the input order.
  WspParameter** link = &first;
  // Ends because a decoded parameter uses at least one byte, its code or the NUL of its name.
  while (a.left > 0) {
    WspParameter* p = decodeOne(a);
    if (!p) {
      SVC_wsp_freeParameter(first);
      *out = nullptr;
      return 0;
    }
    *link = p;
    link = &p->next;
  }
  *out = first;
  return 1;
}

}  // extern "C"
