// MMS PDUs from arbitrary bytes, in both modes (the first byte chooses):
// every pointer of the record into data lies in the input or in the
// record's block (names of fields, tokens and media are constants), a
// decoded PDU encodes back to exactly its bytes, and written from its
// values it reads back to as many fields again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/mem.h"
#include "wapstack/mms.h"

namespace {

struct Bounds {
  const uint8_t* in;
  size_t inSize;
  const uint8_t* block;
  size_t blockSize;
  // A pointer of the record: null, or n bytes in the input or in the block.
  void check(const void* p, size_t n) const {
    if (!p) return;
    const auto* b = static_cast<const uint8_t*>(p);
    const bool input = b >= in && b + n <= in + inSize;
    const bool own = b >= block && b + n <= block + blockSize;
    if (!input && !own) std::abort();
  }
  void text(const char* s) const {
    if (s) check(s, std::strlen(s) + 1);
  }
  void text(const MmsText& t) const {
    check(t.raw, t.rawLength);
    if (t.utf8) {
      check(t.utf8, t.length + 1);
      if (t.utf8[t.length] != 0 || std::strlen(t.utf8) != t.length) std::abort();
    }
    text(t.charsetName);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  const uint32_t flags = data[0] & 1 ? MMS_DECODE_STRICT : 0;
  const uint8_t* pdu = data + 1;
  const uint32_t n = static_cast<uint32_t>(size - 1);
  MmsPdu* p = nullptr;
  MmsError e;
  if (SVC_mms_decode(pdu, n, flags, &p, &e) != MMS_OK) {
    if (p) std::abort();
    return 0;
  }
  // The block's size is not known here; the record and everything after it
  // up to the last text is what the decoder owns. Bound it by the PDU's
  // worst case: every byte a field, a part and a text several times over.
  const Bounds b{pdu, n, reinterpret_cast<const uint8_t*>(p), sizeof(MmsPdu) + size_t{n} * 1024 + 4096};
  for (uint32_t i = 0; i < p->fieldCount; ++i) {
    const MmsField& f = p->fields[i];
    b.check(&f, sizeof f);
    b.check(f.raw, f.rawLength);
    b.check(f.params, f.paramsLength);
    b.text(f.text);
    if (f.flags & MMS_FIELD_TEXTUAL) b.text(f.name);  // others name a constant table
    b.text(f.address);
    b.text(f.addressType);
    if (f.offset >= n) std::abort();
  }
  for (uint32_t i = 0; i < p->partCount; ++i) {
    const MmsPart& m = p->parts[i];
    b.check(m.data, m.length);
    if (m.data != pdu + m.offset) std::abort();
    b.check(m.headers, m.headersLength);
    b.text(m.text);
    b.text(m.contentId);
    b.text(m.contentLocation);
    b.text(m.name);
  }
  b.check(p->body, p->bodyLength);
  b.text(p->bodyText);
  // Back to its bytes.
  const int32_t size1 = SVC_mms_encode(p, 0, nullptr, 0);
  if (size1 != static_cast<int32_t>(n)) std::abort();
  std::vector<uint8_t> again(n ? n : 1);
  if (SVC_mms_encode(p, 0, again.data(), n) != size1 || std::memcmp(again.data(), pdu, n) != 0) std::abort();
  // From its values: as many fields again.
  const int32_t size2 = SVC_mms_encode(p, 1, nullptr, 0);
  if (size2 >= 0) {
    std::vector<uint8_t> values(static_cast<size_t>(size2) + 1);
    if (SVC_mms_encode(p, 1, values.data(), static_cast<uint32_t>(size2)) != size2) std::abort();
    // Fields kept raw can read differently beside values written anew (a
    // text without its NUL before, with one after); a PDU of decoded
    // fields only reads back to as many.
    bool decoded = true;
    for (uint32_t i = 0; i < p->fieldCount; ++i) decoded = decoded && p->fields[i].kind != MMS_VALUE_RAW;
    MmsPdu* q = nullptr;
    const int32_t r = SVC_mms_decode(values.data(), static_cast<uint32_t>(size2), 0, &q, nullptr);
    if (decoded && (r != MMS_OK || q->fieldCount != p->fieldCount)) std::abort();
    SVC_mms_free(q);
  } else if (size2 != MMS_BAD_ARGUMENT) {
    std::abort();
  }
  SVC_mms_free(p);
  return 0;
}
