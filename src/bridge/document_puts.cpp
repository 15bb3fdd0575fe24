/*
 * A C parser fills a record member, then a builder turns that record into puts_. A cache operation
 * handed over whole is split first, and its headers are decoded between those two steps.
 */
#include "bridge/document_puts.h"

namespace wapstack::bridge {

DocumentPuts::~DocumentPuts() {
  PUSH_FreeSLNode(sl_);
  PUSH_FreeSINode(si_);
  SVC_co_free(co_);
  pushutilbridge_freePushHeaders(headers_);
}

bool DocumentPuts::parseSl(const uint8_t* document, int32_t length) {
  // The parser takes a mutable pointer, so it works on a copy.
  int32_t n = length;
  if (PUSH_ParseSL(document, &n, &sl_) != 1 || sl_ == nullptr) return false;
  push::buildSlPuts(*sl_, puts_);
  return true;
}

bool DocumentPuts::parseSi(const uint8_t* document, int32_t length) {
  int32_t n = length;
  if (PUSH_ParseSI(document, &n, &si_) != 1 || si_ == nullptr) return false;
  push::buildSiPuts(*si_, puts_);
  return true;
}

bool DocumentPuts::parseCoPdu(const uint8_t* pdu, int32_t length) {
  push::PushPdu parts{};
  if (pdu == nullptr || !push::splitPushPdu(pdu, length, parts)) return false;
  return parseCo(parts.headers, parts.headerLength, parts.body, parts.bodyLength);
}

bool DocumentPuts::parseCo(const uint8_t* headers, int32_t headerLength, const uint8_t* document, int32_t length) {
  int32_t bodyLength = length;
  if (PUSH_ParseCO(document, &bodyLength, &co_) != 1 || co_ == nullptr) return false;
  headers_ = pushutilbridge_decodePushHeaders(headers, headerLength);
  push::CoHeaderField fields[kMaxCoHeaderFields];
  size_t count = coHeaderFields(headers_, fields, kMaxCoHeaderFields);
  // The array dies on return; its texts live on in headers_. An empty list gives count 0, only a
  // missing one gives null.
  push::buildCoPuts(*co_, headers_ != nullptr ? fields : nullptr, count, puts_);
  return true;
}

}  // namespace wapstack::bridge
