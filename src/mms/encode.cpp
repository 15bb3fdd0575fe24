// Encoding MMS PDUs: fields from their values through the header grammar's
// writers, the builders of the PDUs a handset sends, and a decoded PDU back
// to its bytes.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "wapstack/mms.h"
#include "wapstack/wsp.h"
#include "wsp/codec/grammar.h"
#include "wsp/codec/multipart.h"

namespace {

namespace g = wapstack::wsp;

g::Span spanOf(const char* s) {
  return s ? g::Span{reinterpret_cast<const uint8_t*>(s), static_cast<uint32_t>(std::strlen(s))} : g::Span{};
}

bool isAscii(g::Span s) {
  for (uint32_t i = 0; i < s.n; ++i)
    if (s.p[i] >= 0x80) return false;
  return true;
}

bool hasText(const MmsText& t) { return t.raw || t.utf8; }

// The text's octets: as sent when raw is given, else its UTF-8.
g::Span textOf(const MmsText& t) {
  if (t.raw) return {t.raw, t.rawLength};
  return spanOf(t.utf8);
}

// The text's octets and the charset form of an Encoded-string-value into v.
void encodedString(const MmsText& t, g::Value& v) {
  v.form = g::kFormText;
  v.text = textOf(t);
  if (t.charsetName) {
    v.charsetForm = g::kCharsetNamed;
    v.text2 = spanOf(t.charsetName);
  } else if (t.charset != MMS_CHARSET_NONE) {
    v.charsetForm = g::kCharsetNumber;
    v.charset = static_cast<uint32_t>(t.charset);
  } else if (!t.raw && !isAscii(v.text)) {
    v.charsetForm = g::kCharsetNumber;  // UTF-8 that is not ASCII says so
    v.charset = 106;
  }
  if (v.charsetForm != g::kCharsetNone) v.form = g::kFormLength;
}

// True when the tables give number this name (a decoded Content-Type).
bool namesNumber(const char* name, uint64_t number) {
  if (number > 0x7FFFFFFF) return false;
  const auto n = static_cast<int32_t>(number);
  const char* known = n < 0x80 ? SVC_wsp_decodeContentType(n) : SVC_wsp_decodeExtContentType(n);
  return known && strcasecmp(known, name) == 0;
}

// The Value of a field for its grammar; false when the field lacks what the
// grammar needs.
bool valueOf(const MmsField& m, g::Grammar grammar, g::Value& v) {
  const bool indexed = m.flags & MMS_FIELD_INDEXED;
  switch (grammar) {
    case g::Grammar::Text:
      if (!hasText(m.text)) return false;
      v = g::textValue(textOf(m.text));
      return true;
    case g::Grammar::EncodedString:
      if (!hasText(m.text)) return false;
      encodedString(m.text, v);
      return true;
    case g::Grammar::Token:
      v = g::tokenValue(m.token);
      return true;
    case g::Grammar::TokenOrText:
    case g::Grammar::Version:
      if (hasText(m.text)) {
        v = g::textValue(textOf(m.text));
      } else if (grammar == g::Grammar::Version) {
        v.form = g::kFormShort;
        v.number = m.number;
      } else {
        v = g::tokenValue(m.token);
      }
      return true;
    case g::Grammar::Integer:
    case g::Grammar::Date:
    case g::Grammar::MmsField:
      v = g::integerValue(m.number);
      return true;
    case g::Grammar::Media: {
      v.params = {m.params, m.paramsLength};
      if (hasText(m.text)) {
        v.form = g::kFormText;
        v.text = textOf(m.text);
      } else if (!m.mediaType || namesNumber(m.mediaType, m.number)) {
        v.form = g::kFormShort;
        v.number = m.number;
      } else if (const int32_t code = SVC_wsp_encodeContentType(m.mediaType); code >= 0) {
        // The well-known numbers the codec's encoders send (gWSP_ContentTypeLen).
        v.form = g::kFormShort;
        v.number = static_cast<uint64_t>(code);
      } else {
        v.form = g::kFormText;
        v.text = spanOf(m.mediaType);
      }
      return true;
    }
    case g::Grammar::MmsTime:
      v.token = m.token;
      v.number = m.number;
      return true;
    case g::Grammar::MmsFrom:
      if (m.token == MMS_TOKEN_ADDRESS_PRESENT) {
        if (!hasText(m.text)) return false;
        encodedString(m.text, v);
      }
      v.token = m.token;
      return true;
    case g::Grammar::MmsUri:
      if (!hasText(m.text)) return false;
      v = g::textValue(textOf(m.text));
      if (indexed) {
        v.form = g::kFormLength;
        v.number2 = m.index;
      }
      return true;
    case g::Grammar::MmsStatus:
      v = g::tokenValue(m.token);
      if (indexed) {
        v.form = g::kFormLength;
        v.number2 = m.index;
      }
      return true;
    case g::Grammar::MmsIndexedText:
    case g::Grammar::MmsSentBy:
    case g::Grammar::MmsFlags:
      if (!hasText(m.text)) return false;
      encodedString(m.text, v);
      v.number2 = m.index;
      v.token = m.token;
      return true;
    case g::Grammar::MmsSentDate:
    case g::Grammar::MmsCount:
      v.number2 = m.index;
      v.number = m.number;
      v.token = m.token;
      return true;
    case g::Grammar::MmsElement:
      if (!hasText(m.text)) return false;
      v = g::textValue(textOf(m.text));
      v.params = {m.params, m.paramsLength};
      return true;
    default:
      return false;
  }
}

// One field: its name, then its raw octets as they stand or its value.
bool writeOne(const MmsField& m, bool useRaw, g::Writer& w) {
  // Code 0 with a name is a textual header; without one, the unassigned
  // well-known code 0x80.
  if ((m.flags & MMS_FIELD_TEXTUAL) || (m.code == 0 && m.name && !(m.flags & MMS_FIELD_UNKNOWN))) {
    if (!m.name || !*m.name) return false;
    g::Writer probe;
    if (!g::writeText(probe, m.name)) return false;
    if (useRaw && m.raw) {
      g::writeText(w, m.name);
      w.put(m.raw, m.rawLength);
      return true;
    }
    if (!hasText(m.text) || !g::writeText(probe, textOf(m.text))) return false;
    g::writeText(w, m.name);
    return g::writeText(w, textOf(m.text));
  }
  if (m.code > 0x7F) return false;
  if (useRaw && m.raw && m.rawLength) {
    w.put(static_cast<uint8_t>(0x80 | m.code));
    w.put(m.raw, m.rawLength);
    return true;
  }
  const g::FieldDef* def = g::kMmsPage.byCode(m.code);
  if (!def) return false;
  g::Grammar grammar = def->grammar;
  if (m.code == MMS_RESPONSE_TEXT && (m.flags & MMS_FIELD_INDEXED)) grammar = g::Grammar::MmsIndexedText;
  g::Value v;
  if (!valueOf(m, grammar, v)) return false;
  // Message sizes are Long-integers, whatever their value.
  if (m.code == MMS_MESSAGE_SIZE || m.code == MMS_REPLY_CHARGING_SIZE) grammar = g::Grammar::Date;
  g::Writer probe;
  if (!g::writeValue(grammar, v, probe)) return false;
  w.put(static_cast<uint8_t>(0x80 | m.code));
  return g::writeValue(grammar, v, w);
}

// Writes a PDU twice if need be: a measure, then into out.
template <class Body>
int32_t emit(uint8_t* out, uint32_t capacity, Body body) {
  g::Writer size;
  const int32_t r = body(size);
  if (r != MMS_OK) return r;
  if (size.n > 0x7FFFFFFF) return MMS_TOO_LARGE;
  if (!out) return static_cast<int32_t>(size.n);
  if (capacity < size.n) return MMS_TOO_SMALL;
  g::Writer w{out, capacity, 0};
  body(w);
  return static_cast<int32_t>(w.n);
}

int32_t writeFields(const MmsField* fields, uint32_t count, bool useRaw, bool fromValues, g::Writer& w) {
  for (uint32_t i = 0; i < count; ++i) {
    const MmsField& m = fields[i];
    const bool raw = useRaw && !(fromValues && m.kind != MMS_VALUE_RAW);
    if (!writeOne(m, raw, w)) return MMS_BAD_ARGUMENT;
  }
  return MMS_OK;
}

MmsField field(uint8_t code) {
  MmsField m;
  std::memset(&m, 0, sizeof m);
  m.code = code;
  return m;
}

MmsField tokenField(uint8_t code, uint8_t token) {
  MmsField m = field(code);
  m.token = token;
  return m;
}

MmsField textField(uint8_t code, const char* text) {
  MmsField m = field(code);
  m.text.utf8 = text;
  m.text.charset = MMS_CHARSET_NONE;
  return m;
}

MmsField numberField(uint8_t code, uint64_t number) {
  MmsField m = field(code);
  m.number = number;
  return m;
}

// From: the address, or the token that has the MMSC insert the sender's.
MmsField fromField(const char* from) {
  MmsField m = textField(MMS_FROM, from);
  m.token = from ? MMS_TOKEN_ADDRESS_PRESENT : MMS_TOKEN_INSERT_ADDRESS;
  return m;
}

uint8_t versionOr(uint8_t version) { return version ? version : MMS_VERSION_1_2; }

bool isToken(uint8_t t) { return t >= 0x80; }

// The Content-type-value of a part: its well-known number where there is
// one, else the text, with a Charset parameter when it has one.
bool partType(const MmsPartSpec& p, g::Writer& w) {
  if (!p.contentType || !*p.contentType) return false;
  uint8_t params[8];
  g::Writer pw{params, sizeof params, 0};
  if (p.charset != MMS_CHARSET_NONE) {
    if (p.charset < 0) return false;
    pw.put(0x81);
    g::writeInteger(pw, static_cast<uint64_t>(p.charset));
  }
  MmsField m = field(MMS_CONTENT_TYPE);
  m.mediaType = p.contentType;
  m.params = params;
  m.paramsLength = static_cast<uint32_t>(pw.n);
  g::Value v;
  valueOf(m, g::Grammar::Media, v);
  return g::writeValue(g::Grammar::Media, v, w);
}

// A part's headers: Content-ID as a Quoted-string, Content-Location.
bool partHeaders(const MmsPartSpec& p, g::Writer& w) {
  if (p.contentId && !g::writeField(*g::kWspPage.byCode(0x40), g::textValue(p.contentId), w)) return false;
  if (p.contentLocation && !g::writeField(*g::kWspPage.byCode(0x0E), g::textValue(p.contentLocation), w))
    return false;
  return true;
}

int32_t sendReqBody(const MmsSendReq& r, g::Writer& w) {
  g::writeEntryCount(w, r.partCount);
  for (uint32_t i = 0; i < r.partCount; ++i) {
    const MmsPartSpec& p = r.parts[i];
    if (!p.data && p.length) return MMS_BAD_ARGUMENT;
    g::Writer head;
    if (!partType(p, head) || !partHeaders(p, head)) return MMS_BAD_ARGUMENT;
    if (head.n > 0xFFFFFFFFu) return MMS_TOO_LARGE;
    g::writeUintvar(w, static_cast<uint32_t>(head.n));
    g::writeUintvar(w, p.length);
    partType(p, w);
    partHeaders(p, w);
    w.put(p.data, p.length);
    if (w.n > 0x7FFFFFFF) return MMS_TOO_LARGE;
  }
  return MMS_OK;
}

// multipart.related with the SMIL part as its root (Type and Start), or
// multipart.mixed.
bool sendReqType(const MmsSendReq& r, uint8_t* params, size_t room, MmsField& m) {
  m = field(MMS_CONTENT_TYPE);
  if (r.smilPart < 0) {
    m.mediaType = "application/vnd.wap.multipart.mixed";
    return true;
  }
  const MmsPartSpec& smil = r.parts[r.smilPart];
  if (!smil.contentId || !smil.contentType) return false;
  g::Writer pw{params, room, 0};
  g::Param type;
  type.def = g::paramByCode(0x09);
  type.value = g::textValue(smil.contentType);
  g::Param start;
  start.def = g::paramByCode(0x0A);
  start.value = g::textValue(smil.contentId);
  if (!g::writeParam(pw, type) || !g::writeParam(pw, start) || !pw.fits()) return false;
  m.mediaType = "application/vnd.wap.multipart.related";
  m.params = params;
  m.paramsLength = static_cast<uint32_t>(pw.n);
  return true;
}

int32_t addressFields(const char* const* list, uint32_t count, uint8_t code, g::Writer& w) {
  if (count && !list) return MMS_BAD_ARGUMENT;
  for (uint32_t i = 0; i < count; ++i) {
    if (!list[i]) return MMS_BAD_ARGUMENT;
    const MmsField m = textField(code, list[i]);
    if (!writeOne(m, false, w)) return MMS_BAD_ARGUMENT;
  }
  return MMS_OK;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_mms_encodeFields(const MmsField* fields, uint32_t count, const uint8_t* body,
                                          uint32_t bodyLength, uint8_t* out, uint32_t capacity) {
  if ((!fields && count) || (!body && bodyLength)) return MMS_BAD_ARGUMENT;
  return emit(out, capacity, [&](g::Writer& w) {
    const int32_t r = writeFields(fields, count, true, false, w);
    w.put(body, bodyLength);
    return r;
  });
}

WAPSTACK_API int32_t SVC_mms_encode(const MmsPdu* pdu, int32_t fromValues, uint8_t* out, uint32_t capacity) {
  if (!pdu) return MMS_BAD_ARGUMENT;
  return emit(out, capacity, [&](g::Writer& w) {
    const int32_t r = writeFields(pdu->fields, pdu->fieldCount, true, fromValues != 0, w);
    w.put(pdu->body, pdu->bodyLength);
    return r;
  });
}

WAPSTACK_API int32_t SVC_mms_encodeNotifyResp(const char* transactionId, uint8_t version, uint8_t status,
                                              uint8_t reportAllowed, uint8_t* out, uint32_t capacity) {
  if (!transactionId || !isToken(status) || (reportAllowed && !isToken(reportAllowed))) return MMS_BAD_ARGUMENT;
  MmsField f[5] = {tokenField(MMS_MESSAGE_TYPE, MMS_M_NOTIFYRESP_IND), textField(MMS_TRANSACTION_ID, transactionId),
                   numberField(MMS_VERSION, versionOr(version)), tokenField(MMS_STATUS, status),
                   tokenField(MMS_REPORT_ALLOWED, reportAllowed)};
  return SVC_mms_encodeFields(f, reportAllowed ? 5 : 4, nullptr, 0, out, capacity);
}

WAPSTACK_API int32_t SVC_mms_encodeAcknowledge(const char* transactionId, uint8_t version, uint8_t reportAllowed,
                                               uint8_t* out, uint32_t capacity) {
  if (!transactionId || (reportAllowed && !isToken(reportAllowed))) return MMS_BAD_ARGUMENT;
  MmsField f[4] = {tokenField(MMS_MESSAGE_TYPE, MMS_M_ACKNOWLEDGE_IND), textField(MMS_TRANSACTION_ID, transactionId),
                   numberField(MMS_VERSION, versionOr(version)), tokenField(MMS_REPORT_ALLOWED, reportAllowed)};
  return SVC_mms_encodeFields(f, reportAllowed ? 4 : 3, nullptr, 0, out, capacity);
}

WAPSTACK_API int32_t SVC_mms_encodeReadRec(uint8_t version, const char* messageId, const char* to, const char* from,
                                           uint8_t readStatus, uint64_t date, uint8_t* out, uint32_t capacity) {
  if (!messageId || !to || !isToken(readStatus)) return MMS_BAD_ARGUMENT;
  MmsField f[7];
  uint32_t n = 0;
  f[n++] = tokenField(MMS_MESSAGE_TYPE, MMS_M_READ_REC_IND);
  f[n++] = numberField(MMS_VERSION, versionOr(version));
  f[n++] = textField(MMS_MESSAGE_ID, messageId);
  f[n++] = textField(MMS_TO, to);
  f[n++] = fromField(from);
  if (date) f[n++] = numberField(MMS_DATE, date);
  f[n++] = tokenField(MMS_READ_STATUS, readStatus);
  return SVC_mms_encodeFields(f, n, nullptr, 0, out, capacity);
}

WAPSTACK_API int32_t SVC_mms_encodeSendReq(const MmsSendReq* req, uint8_t* out, uint32_t capacity) {
  if (!req || !req->transactionId || (!req->parts && req->partCount) ||
      req->toCount + req->ccCount + req->bccCount == 0 ||
      (req->smilPart >= 0 && static_cast<uint32_t>(req->smilPart) >= req->partCount))
    return MMS_BAD_ARGUMENT;
  const MmsSendReq& r = *req;
  for (uint8_t t : {r.messageClass, r.priority, r.deliveryReport, r.readReport})
    if (t && !isToken(t)) return MMS_BAD_ARGUMENT;
  uint8_t params[512];
  MmsField type;
  if (!sendReqType(r, params, sizeof params, type)) return MMS_BAD_ARGUMENT;
  return emit(out, capacity, [&](g::Writer& w) {
    MmsField head[4] = {tokenField(MMS_MESSAGE_TYPE, MMS_M_SEND_REQ), textField(MMS_TRANSACTION_ID, r.transactionId),
                        numberField(MMS_VERSION, versionOr(r.version)), numberField(MMS_DATE, r.date)};
    int32_t e = writeFields(head, r.date ? 4 : 3, false, false, w);
    if (e != MMS_OK) return e;
    if (!writeOne(fromField(r.from), false, w)) return MMS_BAD_ARGUMENT;
    if ((e = addressFields(r.to, r.toCount, MMS_TO, w)) != MMS_OK ||
        (e = addressFields(r.cc, r.ccCount, MMS_CC, w)) != MMS_OK ||
        (e = addressFields(r.bcc, r.bccCount, MMS_BCC, w)) != MMS_OK)
      return e;
    if (r.subject && !writeOne(textField(MMS_SUBJECT, r.subject), false, w)) return MMS_BAD_ARGUMENT;
    if (r.messageClass && !writeOne(tokenField(MMS_MESSAGE_CLASS, r.messageClass), false, w)) return MMS_BAD_ARGUMENT;
    if (r.expiry) {
      MmsField expiry = numberField(MMS_EXPIRY, r.expiry);
      expiry.token = MMS_TOKEN_RELATIVE;
      writeOne(expiry, false, w);
    }
    if (r.priority) writeOne(tokenField(MMS_PRIORITY, r.priority), false, w);
    if (r.deliveryReport) writeOne(tokenField(MMS_DELIVERY_REPORT, r.deliveryReport), false, w);
    if (r.readReport) writeOne(tokenField(MMS_READ_REPORT, r.readReport), false, w);
    if (!writeOne(type, false, w)) return MMS_BAD_ARGUMENT;
    return sendReqBody(r, w);
  });
}

}  // extern "C"
