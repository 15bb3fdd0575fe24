// The C API of the MMS layer: decoding, the accessors and the names.
#include <strings.h>

#include <cstring>

#include "common/mem.h"
#include "mms/decode.h"
#include "mms/rules.h"
#include "wapstack/mms.h"
#include "wsp/codec/grammar.h"

namespace {

namespace g = wapstack::wsp;

// The comparison ignores case, so "plmn" and "PLMN" agree. A null type gives 0, and an empty one,
// as a bare "/TYPE=" suffix leaves, gives MMS_ADDRESS_OTHER.
int32_t kindOfType(const char* type) {
  if (!type) return 0;
  if (strcasecmp(type, "PLMN") == 0) return MMS_ADDRESS_PLMN;
  if (strcasecmp(type, "IPv4") == 0) return MMS_ADDRESS_IPV4;
  if (strcasecmp(type, "IPv6") == 0) return MMS_ADDRESS_IPV6;
  return MMS_ADDRESS_OTHER;
}

}  // namespace

extern "C" {

WAPSTACK_API const char* SVC_mms_resultName(int32_t result) {
  switch (result) {
    case MMS_OK: return "ok";
    case MMS_BAD_ARGUMENT: return "bad argument";
    case MMS_TRUNCATED: return "truncated";
    case MMS_MALFORMED: return "malformed";
    case MMS_NOT_MMS: return "not an MMS PDU";
    case MMS_UNKNOWN_TYPE: return "unknown message type";
    case MMS_BAD_VERSION: return "bad MMS version";
    case MMS_FIELD_ORDER: return "fields out of order";
    case MMS_MISSING_FIELD: return "missing field";
    case MMS_DUPLICATE_FIELD: return "duplicate field";
    case MMS_UNKNOWN_FIELD: return "unknown field";
    case MMS_BAD_VALUE: return "bad value";
    case MMS_BAD_BODY: return "bad body";
    case MMS_NO_MEMORY: return "no memory";
    case MMS_TOO_SMALL: return "buffer too small";
    case MMS_TOO_LARGE: return "too large";
    case MMS_PENDING: return "pending";
    case MMS_NOT_MMS_PUSH: return "not an MMS push";
    case MMS_REQUEST_FAILED: return "request failed";
    case MMS_REPLY_STATUS: return "failure status";
    case MMS_WRONG_REPLY: return "wrong reply";
    case MMS_REFUSED: return "refused by the MMSC";
    default: return "unknown result";
  }
}

// On success the caller owns *out and releases it with SVC_mms_free. Without MMS_DECODE_COPY the
// result keeps pointers into pdu, so those bytes must outlive it.
WAPSTACK_API int32_t SVC_mms_decode(const uint8_t* pdu, uint32_t length, uint32_t flags, MmsPdu** out,
                                    MmsError* error) {
  return wapstack::mms::decode(pdu, length, flags, out, error);
}

// Fields, parts, warnings and converted texts share one block with the PDU, so this single release
// ends every pointer the accessors gave into it.
WAPSTACK_API void SVC_mms_free(MmsPdu* pdu) { wapstack::memFree(pdu); }

// nth counts from 0 among the fields of this code, in PDU order. Code 0 finds nothing, because
// textual fields carry it.
WAPSTACK_API const MmsField* SVC_mms_field(const MmsPdu* pdu, uint8_t code, uint32_t nth) {
  if (!pdu) return nullptr;
  // nth drops only when the code matches: with To, Cc, To and nth 1, the first To lowers it to 0,
  // Cc leaves it alone and the second To is returned.
  for (uint32_t i = 0; i < pdu->fieldCount; ++i)
    if (pdu->fields[i].code == code && code != 0 && nth-- == 0) return &pdu->fields[i];
  return nullptr;
}

WAPSTACK_API uint32_t SVC_mms_count(const MmsPdu* pdu, uint8_t code) {
  uint32_t n = 0;
  if (pdu && code)
    for (uint32_t i = 0; i < pdu->fieldCount; ++i) n += pdu->fields[i].code == code;
  return n;
}

// Null means an absent field, a value without text or a text in an unknown charset; an empty text
// gives "".
WAPSTACK_API const char* SVC_mms_text(const MmsPdu* pdu, uint8_t code) {
  const MmsField* f = SVC_mms_field(pdu, code, 0);
  return f ? f->text.utf8 : nullptr;
}

WAPSTACK_API int32_t SVC_mms_number(const MmsPdu* pdu, uint8_t code, uint64_t* value) {
  const MmsField* f = SVC_mms_field(pdu, code, 0);
  if (!f) return MMS_MISSING_FIELD;
  switch (f->kind) {
    case MMS_VALUE_TOKEN:
      if (value) *value = f->token;
      return MMS_OK;
    case MMS_VALUE_INTEGER:
    case MMS_VALUE_DATE:
    case MMS_VALUE_TIME:
    case MMS_VALUE_COUNT:
      if (value) *value = f->number;
      return MMS_OK;
    case MMS_VALUE_INDEXED:
      // The decoder zeroes a field before filling it, so a token of 0 means that the number holds
      // the value, as for a sent date. A status with token 0x81 gives 129. The index itself is not
      // returned.
      if (value) *value = f->text.raw || f->token == 0 ? f->number : f->token;
      return MMS_OK;
    default:
      return MMS_BAD_VALUE;
  }
}

WAPSTACK_API int32_t SVC_mms_address(const MmsPdu* pdu, uint8_t code, uint32_t nth, MmsAddress* out) {
  if (!wapstack::mms::isAddressField(code)) return MMS_BAD_ARGUMENT;
  const MmsField* f = SVC_mms_field(pdu, code, nth);
  if (!f) return MMS_MISSING_FIELD;
  if (!out) return MMS_BAD_ARGUMENT;
  std::memset(out, 0, sizeof *out);
  // This form carries no text and so has no address; it must be recognised before the null check
  // below, which would refuse it.
  if (f->kind == MMS_VALUE_FROM && f->token == MMS_TOKEN_INSERT_ADDRESS) {
    out->kind = MMS_ADDRESS_INSERT;
    return MMS_OK;
  }
  if (!f->address) return MMS_BAD_VALUE;
  out->address = f->address;
  out->type = f->addressType;
  // "12345/TYPE=PLMN" was split by the decoder and is judged by its type. Without a suffix, an '@'
  // makes an email address and anything else, such as "7255", a short code.
  out->kind = f->addressType ? kindOfType(f->addressType)
              : std::strchr(f->address, '@') ? MMS_ADDRESS_EMAIL
                                             : MMS_ADDRESS_SHORT_CODE;
  return MMS_OK;
}

WAPSTACK_API int32_t SVC_mms_time(const MmsPdu* pdu, uint8_t code, MmsTime* out) {
  const MmsField* f = SVC_mms_field(pdu, code, 0);
  if (!f) return MMS_MISSING_FIELD;
  if (f->kind != MMS_VALUE_TIME || !out) return MMS_BAD_VALUE;
  out->relative = f->token == MMS_TOKEN_RELATIVE;
  out->seconds = f->number;
  return MMS_OK;
}

// A relative time of 3600 received at 1000 gives 4600; an absolute one is returned as it is and
// received is ignored.
WAPSTACK_API uint64_t SVC_mms_timeAt(const MmsTime* time, uint64_t received) {
  if (!time) return 0;
  return time->relative ? received + time->seconds : time->seconds;
}

// The code comes without the 0x80 bit that the field's first octet has in the PDU.
WAPSTACK_API const char* SVC_mms_fieldName(uint8_t code) {
  const g::FieldDef* def = g::kMmsPage.byCode(code);
  return def ? def->name : nullptr;
}

WAPSTACK_API const char* SVC_mms_typeName(uint8_t messageType) { return g::kMmsMessageTypes.nameOf(messageType); }

WAPSTACK_API const char* SVC_mms_tokenName(uint8_t code, uint8_t token) {
  const g::FieldDef* def = g::kMmsPage.byCode(code);
  return def && def->tokens ? def->tokens->nameOf(token) : nullptr;
}

// For example 0x80 gives 0, 0xC1 gives 1, and both 0x81 and 0xE0 give 2; a value below 0x80 is no
// status and gives -1.
WAPSTACK_API int32_t SVC_mms_statusClass(uint8_t status) {
  if (status < 0x80) return -1;
  if (status == 0x80) return 0;
  if (status >= 0xC0 && status <= 0xDF) return 1;
  return 2;
}

}  // extern "C"
