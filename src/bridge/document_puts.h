// The ordered puts of one push document, built without JNI: the natives
// apply them to ContentValues and `wap push` prints them, from the same
// code. The object owns the parse record and the header list that the puts
// borrow their text from, and frees them when destroyed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bridge/push_headers.h"
#include "push/push_puts.h"
#include "wapstack/push.h"

namespace wapstack::bridge {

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
  // A whole WSP push PDU whose body is the CO document. The header block is
  // read only once the document has parsed; a header list that cannot be
  // built (no memory) leaves the header keys out.
  bool parseCoPdu(const uint8_t* pdu, int32_t length);
  // The same for a push already split: its header block and the CO document.
  bool parseCo(const uint8_t* headers, int32_t headerLength, const uint8_t* document, int32_t length);

  const push::PutList& puts() const { return puts_; }

 private:
  SLNode* sl_ = nullptr;
  SINode* si_ = nullptr;
  CONode* co_ = nullptr;
  PushHeaderList* headers_ = nullptr;
  push::PutList puts_;
};

}  // namespace wapstack::bridge
