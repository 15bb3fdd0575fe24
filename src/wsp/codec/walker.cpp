// Walking a header block field by field over its code pages.
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"

namespace wapstack::wsp {

Walker::Walker(const uint8_t* block, uint32_t length, const CodePage& page)
    : start_(block), c_{block, block ? length : 0}, initial_(&page), page_(&page), pageNumber_(page.number) {}

Walk Walker::next(Field& f) {
  if (ended_) return Walk::End;
  Cursor c = c_;
  // Code page shifts: only blocks of a WSP page have them.
  while (initial_->number != 0 && c.has(1) && (c.peek() == 0x7F || (c.peek() >= 0x01 && c.peek() <= 0x1F))) {
    uint8_t number = c.peek();
    if (number == 0x7F) {
      if (!c.has(2)) return Walk::Malformed;
      number = c.p[1];
      c.skip(2);
    } else {
      c.skip(1);
    }
    pageNumber_ = number;
    page_ = number == initial_->number ? initial_ : number == kWspPage.number ? &kWspPage : nullptr;
    c_ = c;
  }
  if (!c.has(1)) {
    ended_ = true;
    return Walk::End;
  }
  // Each member is set here: a whole-record reset is the walk's largest cost.
  f.page = page_;
  f.pageNumber = pageNumber_;
  f.offset = static_cast<uint32_t>(c.p - start_);
  const uint8_t b = c.peek();
  Grammar g = Grammar::Opaque;
  if (b >= 0x80) {
    f.code = b & 0x7F;
    f.def = page_ ? page_->byCode(f.code) : nullptr;
    f.textual = false;
    f.name = Span{};
    if (f.def) g = f.def->grammar;
    c.skip(1);
  } else {
    const int32_t size = textSize(c);
    if (size < 2) return Walk::Malformed;
    for (int32_t i = 0; i + 1 < size; ++i)
      if (!isTokenChar(c.p[i])) return Walk::Malformed;
    f.code = 0;
    f.def = nullptr;
    f.textual = true;
    f.name = c.span(static_cast<uint32_t>(size) - 1);
    g = Grammar::Text;
    c.skip(static_cast<uint32_t>(size));
  }
  if (!c.has(1)) return Walk::Malformed;
  const unsigned options = page_ ? page_->readOptions : 0;
  Cursor v = c;
  f.v = Value{};
  f.decoded = false;
  if (readValue(g, v, f.v, options)) {
    f.decoded = g != Grammar::Opaque;
  } else {
    const int32_t n = valueSize(c);
    if (n < 0) return Walk::Malformed;
    f.v = Value{};
    f.v.span = c.span(static_cast<uint32_t>(n));
    v = c;
    v.skip(static_cast<uint32_t>(n));
  }
  f.value = f.v.span;
  c_ = v;
  // The body follows such a field's value, whether the value could be read or not.
  if (f.def && (f.def->flags & kFieldEndsBlock)) ended_ = true;
  return Walk::Field;
}

}  // namespace wapstack::wsp
