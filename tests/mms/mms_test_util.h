// Helpers of the MMS tests: PDUs written as hex with 'quoted text' (the
// codec tests' notation), decoded from exact-size heap copies so that the
// sanitizers catch any read past the end, and a field described as one
// line for tables of expected values.
#pragma once

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "wapstack/mms.h"
#include "wsp/codec/codec_test_util.h"

namespace mmstest {

using wsptest::hexOf;
using wsptest::hx;

// A decoded PDU, released with it.
struct Decoded {
  std::vector<uint8_t> bytes;           // the PDU (kept: the record points into it)
  std::unique_ptr<uint8_t[]> copy;      // exact-size copy the decoder read
  MmsPdu* pdu = nullptr;
  MmsError error{};
  int32_t result = 0;
  Decoded(const std::vector<uint8_t>& b, uint32_t flags) : bytes(b), copy(new uint8_t[b.empty() ? 1 : b.size()]) {
    if (!b.empty()) std::memcpy(copy.get(), b.data(), b.size());
    result = SVC_mms_decode(copy.get(), static_cast<uint32_t>(b.size()), flags, &pdu, &error);
  }
  ~Decoded() { SVC_mms_free(pdu); }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
  const MmsField& last() const { return pdu->fields[pdu->fieldCount - 1]; }
};

// An M-Send.req with every header its builder writes: a SMIL root, a UTF-8
// text and a JPEG, two To, a Cc and a Bcc.
struct SendReqFixture {
  std::string smil = "<smil><body><par><img src=\"i.jpg\"/><text src=\"t.txt\"/></par></body></smil>";
  std::string text = "gr\xc3\xbc\xc3\x9f";
  std::vector<uint8_t> jpeg = std::vector<uint8_t>(300, 0x42);
  MmsPartSpec parts[3];
  const char* to[2] = {"+358401234567/TYPE=PLMN", "a@b.example"};
  const char* cc[1] = {"c@d.example"};
  const char* bcc[1] = {"192.0.2.1/TYPE=IPv4"};
  MmsSendReq req{};
  SendReqFixture() {
    parts[0] = {"application/smil", 106, "<smil>", "s.smil", reinterpret_cast<const uint8_t*>(smil.data()),
                static_cast<uint32_t>(smil.size())};
    parts[1] = {"text/plain", 106, nullptr, "t.txt", reinterpret_cast<const uint8_t*>(text.data()),
                static_cast<uint32_t>(text.size())};
    parts[2] = {"image/jpeg", MMS_CHARSET_NONE, "<i>", "i.jpg", jpeg.data(), static_cast<uint32_t>(jpeg.size())};
    req.transactionId = "S-1";
    req.to = to;
    req.toCount = 2;
    req.cc = cc;
    req.ccCount = 1;
    req.bcc = bcc;
    req.bccCount = 1;
    req.subject = "Holiday";
    req.date = 1600000000;
    req.messageClass = MMS_CLASS_PERSONAL;
    req.priority = MMS_PRIORITY_HIGH;
    req.deliveryReport = MMS_YES;
    req.readReport = MMS_NO;
    req.expiry = 86400;
    req.parts = parts;
    req.partCount = 3;
    req.smilPart = 0;
  }
  SendReqFixture(const SendReqFixture&) = delete;
  SendReqFixture& operator=(const SendReqFixture&) = delete;
  std::vector<uint8_t> encode() const {
    std::vector<uint8_t> pdu(static_cast<size_t>(SVC_mms_encodeSendReq(&req, nullptr, 0)));
    SVC_mms_encodeSendReq(&req, pdu.data(), static_cast<uint32_t>(pdu.size()));
    return pdu;
  }
};

inline std::string utf8(const MmsText& t) { return t.utf8 ? std::string(t.utf8, t.length) : "(none)"; }

// "Subject string 'Hi' cs=106", "X-Mms-Status token 0x81 Retrieved", ...
inline std::string describe(const MmsField& f) {
  static const char* kinds[] = {"raw",   "text",    "string", "token", "integer", "date",   "time",
                                "from",  "media",   "indexed", "flag", "count",   "element"};
  std::ostringstream s;
  s << (f.name ? f.name : "(code)") << ' ' << (f.kind < 13 ? kinds[f.kind] : "?");
  if (f.kind == MMS_VALUE_TOKEN || f.kind == MMS_VALUE_TIME || f.kind == MMS_VALUE_FROM ||
      f.kind == MMS_VALUE_FLAG || f.kind == MMS_VALUE_COUNT || (f.kind == MMS_VALUE_INDEXED && f.token)) {
    char buf[8];
    std::snprintf(buf, sizeof buf, " 0x%02x", f.token);
    s << buf;
  }
  if (f.tokenName) s << ' ' << f.tokenName;
  if (f.kind == MMS_VALUE_INDEXED) s << " [" << f.index << ']';
  if (f.number || f.kind == MMS_VALUE_INTEGER || f.kind == MMS_VALUE_DATE || f.kind == MMS_VALUE_TIME ||
      f.kind == MMS_VALUE_COUNT)
    s << ' ' << f.number;
  const bool text = f.text.raw || f.text.utf8;
  if (text) s << " '" << utf8(f.text) << '\'';
  if (f.text.charset != MMS_CHARSET_NONE && text) s << " cs=" << f.text.charset;
  if (f.text.charsetName) s << " cs=" << f.text.charsetName;
  if (f.address && f.addressType) s << " addr='" << f.address << "' type=" << f.addressType;
  if (f.mediaType) s << ' ' << f.mediaType;
  if (f.paramsLength) s << " params=" << hexOf(f.params, f.paramsLength);
  if (f.flags & MMS_FIELD_INDEXED) s << " indexed";
  return s.str();
}

}  // namespace mmstest
