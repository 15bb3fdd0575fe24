// A whole CO push PDU as nativeParseCo receives it, without a JVM: false
// means no puts; true means at most five header fields' puts, then the two
// Invalidate keys, each text valid once rewritten for NewStringUTF.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bridge/document_puts.h"
#include "bridge/mutf8.h"

namespace {

using wapstack::push::Put;
using wapstack::push::PutKind;

bool is(const Put& p, const char* key, PutKind kind) { return std::strcmp(p.key, key) == 0 && p.kind == kind; }

// A header put: a String for a URI field, a Long for Date, Authenticated
// and Trusted (these two always in that order, each 0 or 1).
size_t headerPut(const Put* p, size_t left) {
  if (is(p[0], "ContentUri", PutKind::String) || is(p[0], "ContentLocation", PutKind::String) ||
      is(p[0], "InitiatorUri", PutKind::String) || is(p[0], "Date", PutKind::Long)) {
    return 1;
  }
  if (left >= 2 && is(p[0], "Authenticated", PutKind::Long) && is(p[1], "Trusted", PutKind::Long) &&
      (p[0].number == 0 || p[0].number == 1) && (p[1].number == 0 || p[1].number == 1)) {
    return 2;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  wapstack::bridge::DocumentPuts doc;
  bool ok = doc.parseCoPdu(data, static_cast<int32_t>(size));
  const auto& puts = doc.puts();
  if (!ok) {
    if (puts.count != 0) __builtin_trap();
    return 0;
  }
  if (puts.count < 2) __builtin_trap();
  size_t i = 0, fields = 0;
  while (i < puts.count - 2) {
    size_t n = headerPut(&puts.items[i], puts.count - 2 - i);
    if (n == 0) __builtin_trap();
    i += n;
    ++fields;
  }
  if (fields > 5 || !is(puts.items[i], "InvalidateObjectUri", PutKind::String) ||
      !is(puts.items[i + 1], "InvalidateServiceUri", PutKind::String)) {
    __builtin_trap();
  }
  std::vector<char> out;
  for (size_t k = 0; k < puts.count; ++k) {
    const Put& p = puts.items[k];
    if (p.kind != PutKind::String || p.text == nullptr) continue;
    size_t n = std::strlen(p.text);
    out.resize(wapstack::bridge::modifiedUtf8Capacity(n));
    size_t written = wapstack::bridge::toModifiedUtf8(reinterpret_cast<const unsigned char*>(p.text), n, out.data());
    if (written >= out.size() || std::memchr(out.data(), 0, written) != nullptr) __builtin_trap();
  }
  return 0;
}
