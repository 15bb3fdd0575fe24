#include "bridge/document_puts.h"

#include <cstring>

namespace wapstack::bridge {
namespace {

// A 32-bit field of a parse record goes to Java zero-extended.
int64_t zeroExtended(uint32_t v) { return static_cast<int64_t>(v); }
int64_t zeroExtended(int32_t v) { return static_cast<int64_t>(static_cast<uint32_t>(v)); }

}  // namespace

bool readPushHeaderLength(const uint8_t* pdu, int32_t length, int32_t* offset, int32_t* headerLength) {
  uint64_t value = 0;
  int32_t at = 2;
  for (int i = 0;; ++i) {
    if (i == 5 || at >= length) return false;
    uint8_t b = pdu[at++];
    value = (value << 7) | (b & 0x7Fu);
    if (b < 0x80) break;
  }
  if (value > static_cast<uint64_t>(length - at)) return false;
  *offset = at;
  *headerLength = static_cast<int32_t>(value);
  return true;
}

DocumentPuts::~DocumentPuts() {
  PUSH_FreeSLNode(sl_);
  PUSH_FreeSINode(si_);
  SVC_co_free(co_);
  pushutilbridge_freePushHeaders(headers_);
}

void DocumentPuts::textBytes(const char* key, const char* text) {
  puts_[count_++] = {key, BridgePut::TextBytes, text, text != nullptr ? std::strlen(text) : 0, 0};
}

void DocumentPuts::string(const char* key, const char* text) {
  puts_[count_++] = {key, BridgePut::String, text, 0, 0};
}

void DocumentPuts::number(const char* key, int64_t value) {
  puts_[count_++] = {key, BridgePut::Long, nullptr, 0, value};
}

bool DocumentPuts::parseSl(const uint8_t* document, int32_t length) {
  int32_t n = length;
  if (PUSH_ParseSL(document, &n, &sl_) != 1 || sl_ == nullptr) return false;
  textBytes("href", sl_->href);
  textBytes("content", sl_->content);
  number("charset", zeroExtended(sl_->charset));
  number("action", zeroExtended(sl_->action));
  return true;
}

bool DocumentPuts::parseSi(const uint8_t* document, int32_t length) {
  int32_t n = length;
  if (PUSH_ParseSI(document, &n, &si_) != 1 || si_ == nullptr) return false;
  textBytes("href", si_->href);
  textBytes("si_id", si_->siId);
  textBytes("content", si_->content);
  number("charset", zeroExtended(si_->charset));
  if (si_->created != 0) number("created", zeroExtended(si_->created));
  if (si_->expires != 0) number("si_expires", zeroExtended(si_->expires));
  number("action", zeroExtended(si_->action));
  return true;
}

bool DocumentPuts::parseCoPdu(const uint8_t* pdu, int32_t length) {
  int32_t offset = 0, headerLength = 0;
  if (pdu == nullptr || !readPushHeaderLength(pdu, length, &offset, &headerLength)) return false;
  int32_t bodyLength = length - offset - headerLength;
  if (PUSH_ParseCO(pdu + offset + headerLength, &bodyLength, &co_) != 1 || co_ == nullptr) return false;
  headers_ = pushutilbridge_decodePushHeaders(pdu + offset, headerLength);
  HeaderPut header[kMaxHeaderPuts];
  size_t n = headerPuts(headers_, header);
  for (size_t i = 0; i < n; ++i) {
    if (header[i].kind == HeaderPut::String) string(header[i].key, header[i].text);
    else number(header[i].key, header[i].number);
  }
  string("InvalidateObjectUri", co_->objectUri);
  string("InvalidateServiceUri", co_->serviceUri);
  return true;
}

}  // namespace wapstack::bridge
