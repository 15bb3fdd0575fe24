// Decoding the parameters of Content-Type and Content-Disposition values
// into a chain of WspParameter records (name and value as text). The
// parameters and their value grammars come from the grammar's parameter
// table; how each value becomes text is this decoder's own.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"

namespace {

using wapstack::wsp::Cursor;
using wapstack::wsp::Grammar;
using wapstack::wsp::isTextOctet;
using wapstack::wsp::Value;
using wapstack::wsp::writeHex;

// A decoded value before it becomes a record: either a text in the input or
// a number written as hex text into an area of the given size.
struct Result {
  // A text pointer that is not null selects the text form, otherwise number is used. The text is
  // borrowed, from the input or from a constant string, and makeParameter copies it.
  bool ok = false;
  const uint8_t* text = nullptr;  // with its NUL
  int32_t textSize = 0;
  uint32_t number = 0;
  int32_t area = 10;
};

Result failed() { return {}; }

Result numberValue(uint32_t number, int32_t area = 10) {
  Result v;
  v.ok = true;
  v.number = number;
  v.area = area;
  return v;
}

// A text from the cursor to its NUL, whatever its first byte (after a quote
// 0x7F when quoteSkip).
Result textValue(Cursor& a, bool quoteSkip) {
  if (!a.has(1)) return failed();
  if (quoteSkip && a.peek() == 0x7F) a.skip(1);
  const int32_t n = wapstack::wsp::textSize(a);
  if (n < 0) return failed();
  Result v;
  v.ok = true;
  v.text = a.p;
  v.textSize = n;
  a.skip(static_cast<uint32_t>(n));
  return v;
}

Result read(Grammar g, Cursor& a) {
  Value v;
  if (!wapstack::wsp::readValue(g, a, v)) return failed();
  return numberValue(static_cast<uint32_t>(v.number), g == Grammar::QValue ? 16 : 10);
}

// The value rules of the well-known parameters, by their value grammar;
// the code byte has been consumed.
using Rule = Result (*)(Cursor& a);

Result qValue(Cursor& a) { return read(Grammar::QValue, a); }  // the raw uintvar

Result charset(Cursor& a) {
  const uint8_t c = a.peek();
  if (c >= 0x20 && c < 0x80) return textValue(a, true);
  Value v;
  if (!wapstack::wsp::readValue(Grammar::Integer, a, v)) return failed();
  const auto mib = static_cast<uint32_t>(v.number);
  const char* name = mib <= 0x7FFFFFFFu ? SVC_wsp_decodeCharSet(static_cast<int32_t>(mib)) : nullptr;
  Result r;
  r.ok = true;
  r.text = reinterpret_cast<const uint8_t*>(name ? name : "utf-8");
  r.textSize = static_cast<int32_t>(std::strlen(reinterpret_cast<const char*>(r.text))) + 1;
  return r;
}

Result version(Cursor& a) {  // Level
  if (a.peek() >= 0x80) return read(Grammar::ShortInteger, a);
  if (a.peek() == 0x1F) a.skip(1);
  if (!a.has(1) || !isTextOctet(a.peek())) return failed();
  return textValue(a, true);
}

// An Integer-value, or a text of bytes 0x20..0x7F only.
Result integerOrText(Cursor& a) {
  const uint8_t c = a.peek();
  if (c == 0x1F) return failed();
  if (c <= 0x1E || c >= 0x80) return read(Grammar::Integer, a);
  uint32_t run = 0;
  while (run < a.left && static_cast<uint8_t>(a.p[run] - 32) < 96) ++run;
  if (run >= a.left || a.p[run] != 0) return failed();
  return textValue(a, false);
}

Result text(Cursor& a) {  // an optional 0x1F, then the text
  if (a.peek() == 0x1F) a.skip(1);
  return textValue(a, false);
}

Result fieldName(Cursor& a) {  // Differences
  if (a.peek() >= 0x80) return read(Grammar::ShortInteger, a);
  return textValue(a, false);
}

Result media(Cursor& a) {  // Type of multipart/related
  if (a.peek() >= 0x80) return read(Grammar::ShortInteger, a);
  if (!isTextOctet(a.peek())) return failed();
  return textValue(a, false);
}

Result noValue(Cursor& a) {  // Secure
  Value v;
  if (!wapstack::wsp::readValue(Grammar::NoValue, a, v)) return failed();
  return numberValue(0);
}

Result textValueRule(Cursor& a) {  // a quoted-string mark is skipped
  if (a.peek() == 0x22) a.skip(1);
  return textValue(a, false);
}

// This decoder's rule for each value grammar of the parameter table.
Rule ruleOf(Grammar g) {
  switch (g) {
    case Grammar::QValue: return qValue;
    case Grammar::Charset: return charset;
    case Grammar::Version: return version;
    case Grammar::Integer: case Grammar::Date: return integerOrText;
    case Grammar::ShortInteger: return integerOrText;
    case Grammar::Text: return text;
    case Grammar::FieldName: return fieldName;
    case Grammar::Media: return media;
    case Grammar::NoValue: return noValue;
    case Grammar::TextValue: return textValueRule;
    default: return nullptr;
  }
}

WspParameter* makeParameter(const char* name, int32_t nameSize, const Result& v) {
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
WspParameter* decodeOne(Cursor& a) {
  const uint8_t b = a.peek();
  if (isTextOctet(b)) {
    // Untyped: a token name, then an integer or a text.
    if (b == 0x7F) a.skip(1);
    const int32_t nameSize = wapstack::wsp::textSize(a);
    if (nameSize < 0) return nullptr;
    const char* name = reinterpret_cast<const char*>(a.p);
    a.skip(static_cast<uint32_t>(nameSize));
    if (!a.has(1)) return nullptr;
    const uint8_t c = a.peek();
    if (c == 0x1F) return nullptr;
    const Result v = c <= 0x1E || c >= 0x80 ? read(Grammar::Integer, a) : textValue(a, true);
    if (!v.ok) return nullptr;
    return makeParameter(name, nameSize, v);
  }
  if (b < 0x80) return nullptr;
  const wapstack::wsp::ParamDef* def = wapstack::wsp::paramByCode(b & 0x7F);
  const Rule rule = def ? ruleOf(def->grammar) : nullptr;
  if (!rule) return nullptr;
  a.skip(1);
  if (!a.has(1)) return nullptr;
  const Result v = rule(a);
  if (!v.ok) return nullptr;
  return makeParameter(def->name, static_cast<int32_t>(std::strlen(def->name)) + 1, v);
}

}  // namespace

extern "C" {

WAPSTACK_API WspParameter* SVC_wsp_parameterInit(int32_t nameSize, int32_t valueSize) {
  if (valueSize < 1 || nameSize <= 0) return nullptr;
  size_t total = 0;
  if (!wapstack::wsp::recordSize(sizeof(WspParameter), static_cast<uint64_t>(nameSize),
                                 static_cast<uint64_t>(valueSize), total))
    return nullptr;
  auto* p = static_cast<WspParameter*>(wapstack::wsp::codecMalloc(total));
  if (!p) return nullptr;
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

WAPSTACK_API int32_t SVC_wsp_decodeHttpParam(const uint8_t** cursor, int32_t* remaining, WspParameter** out) {
  if (!cursor || !*cursor || !remaining || !out || *remaining < 1) return 0;
  Cursor a{*cursor, static_cast<uint32_t>(*remaining)};
  WspParameter* first = nullptr;
  WspParameter** link = &first;
  int32_t result = 1;
  while (a.left > 0) {
    WspParameter* p = decodeOne(a);
    if (!p) {
      SVC_wsp_freeParameter(first);
      first = nullptr;
      result = 0;
      break;
    }
    *link = p;
    link = &p->next;
  }
  *cursor = a.p;
  *remaining = static_cast<int32_t>(a.left);
  *out = first;
  return result;
}

}  // extern "C"
