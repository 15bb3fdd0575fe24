// The header grammar's walker over WSP's and MMS's code pages from
// arbitrary bytes. Every value that decodes and has a clean text must
// encode from that text and read back to the same text, and every value the
// writers take must read back by its grammar; every reader and the
// parameter reader run over the bytes too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "wsp/codec/grammar.h"

namespace g = wapstack::wsp;

namespace {

bool clean(const std::string& s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The text of a field's value, or "" when it has none.
std::string textOf(const g::Field& f) {
  g::TextOut probe;
  if (!g::formatValue(f, probe)) return "";
  std::string text(probe.n, '\0');
  g::TextOut out{text.data(), text.size(), 0};
  g::formatValue(f, out);
  return text;
}

// The one field of bytes, read in page.
bool readBack(const uint8_t* p, size_t n, const g::CodePage& page, g::Field& f) {
  g::Walker w(p, static_cast<uint32_t>(n), page);
  return w.next(f) == g::Walk::Field && f.decoded;
}

void checkField(const g::Field& f, const g::CodePage& page) {
  if (!f.decoded || !f.def) return;
  const std::string text = textOf(f);
  uint8_t out[8192];
  if (!text.empty() && clean(text) && text.size() < 2048) {
    g::Writer w{out, sizeof out, 0};
    const std::string value = " " + text;  // what follows the colon of a "Name: value" line
    const auto kind = g::encodeText(page, f.def->name, std::strlen(f.def->name), value.data(), value.size(), w);
    g::Field back;
    if (kind == g::TextEncoding::Binary && w.fits() &&
        (!readBack(out, w.n, page, back) || textOf(back) != text || back.def != page.byName(f.def->name, std::strlen(f.def->name))))
      std::abort();
  }
  g::Writer w{out, sizeof out, 0};
  if (g::writeField(*f.def, f.v, w) && w.fits()) {
    g::Field back;
    if (!readBack(out, w.n, page, back) || (!text.empty() && textOf(back) != text)) std::abort();
  }
}

void walk(const uint8_t* data, size_t size, const g::CodePage& page) {
  g::Walker w(data, static_cast<uint32_t>(size), page);
  g::Field f;
  for (g::Walk r; (r = w.next(f)) == g::Walk::Field;) {
    if (f.value.p < data || f.value.p + f.value.n > data + size) std::abort();
    checkField(f, page);
  }
  if (w.offset() > size) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  walk(data, size, g::kWspPage);
  walk(data, size, g::kMmsPage);
  for (uint8_t k = 0; k < static_cast<uint8_t>(g::Grammar::Count); ++k) {
    g::Cursor c{data, static_cast<uint32_t>(size)};
    g::Value v;
    if (g::readValue(static_cast<g::Grammar>(k), c, v, g::kReadLenientQuote) && v.span.n + c.left != size) std::abort();
  }
  g::Cursor c{data, static_cast<uint32_t>(size)};
  for (g::Param p; c.left && g::readParam(c, p);) {
  }
  return 0;
}
