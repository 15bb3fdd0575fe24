// WSP multipart (application/vnd.wap.multipart.*): an entry count, then per
// entry the headers length, the data length, the content type, the part's
// headers and its data. The reader hands out parts as spans into the
// caller's bytes; nothing is copied or allocated, and no length is trusted
// before the bytes it names are there.
#pragma once

#include <cstdint>

#include "wsp/codec/grammar.h"

namespace wapstack::wsp {

struct Part {
  Value contentType;  // read with Grammar::Media; span is the Content-type-value as sent
  Span headers;       // the part's headers after its content type (WSP's code page)
  Span data;
  uint32_t offset = 0;  // of the entry in the body
};

enum class PartStatus {
  Part,       // one more part
  End,        // every declared entry read, or the body ended between two entries
  Truncated,  // a length or count runs past the body
  Malformed,  // a content type that cannot be read, or longer than its headers length
};

class MultipartReader {
 public:
  MultipartReader(const uint8_t* body, uint32_t length);
  // Reads the entry count; Truncated when the body does not hold it.
  PartStatus start();
  PartStatus next(Part& part);
  uint32_t declared() const { return declared_; }
  uint32_t read() const { return read_; }
  // Bytes read so far; after End, where the multipart ends in the body.
  uint32_t offset() const { return static_cast<uint32_t>(c_.p - body_); }

 private:
  const uint8_t* body_;
  Cursor c_;
  uint32_t declared_ = 0;
  uint32_t read_ = 0;
};

// Writes the entry count, then one entry: the content type and headers
// given as encoded octets, the data as it is.
void writeEntryCount(Writer& w, uint32_t count);
void writeEntry(Writer& w, Span contentType, Span headers, Span data);

}  // namespace wapstack::wsp
