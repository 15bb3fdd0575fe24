// The ordered puts of one push document, built without JNI. The object owns
// the parse record and the header list that the puts borrow their text from,
// and frees them when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/push_headers.h"
#include "bridge/put.h"
#include "wapstack/push.h"

namespace wapstack::bridge {

// Longest list: the CO header puts and the two Invalidate keys.
constexpr size_t kMaxDocumentPuts = kMaxHeaderPuts + 2;

// Reads the header-length field of a push PDU (transaction id, PDU type, then
// a uintvar of one to five bytes at offset 2). On success *offset is the
// first byte after the field and *headerLength the value; false when the
// field has more than five bytes, runs past length, or the header block
// would run past length.
bool readPushHeaderLength(const uint8_t* pdu, int32_t length, int32_t* offset, int32_t* headerLength);

class DocumentPuts {
 public:
  DocumentPuts() = default;
  ~DocumentPuts();
  DocumentPuts(const DocumentPuts&) = delete;
  DocumentPuts& operator=(const DocumentPuts&) = delete;

  // Each parses one document of length bytes and builds its puts; false
  // (and no puts) when the parser's result is not 1. Call one of them once.
  bool parseSl(const uint8_t* document, int32_t length);
  bool parseSi(const uint8_t* document, int32_t length);
  // A whole WSP push PDU: the body is the CO document; the header block is
  // read only once the document has parsed.
  bool parseCoPdu(const uint8_t* pdu, int32_t length);

  const BridgePut* puts() const { return puts_; }
  size_t count() const { return count_; }

 private:
  void textBytes(const char* key, const char* text);
  void string(const char* key, const char* text);
  void number(const char* key, int64_t value);

  SLNode* sl_ = nullptr;
  SINode* si_ = nullptr;
  CONode* co_ = nullptr;
  PushHeaderList* headers_ = nullptr;
  BridgePut puts_[kMaxDocumentPuts] = {};
  size_t count_ = 0;
};

}  // namespace wapstack::bridge
