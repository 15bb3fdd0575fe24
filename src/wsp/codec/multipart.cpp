// WSP multipart decoding and encoding.
#include "wsp/codec/multipart.h"

#include <cstdint>
#include <cstring>

#include "common/mem.h"
#include "wapstack/wsp.h"

namespace wapstack::wsp {

// A null body gets length 0, so start() then fails on an empty cursor instead of reading through
// the pointer.
MultipartReader::MultipartReader(const uint8_t* body, uint32_t length) : body_(body), c_{body, body ? length : 0} {}

PartStatus MultipartReader::start() {
  // Consumed plus left is the whole length wherever the cursor stands (20 read and 30 left give
  // 50), so start() also rewinds a reader that has already walked the body.
  c_ = {body_, static_cast<uint32_t>(c_.p - body_) + c_.left};
  read_ = 0;
  // End here means that the entry count was read, not that there are no parts.
  return readUintvar(c_, declared_) ? PartStatus::End : PartStatus::Truncated;
}

PartStatus MultipartReader::next(Part& part) {
  // Running out of octets before the declared count also ends the walk normally, so read_ can stay
  // below declared_.
  if (read_ == declared_ || c_.left == 0) return PartStatus::End;
  // The entry is read through a copy; c_ moves only once the whole entry is accepted, so after a
  // failure it still stands at that entry's first octet.
  Cursor t = c_;
  uint32_t headersLength = 0, dataLength = 0;
  if (!readUintvar(t, headersLength) || !readUintvar(t, dataLength) || headersLength > t.left)
    return PartStatus::Truncated;
  Cursor headers = t.take(headersLength);
  t.skip(headersLength);
  if (dataLength > t.left) return PartStatus::Truncated;
  part = Part{};
  part.offset = offset();
  // The cursor holds just headersLength octets, so a content type cannot run into the data; what
  // readValue leaves in it is the part's header block.
  if (!readValue(Grammar::Media, headers, part.contentType)) return PartStatus::Malformed;
  part.headers = headers.span(headers.left);
  part.data = t.span(dataLength);
  t.skip(dataLength);
  c_ = t;
  ++read_;
  return PartStatus::Part;
}

void writeEntryCount(Writer& w, uint32_t count) { writeUintvar(w, count); }

// The first length covers content type and headers together: 1, 3 and 5 octets of content type,
// headers and data are written as 04 05 and then those 9 octets.
void writeEntry(Writer& w, Span contentType, Span headers, Span data) {
  writeUintvar(w, contentType.n + headers.n);
  writeUintvar(w, data.n);
  w.put(contentType.p, contentType.n);
  w.put(headers.p, headers.n);
  w.put(data.p, data.n);
}

}  // namespace wapstack::wsp

namespace {

using wapstack::wsp::Grammar;
using wapstack::wsp::MultipartReader;
using wapstack::wsp::Part;
using wapstack::wsp::PartStatus;
using wapstack::wsp::Span;
using wapstack::wsp::Writer;

int32_t errorOf(PartStatus s) {
  return s == PartStatus::Truncated ? WSP_MULTIPART_TRUNCATED : WSP_MULTIPART_MALFORMED;
}

// The media type's name: a table's, or the text in the body (NUL-terminated
// there); null for a number no table has.
const char* mediaTypeOf(const wapstack::wsp::Value& v) {
  if (v.text.p) return v.text.chars();
  // The lookups take an int32_t, and a larger number would change in the cast.
  if (v.number > 0x7FFFFFFF) return nullptr;
  const auto n = static_cast<int32_t>(v.number);
  // The form is tested first because inner is the content of a general form only. There, a first
  // octet of 0x80 or above is a Short-integer media type; an inner starting 02 03 0A is the
  // Long-integer 0x030A and goes to the extended lookup.
  const bool shortForm = v.form == wapstack::wsp::kFormShort || v.inner.p[0] >= 0x80;
  return shortForm ? SVC_wsp_decodeContentType(n) : SVC_wsp_decodeExtContentType(n);
}

// Only pointers and lengths are copied, so the caller's body must outlive the record.
WspPart recordOf(const Part& p) {
  WspPart r;
  std::memset(&r, 0, sizeof r);
  r.mediaType = mediaTypeOf(p.contentType);
  r.contentType = p.contentType.span.p;
  r.contentTypeLength = p.contentType.span.n;
  r.params = p.contentType.params.p;
  r.paramsLength = p.contentType.params.n;
  r.headers = p.headers.p;
  r.headersLength = p.headers.n;
  r.data = p.data.p;
  r.dataLength = p.data.n;
  return r;
}

// The content type of a part to encode: its octets as given (which must be
// one Content-type-value), or its media type text in binary form.
bool contentTypeOf(const WspPart& part, Writer& w) {
  // A binary content type takes precedence over mediaType. Octets left after the value are
  // refused, since a reader would take them for the start of the part's headers.
  if (part.contentType) {
    wapstack::wsp::Cursor c{part.contentType, part.contentTypeLength};
    wapstack::wsp::Value v;
    if (!wapstack::wsp::readValue(Grammar::Media, c, v) || c.left != 0) return false;
    w.put(part.contentType, part.contentTypeLength);
    return true;
  }
  return part.mediaType && wapstack::wsp::encodeValue(Grammar::Media, part.mediaType, std::strlen(part.mediaType), w);
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_wsp_decodeMultipart(const uint8_t* body, uint32_t length, WspMultipart** out) {
  if (!body || !out) return WSP_MULTIPART_BAD_ARGUMENT;
  // First the parts are counted (and every length checked), then one block
  // holds the record and exactly that many parts.
  MultipartReader reader(body, length);
  PartStatus s = reader.start();
  if (s != PartStatus::End) return errorOf(s);
  Part part;
  while ((s = reader.next(part)) == PartStatus::Part) {
  }
  if (s != PartStatus::End) return errorOf(s);
  const size_t count = reader.read();  // each part took at least three bytes of the body
  // Keeps the size computed for memAlloc from wrapping around.
  if (count > (SIZE_MAX - sizeof(WspMultipart)) / sizeof(WspPart)) return WSP_MULTIPART_NO_MEMORY;
  auto* m = static_cast<WspMultipart*>(wapstack::memAlloc(sizeof(WspMultipart) + count * sizeof(WspPart)));
  if (!m) return WSP_MULTIPART_NO_MEMORY;
  m->count = static_cast<uint32_t>(count);
  m->declared = reader.declared();
  // Must be taken before the second start(), which moves the cursor back to the beginning.
  m->consumed = reader.offset();
  m->parts = reinterpret_cast<WspPart*>(m + 1);
  reader.start();
  for (size_t i = 0; i < count && reader.next(part) == PartStatus::Part; ++i) m->parts[i] = recordOf(part);
  *out = m;
  return static_cast<int32_t>(count);
}

WAPSTACK_API int32_t SVC_wsp_encodeMultipart(const WspPart* parts, uint32_t count, uint8_t* out, uint32_t capacity) {
  if (!parts && count > 0) return WSP_MULTIPART_BAD_ARGUMENT;
  // With cap 0 this writer only counts, so the first pass checks and measures each part before out
  // is touched.
  Writer size;
  wapstack::wsp::writeEntryCount(size, count);
  for (uint32_t i = 0; i < count; ++i) {
    const WspPart& p = parts[i];
    if ((!p.headers && p.headersLength) || (!p.data && p.dataLength)) return WSP_MULTIPART_BAD_ARGUMENT;
    Writer type;
    if (!contentTypeOf(p, type)) return WSP_MULTIPART_MALFORMED;
    if (type.n + p.headersLength > 0xFFFFFFFFu) return WSP_MULTIPART_TOO_LARGE;
    wapstack::wsp::writeUintvar(size, static_cast<uint32_t>(type.n + p.headersLength));
    wapstack::wsp::writeUintvar(size, p.dataLength);
    size.n += type.n + p.headersLength + p.dataLength;
    // The total is returned as an int32_t, which holds no more than 0x7FFFFFFF.
    if (size.n > 0x7FFFFFFF) return WSP_MULTIPART_TOO_LARGE;
  }
  // A null out asks for the size needed; capacity is then ignored.
  if (!out) return static_cast<int32_t>(size.n);
  if (capacity < size.n) return WSP_MULTIPART_TOO_SMALL;
  Writer w{out, capacity, 0};
  wapstack::wsp::writeEntryCount(w, count);
  for (uint32_t i = 0; i < count; ++i) {
    const WspPart& p = parts[i];
    Writer probe;
    // The length goes before the content type, so it is measured first. The result can be dropped
    // because the first pass accepted the same part.
    contentTypeOf(p, probe);
    // The content type goes to its place right after the two lengths.
    wapstack::wsp::writeUintvar(w, static_cast<uint32_t>(probe.n + p.headersLength));
    wapstack::wsp::writeUintvar(w, p.dataLength);
    contentTypeOf(p, w);
    w.put(p.headers, p.headersLength);
    w.put(p.data, p.dataLength);
  }
  return static_cast<int32_t>(w.n);
}

}  // extern "C"
