/* MMS PDUs: decoding every message type of MMS encapsulation 1.0 to 1.3,
 * and encoding the ones a handset sends (M-Send.req, M-NotifyResp.ind,
 * M-Acknowledge.ind, M-Read-Rec.ind) or any list of fields.
 *
 * An MMS PDU is a block of header fields in MMS's own code page (the WSP
 * header grammar with MMS's field codes), X-Mms-Message-Type first, and for
 * M-Send.req and M-Retrieve.conf a body after Content-Type: a WSP multipart
 * whose parts are located, not copied.
 *
 *   MmsPdu* pdu = NULL;
 *   MmsError err;
 *   if (SVC_mms_decode(bytes, length, 0, &pdu, &err) == MMS_OK) {
 *     const char* url = SVC_mms_text(pdu, MMS_CONTENT_LOCATION);
 *     ...
 *     SVC_mms_free(pdu);
 *   }
 *
 * Decoding reads the caller's bytes and makes one allocation: the MmsPdu
 * record with its fields, parts, warnings and every converted text in one
 * heap block, released with SVC_mms_free (or free). Pointers named "in the
 * PDU" point into the caller's bytes and are valid as long as they are;
 * every other pointer points into the record's block. Texts are converted
 * to UTF-8 with the library's charset converters (i18n.h).
 *
 * The codec keeps no state: its functions are re-entrant, there are no
 * globals, and no byte past pdu + length is ever read. The transactions at
 * the end of this header (a push to its notification, the retrieval of a
 * message and its acknowledgement, the POST of an M-Send.req) run on the
 * caller's client instance (client.h) through the client's own calls. */
#ifndef WAPSTACK_MMS_H
#define WAPSTACK_MMS_H

#include <stddef.h>
#include <stdint.h>

#include "export.h"
#include "push_receive.h"

WAPSTACK_BEGIN_DECLS

/* ---- results ------------------------------------------------------------ */

#define MMS_OK 0
#define MMS_BAD_ARGUMENT (-1)   /* a null pointer where data is needed, or a builder field out of range */
#define MMS_TRUNCATED (-2)      /* a Value-length, text or multipart length runs past the PDU */
#define MMS_MALFORMED (-3)      /* octets that start no header field, or a value no grammar reads */
#define MMS_NOT_MMS (-4)        /* the PDU does not start with X-Mms-Message-Type */
#define MMS_UNKNOWN_TYPE (-5)   /* strict: a message type no MMS version assigns */
#define MMS_BAD_VERSION (-6)    /* strict: X-Mms-MMS-Version missing or of another major version than 1 */
#define MMS_FIELD_ORDER (-7)    /* strict: Message-Type, Transaction-ID, MMS-Version not the first fields */
#define MMS_MISSING_FIELD (-8)  /* strict: a field the message type requires is absent */
#define MMS_DUPLICATE_FIELD (-9) /* strict: a single-valued field given twice */
#define MMS_UNKNOWN_FIELD (-10) /* strict: a field code no MMS version assigns */
#define MMS_BAD_VALUE (-11)     /* strict: a value outside its field's grammar or token set */
#define MMS_BAD_BODY (-12)      /* strict: a multipart body that cannot be read to its end */
#define MMS_NO_MEMORY (-13)
#define MMS_TOO_SMALL (-14)     /* encoding: the buffer cannot hold the PDU (nothing written) */
#define MMS_TOO_LARGE (-15)     /* encoding: the PDU would exceed 2^31 - 1 bytes */
/* Transactions (the end of this header): */
#define MMS_PENDING (-16)       /* the transaction is still under way */
#define MMS_NOT_MMS_PUSH (-17)  /* a push whose content type or X-Wap-Application-Id is not MMS's */
#define MMS_REQUEST_FAILED (-18) /* the WSP request failed: MmsTransactionStatus.wspResult says how */
#define MMS_REPLY_STATUS (-19)  /* the reply's status is not a success (MmsTransactionStatus.replyStatus) */
#define MMS_WRONG_REPLY (-20)   /* the reply is not the PDU the request is answered with */
#define MMS_REFUSED (-21)       /* the MMSC's PDU says it failed: a Response-Status or Retrieve-Status
                                   other than Ok (MmsTransactionStatus.mmsStatus) */

/* A short English name of a result code ("truncated", "missing field"...);
 * a constant string, never NULL. */
WAPSTACK_API const char* SVC_mms_resultName(int32_t result);

/* ---- field codes and values ---------------------------------------------- */

/* Field codes (the wire octet is code | 0x80). */
#define MMS_BCC 0x01
#define MMS_CC 0x02
#define MMS_CONTENT_LOCATION 0x03
#define MMS_CONTENT_TYPE 0x04
#define MMS_DATE 0x05
#define MMS_DELIVERY_REPORT 0x06
#define MMS_DELIVERY_TIME 0x07
#define MMS_EXPIRY 0x08
#define MMS_FROM 0x09
#define MMS_MESSAGE_CLASS 0x0A
#define MMS_MESSAGE_ID 0x0B
#define MMS_MESSAGE_TYPE 0x0C
#define MMS_VERSION 0x0D
#define MMS_MESSAGE_SIZE 0x0E
#define MMS_PRIORITY 0x0F
#define MMS_READ_REPORT 0x10
#define MMS_REPORT_ALLOWED 0x11
#define MMS_RESPONSE_STATUS 0x12
#define MMS_RESPONSE_TEXT 0x13
#define MMS_SENDER_VISIBILITY 0x14
#define MMS_STATUS 0x15
#define MMS_SUBJECT 0x16
#define MMS_TO 0x17
#define MMS_TRANSACTION_ID 0x18
#define MMS_RETRIEVE_STATUS 0x19
#define MMS_RETRIEVE_TEXT 0x1A
#define MMS_READ_STATUS 0x1B
#define MMS_REPLY_CHARGING 0x1C
#define MMS_REPLY_CHARGING_DEADLINE 0x1D
#define MMS_REPLY_CHARGING_ID 0x1E
#define MMS_REPLY_CHARGING_SIZE 0x1F
#define MMS_PREVIOUSLY_SENT_BY 0x20
#define MMS_PREVIOUSLY_SENT_DATE 0x21
#define MMS_STORE 0x22
#define MMS_MM_STATE 0x23
#define MMS_MM_FLAGS 0x24
#define MMS_STORE_STATUS 0x25
#define MMS_STORE_STATUS_TEXT 0x26
#define MMS_STORED 0x27
#define MMS_ATTRIBUTES 0x28
#define MMS_TOTALS 0x29
#define MMS_MBOX_TOTALS 0x2A
#define MMS_QUOTAS 0x2B
#define MMS_MBOX_QUOTAS 0x2C
#define MMS_MESSAGE_COUNT 0x2D
#define MMS_CONTENT 0x2E
#define MMS_START 0x2F
#define MMS_ADDITIONAL_HEADERS 0x30
#define MMS_DISTRIBUTION_INDICATOR 0x31
#define MMS_ELEMENT_DESCRIPTOR 0x32
#define MMS_LIMIT 0x33
#define MMS_RECOMMENDED_RETRIEVAL_MODE 0x34
#define MMS_RECOMMENDED_RETRIEVAL_MODE_TEXT 0x35
#define MMS_STATUS_TEXT 0x36
#define MMS_APPLIC_ID 0x37
#define MMS_REPLY_APPLIC_ID 0x38
#define MMS_AUX_APPLIC_INFO 0x39
#define MMS_CONTENT_CLASS 0x3A
#define MMS_DRM_CONTENT 0x3B
#define MMS_ADAPTATION_ALLOWED 0x3C
#define MMS_REPLACE_ID 0x3D
#define MMS_CANCEL_ID 0x3E
#define MMS_CANCEL_STATUS 0x3F

/* Message types (X-Mms-Message-Type). */
#define MMS_M_SEND_REQ 0x80
#define MMS_M_SEND_CONF 0x81
#define MMS_M_NOTIFICATION_IND 0x82
#define MMS_M_NOTIFYRESP_IND 0x83
#define MMS_M_RETRIEVE_CONF 0x84
#define MMS_M_ACKNOWLEDGE_IND 0x85
#define MMS_M_DELIVERY_IND 0x86
#define MMS_M_READ_REC_IND 0x87
#define MMS_M_READ_ORIG_IND 0x88
#define MMS_M_FORWARD_REQ 0x89
#define MMS_M_FORWARD_CONF 0x8A
#define MMS_M_MBOX_STORE_REQ 0x8B
#define MMS_M_MBOX_STORE_CONF 0x8C
#define MMS_M_MBOX_VIEW_REQ 0x8D
#define MMS_M_MBOX_VIEW_CONF 0x8E
#define MMS_M_MBOX_UPLOAD_REQ 0x8F
#define MMS_M_MBOX_UPLOAD_CONF 0x90
#define MMS_M_MBOX_DELETE_REQ 0x91
#define MMS_M_MBOX_DELETE_CONF 0x92
#define MMS_M_MBOX_DESCR 0x93
#define MMS_M_DELETE_REQ 0x94
#define MMS_M_DELETE_CONF 0x95
#define MMS_M_CANCEL_REQ 0x96
#define MMS_M_CANCEL_CONF 0x97

/* Token values used by the builders. */
#define MMS_YES 0x80
#define MMS_NO 0x81
#define MMS_STATUS_EXPIRED 0x80
#define MMS_STATUS_RETRIEVED 0x81
#define MMS_STATUS_REJECTED 0x82
#define MMS_STATUS_DEFERRED 0x83
#define MMS_STATUS_UNRECOGNISED 0x84
#define MMS_READ_STATUS_READ 0x80
#define MMS_READ_STATUS_DELETED 0x81
#define MMS_CLASS_PERSONAL 0x80
#define MMS_CLASS_ADVERTISEMENT 0x81
#define MMS_CLASS_INFORMATIONAL 0x82
#define MMS_CLASS_AUTO 0x83
#define MMS_PRIORITY_LOW 0x80
#define MMS_PRIORITY_NORMAL 0x81
#define MMS_PRIORITY_HIGH 0x82
#define MMS_RESPONSE_OK 0x80
#define MMS_TOKEN_ABSOLUTE 0x80       /* Expiry, Delivery-Time, Reply-Charging-Deadline: a date */
#define MMS_TOKEN_RELATIVE 0x81       /* ... seconds from now */
#define MMS_TOKEN_ADDRESS_PRESENT 0x80 /* From: an address follows */
#define MMS_TOKEN_INSERT_ADDRESS 0x81  /* From: the MMSC inserts the sender's address */

/* MMS versions as sent: major << 4 | minor (minor 0x0F: a major version only). */
#define MMS_VERSION_1_0 0x10
#define MMS_VERSION_1_1 0x11
#define MMS_VERSION_1_2 0x12
#define MMS_VERSION_1_3 0x13

/* ---- texts ----------------------------------------------------------------- */

/* MmsText.charset when the text came as a plain Text-string, without one. */
#define MMS_CHARSET_NONE (-1)
/* MmsText.charset for Any-charset ("*"). */
#define MMS_CHARSET_ANY 0

/* MmsText.status flags. */
#define MMS_TEXT_CONVERTED 0x01  /* utf8 holds the text (set for every text the decoder could convert) */
#define MMS_TEXT_REPLACED 0x02   /* bytes the charset does not define became U+FFFD */
#define MMS_TEXT_BOM 0x04        /* a byte order mark was stripped */
#define MMS_TEXT_UNKNOWN_CHARSET 0x08 /* Any-charset, a MIBenum or name without a converter: utf8 is NULL, raw kept */

/* A text of a field or a text part. raw is the text as sent, in the PDU
 * (without Quote, Value-length, charset or terminating NUL); utf8 its
 * UTF-8, NUL-terminated, in the record's block. A text without charset
 * is read as UTF-8 (of which US-ASCII is a part), as is charset utf-8:
 * valid UTF-8 passes through as its bytes, characters beyond U+FFFF
 * included, a byte order mark is stripped, an ill-formed sequence becomes
 * U+FFFD. UTF-16 and ISO-10646-UCS-2 are read after their byte order
 * mark, big-endian without one, surrogate pairs joined. Every other
 * charset goes through the converters of i18n.h. A U+0000 character
 * becomes U+FFFD, so utf8 holds no NUL before its end. */
typedef struct MmsText {
  const char* utf8;        /* NULL when not converted (MMS_TEXT_UNKNOWN_CHARSET) or absent */
  uint32_t length;         /* bytes of utf8 before its NUL */
  const uint8_t* raw;      /* in the PDU */
  uint32_t rawLength;
  int32_t charset;         /* the MIBenum sent, MMS_CHARSET_ANY, or MMS_CHARSET_NONE */
  const char* charsetName; /* a charset sent by name (Token-text), else NULL */
  uint32_t status;         /* MMS_TEXT_* */
} MmsText;

/* ---- decoded PDU ------------------------------------------------------- */

/* What a field's value holds (MmsField.kind). */
#define MMS_VALUE_RAW 0       /* not decoded: only raw (an unassigned code, or a value outside its grammar) */
#define MMS_VALUE_TEXT 1      /* text (Text-string: Message-ID, Transaction-ID, Content-Location ...) */
#define MMS_VALUE_STRING 2    /* text (Encoded-string-value: Subject, To, Response-Text ...) */
#define MMS_VALUE_TOKEN 3     /* token (Yes/No, statuses, classes, message type); a Message-Class or
                                 Version sent as text is MMS_VALUE_TEXT */
#define MMS_VALUE_INTEGER 4   /* number (Message-Size, counts; Version: major << 4 | minor) */
#define MMS_VALUE_DATE 5      /* number: seconds since 1970 */
#define MMS_VALUE_TIME 6      /* token MMS_TOKEN_ABSOLUTE (number a date) or MMS_TOKEN_RELATIVE (number seconds) */
#define MMS_VALUE_FROM 7      /* token: MMS_TOKEN_ADDRESS_PRESENT with text, or MMS_TOKEN_INSERT_ADDRESS */
#define MMS_VALUE_MEDIA 8     /* Content-Type: number (well-known) or text (a media type sent as text),
                                 mediaType its name; params */
#define MMS_VALUE_INDEXED 9   /* indexed forms and forwarding records: index, then token, text or number */
#define MMS_VALUE_FLAG 10     /* MM-Flags: token (0x80 add, 0x81 remove, 0x82 filter), text */
#define MMS_VALUE_COUNT 11    /* Mbox-Totals, Mbox-Quotas: token (0x80 messages, 0x81 size), number */
#define MMS_VALUE_ELEMENT 12  /* Element-Descriptor: text (the content reference), params */

/* MmsField.flags. */
#define MMS_FIELD_TEXTUAL 0x01 /* an application header: name and a Text-string value */
#define MMS_FIELD_UNKNOWN 0x02 /* a code no MMS version assigns */
#define MMS_FIELD_INDEXED 0x04 /* an indexed form (M-Mbox-Delete.conf, M-Delete.conf) */

typedef struct MmsField {
  uint8_t code;            /* field code; 0 for a textual (application) header */
  uint8_t kind;            /* MMS_VALUE_* */
  uint8_t token;           /* a token value or a general form's leading token (see kind) */
  uint8_t flags;           /* MMS_FIELD_* */
  const char* name;        /* "Subject"; a textual header's own name (in the PDU); NULL for a code
                              no MMS version assigns */
  const char* tokenName;   /* the name of token ("Yes", "Retrieved", "m-send-req"), or NULL */
  uint64_t number;
  uint64_t index;          /* MMS_VALUE_INDEXED: the Status-count-value or Forwarded-count-value */
  MmsText text;
  const char* address;     /* To, Cc, Bcc, From, Previously-Sent-By: the address without a /TYPE= suffix
                              (NUL-terminated), else NULL */
  const char* addressType; /* the suffix's type ("PLMN", "IPv4", ...; as sent) or NULL for none */
  const char* mediaType;   /* MMS_VALUE_MEDIA: the media type's name, NULL for a number no table has */
  const uint8_t* params;   /* MEDIA, ELEMENT: the parameter octets, in the PDU */
  uint32_t paramsLength;
  const uint8_t* raw;      /* the value's octets, in the PDU */
  uint32_t rawLength;
  uint32_t offset;         /* of the field's first octet in the PDU */
} MmsField;

/* One part of a multipart body. */
typedef struct MmsPart {
  const char* contentType;     /* the media type ("image/jpeg"); NULL for a number no table has */
  const uint8_t* params;       /* its parameters, in the PDU */
  uint32_t paramsLength;
  const char* contentId;       /* Content-ID as sent, angle brackets kept, a Quote stripped; or NULL */
  const char* contentLocation; /* Content-Location as sent, or NULL */
  const char* name;            /* the Name parameter of the content type, or NULL */
  int32_t charset;             /* the Charset parameter's MIBenum, or MMS_CHARSET_NONE */
  uint32_t offset;             /* of the part's data in the PDU */
  uint32_t length;             /* bytes of data */
  const uint8_t* data;         /* in the PDU */
  const uint8_t* headers;      /* the part's WSP headers after its content type, in the PDU */
  uint32_t headersLength;
  MmsText text;                /* text/... and application/smil parts: the data as UTF-8; else zero */
} MmsPart;

/* A deviation the tolerant decoder stepped over. */
typedef struct MmsWarning {
  int32_t code;     /* the MMS_* result a strict decode gives for it */
  uint32_t offset;  /* of the field (or part) in the PDU */
  uint8_t field;    /* the field code, 0 when none or textual */
  const char* message; /* constant English text, never NULL */
} MmsWarning;

typedef struct MmsPdu {
  uint8_t messageType;       /* X-Mms-Message-Type's octet */
  uint8_t version;           /* major << 4 | minor; 0 when absent */
  const char* typeName;      /* "m-notification-ind", or NULL for an unknown type */
  uint32_t fieldCount;
  const MmsField* fields;    /* in the order sent; Content-Type last where there is a body */
  const uint8_t* body;       /* after Content-Type, in the PDU; NULL when there is no Content-Type */
  uint32_t bodyOffset;
  uint32_t bodyLength;
  const char* contentType;   /* the PDU's media type, or NULL */
  const char* start;         /* multipart/related: the Start parameter (the root's Content-ID), or NULL */
  const char* rootType;      /* multipart/related: the Type parameter (the root's media type), or NULL */
  uint32_t partCount;        /* 0 for a body that is not multipart; a part that is itself a multipart
                                is located as one part, not opened */
  uint32_t partsDeclared;    /* the multipart's entry count */
  const MmsPart* parts;
  MmsText bodyText;          /* a body that is one text entity (not multipart), as for a part */
  uint32_t warningCount;
  const MmsWarning* warnings;
} MmsPdu;

/* Where a decode stopped: result, the field it was reading and its offset. */
typedef struct MmsError {
  int32_t code;        /* the MMS_* result */
  uint32_t offset;     /* of the field or part in the PDU */
  uint8_t field;       /* its code; 0 when none */
  const char* fieldName; /* constant, or NULL */
  const char* message; /* constant English text */
} MmsError;

/* SVC_mms_decode flags. */
#define MMS_DECODE_STRICT 0x01 /* the first violation is the result (see below) */
#define MMS_DECODE_COPY 0x02   /* the record holds a copy of the PDU (in its one block, length bytes
                                  more), and every pointer "in the PDU" points into that copy: the
                                  record no longer needs the caller's bytes */

/* Decodes one PDU of length bytes.
 *
 * Tolerant (flags 0): every field that can be read is returned; a field
 * outside its grammar is kept as MMS_VALUE_RAW, an unassigned code with
 * its raw octets, and each deviation (unknown codes, types, tokens or
 * charsets, a missing mandatory field, fields out of order or repeated, a
 * body that ends early) becomes a warning. The result is MMS_OK unless
 * the first octet is no X-Mms-Message-Type (MMS_NOT_MMS), or a length runs
 * past the end or octets start no field: then MMS_TRUNCATED or
 * MMS_MALFORMED, in both modes.
 *
 * Strict (MMS_DECODE_STRICT): the first deviation is the result and *out
 * stays NULL. The fields are checked as they are read (assigned codes and
 * token values only, values in their grammar's forms, single-valued fields
 * once), then the headers as a whole (a major version of 1, a known
 * message type, the fields it requires, Message-Type, Transaction-ID and
 * MMS-Version first and in that order), then the body (read to its end).
 *
 * error (may be NULL) receives where decoding stopped, or code MMS_OK.
 * Returns MMS_OK and *out, one block the caller releases with
 * SVC_mms_free; on any other result *out is NULL. No allocation is made
 * before the whole PDU has been read, and it is sized by what was read. */
WAPSTACK_API int32_t SVC_mms_decode(const uint8_t* pdu, uint32_t length, uint32_t flags, MmsPdu** out,
                                    MmsError* error);

/* Releases a decoded PDU (NULL is ignored). Same as free. */
WAPSTACK_API void SVC_mms_free(MmsPdu* pdu);

/* ---- accessors ------------------------------------------------------------ */

/* The nth (from 0) field with the code, or NULL. */
WAPSTACK_API const MmsField* SVC_mms_field(const MmsPdu* pdu, uint8_t code, uint32_t nth);
/* The number of fields with the code. */
WAPSTACK_API uint32_t SVC_mms_count(const MmsPdu* pdu, uint8_t code);
/* The UTF-8 text of the first field with the code (Subject, Transaction-ID,
 * Message-ID, Content-Location, Response-Text, ...; From's address text), in
 * the record's block; NULL when the field is absent or its text was not
 * converted. An empty text is "", distinct from an absent field. */
WAPSTACK_API const char* SVC_mms_text(const MmsPdu* pdu, uint8_t code);
/* The number or token of the first field with the code: a token octet
 * (Yes/No, Status, Priority ...), an integer (Message-Size), a date, a
 * time's seconds. MMS_OK and *value; MMS_MISSING_FIELD when absent,
 * MMS_BAD_VALUE when the field holds no number. */
WAPSTACK_API int32_t SVC_mms_number(const MmsPdu* pdu, uint8_t code, uint64_t* value);

/* Address kinds (MmsAddress.kind). */
#define MMS_ADDRESS_PLMN 1        /* /TYPE=PLMN: a phone number */
#define MMS_ADDRESS_IPV4 2
#define MMS_ADDRESS_IPV6 3
#define MMS_ADDRESS_OTHER 4       /* another /TYPE= */
#define MMS_ADDRESS_EMAIL 5       /* no suffix, holds an @ */
#define MMS_ADDRESS_SHORT_CODE 6  /* no suffix, no @: a short code or a bare number */
#define MMS_ADDRESS_INSERT 7      /* From: the MMSC inserts it (address NULL) */

typedef struct MmsAddress {
  const char* address;  /* UTF-8, without the /TYPE= suffix; in the record's block */
  const char* type;     /* the suffix's type as sent ("PLMN", "plmn"), or NULL */
  int32_t kind;         /* MMS_ADDRESS_* (the type compared without regard to case) */
} MmsAddress;
/* The nth address of To, Cc or Bcc, From (nth 0), or Previously-Sent-By.
 * MMS_OK and *out; MMS_MISSING_FIELD when there is none; MMS_BAD_VALUE for a
 * field whose text was not converted. */
WAPSTACK_API int32_t SVC_mms_address(const MmsPdu* pdu, uint8_t code, uint32_t nth, MmsAddress* out);

typedef struct MmsTime {
  int32_t relative;  /* 1: seconds from the time the PDU was received; 0: an absolute date */
  uint64_t seconds;  /* seconds, or seconds since 1970 */
} MmsTime;
/* X-Mms-Expiry, X-Mms-Delivery-Time or X-Mms-Reply-Charging-Deadline.
 * MMS_OK and *out; MMS_MISSING_FIELD; MMS_BAD_VALUE for a field not decoded. */
WAPSTACK_API int32_t SVC_mms_time(const MmsPdu* pdu, uint8_t code, MmsTime* out);
/* The absolute date of a time: a relative one counted from received
 * (seconds since 1970). */
WAPSTACK_API uint64_t SVC_mms_timeAt(const MmsTime* time, uint64_t received);

/* The name of a field code ("X-Mms-Expiry"), of a message type octet
 * ("m-send-req"), of a field's token value ("Retrieved" for X-Mms-Status
 * 0x81); NULL for what no MMS version assigns. Constant strings. */
WAPSTACK_API const char* SVC_mms_fieldName(uint8_t code);
WAPSTACK_API const char* SVC_mms_typeName(uint8_t messageType);
WAPSTACK_API const char* SVC_mms_tokenName(uint8_t code, uint8_t token);
/* Response-Status and Retrieve-Status classes: 0 ok (0x80), 1 transient
 * (0xC0..0xDF), 2 permanent (0xE0..0xFF and the legacy 0x81..0xBF), -1 for
 * an octet below 0x80. */
WAPSTACK_API int32_t SVC_mms_statusClass(uint8_t status);

/* ---- encoding -------------------------------------------------------------- */
/*
 * Every encoder writes into out (capacity bytes) and returns the PDU's size;
 * with out NULL it returns the size it needs. MMS_TOO_SMALL (nothing
 * written) when capacity is less, MMS_BAD_ARGUMENT for a missing or
 * unwritable field (a text holding a NUL or starting with a control
 * character, a token out of range), MMS_TOO_LARGE. Texts are UTF-8: an
 * ASCII text goes out as a Text-string, any other with charset utf-8.
 * Transaction ids and URLs are written exactly as given. */

/* Any PDU: the fields in order, then the body's bytes (after Content-Type).
 * A field is written from raw when raw is set, as the octets stand (which
 * is how unknown fields pass through); otherwise from its value by the
 * grammar of its code, kind being ignored: to build one, zero an MmsField
 * and set code (or name and text for a textual header) and what the
 * grammar takes:
 *   a Text-string or Encoded-string-value: text (utf8; or raw and charset
 *     to send the bytes as they are, a Value-length and charset when
 *     charset is not MMS_CHARSET_NONE);
 *   a token field: token; Message-Class: token, or text for a class name;
 *   Date, Message-Size and the other integers, X-Mms-Attributes: number;
 *     X-Mms-MMS-Version: number (major << 4 | minor);
 *   Expiry, Delivery-Time, Reply-Charging-Deadline: token and number;
 *   From: token, and text for MMS_TOKEN_ADDRESS_PRESENT;
 *   Content-Type: text (a media type sent as text), else mediaType (its
 *     well-known number where the codec's encoders send one, see
 *     gWSP_ContentTypeLen in wsp.h), else number; params;
 *   with MMS_FIELD_INDEXED (Content-Location, Response-Status,
 *     Response-Text): index and the value; Previously-Sent-By/-Date:
 *     index and text or number; MM-Flags: token and text; Mbox-Totals and
 *     -Quotas: token and number; Element-Descriptor: text and params.
 * A decoded field with its raw cleared is such a field. */
WAPSTACK_API int32_t SVC_mms_encodeFields(const MmsField* fields, uint32_t count, const uint8_t* body,
                                          uint32_t bodyLength, uint8_t* out, uint32_t capacity);
/* A decoded PDU again: every field from its raw octets, then the body:
 * the bytes it was decoded from. With fromValues non-zero each decoded
 * field is written from its value instead (unknown ones from raw), in
 * its grammar's canonical form: the same bytes again for a PDU in
 * canonical form, such as every builder's. */
WAPSTACK_API int32_t SVC_mms_encode(const MmsPdu* pdu, int32_t fromValues, uint8_t* out, uint32_t capacity);

/* M-NotifyResp.ind: the notification's transaction id, the status
 * (MMS_STATUS_RETRIEVED, _REJECTED, _DEFERRED, _UNRECOGNISED),
 * reportAllowed MMS_YES, MMS_NO or 0 (left out). version 0 means 1.2. */
WAPSTACK_API int32_t SVC_mms_encodeNotifyResp(const char* transactionId, uint8_t version, uint8_t status,
                                              uint8_t reportAllowed, uint8_t* out, uint32_t capacity);
/* M-Acknowledge.ind: the M-Retrieve.conf's transaction id. */
WAPSTACK_API int32_t SVC_mms_encodeAcknowledge(const char* transactionId, uint8_t version, uint8_t reportAllowed,
                                               uint8_t* out, uint32_t capacity);
/* M-Read-Rec.ind: the read message's Message-ID, To its sender, From the
 * reader (NULL: the MMSC inserts it), readStatus MMS_READ_STATUS_*, date
 * seconds since 1970 (0: left out). */
WAPSTACK_API int32_t SVC_mms_encodeReadRec(uint8_t version, const char* messageId, const char* to, const char* from,
                                           uint8_t readStatus, uint64_t date, uint8_t* out, uint32_t capacity);

/* One part of an M-Send.req. */
typedef struct MmsPartSpec {
  const char* contentType;     /* "image/jpeg", "text/plain"; sent as its well-known number where the
                                  codec's encoders send one (gWSP_ContentTypeLen), else as text */
  int32_t charset;             /* a MIBenum for the Charset parameter (106 utf-8), or MMS_CHARSET_NONE */
  const char* contentId;       /* "<img1>" (sent as a Quoted-string), or NULL */
  const char* contentLocation; /* "img1.jpg", or NULL */
  const uint8_t* data;
  uint32_t length;
} MmsPartSpec;

typedef struct MmsSendReq {
  const char* transactionId;   /* required */
  uint8_t version;             /* 0 means 1.2 */
  const char* from;            /* NULL: the MMSC inserts the sender's address */
  const char* const* to;       /* addresses, "+358401234567/TYPE=PLMN" or "a@b.example" */
  uint32_t toCount;
  const char* const* cc;
  uint32_t ccCount;
  const char* const* bcc;
  uint32_t bccCount;
  const char* subject;         /* UTF-8, or NULL */
  uint64_t date;               /* seconds since 1970; 0: left out */
  uint8_t messageClass;        /* MMS_CLASS_*, or 0: left out */
  uint8_t priority;            /* MMS_PRIORITY_*, or 0 */
  uint8_t deliveryReport;      /* MMS_YES, MMS_NO, or 0 */
  uint8_t readReport;          /* MMS_YES, MMS_NO, or 0 */
  uint64_t expiry;             /* relative seconds; 0: left out */
  const MmsPartSpec* parts;
  uint32_t partCount;
  int32_t smilPart;            /* index of the SMIL presentation among parts (multipart.related with
                                  start and type), or -1 for multipart.mixed */
} MmsSendReq;
/* M-Send.req: the headers in canonical order, Content-Type last, then the
 * parts as a WSP multipart. At least one of to, cc, bcc is needed
 * (MMS_BAD_ARGUMENT otherwise); a SMIL part needs a Content-ID. */
WAPSTACK_API int32_t SVC_mms_encodeSendReq(const MmsSendReq* req, uint8_t* out, uint32_t capacity);

/* ---- transactions over the client -------------------------------------- */
/*
 * The MMS transactions of a handset, on a client instance the caller has
 * made and begun (client.h; a WSP session, type 9201, for any message
 * larger than one datagram):
 *
 *   push received     SVC_mms_decodePush: the M-Notification.ind (or
 *                     M-Delivery.ind, M-Read-Orig.ind) it carries
 *   immediate         SVC_mms_startRetrieve with the notification's
 *   retrieval         transaction id: GET of its X-Mms-Content-Location,
 *                     the M-Retrieve.conf decoded, then M-NotifyResp.ind
 *                     (Retrieved) POSTed to the MMSC
 *   deferred          SVC_mms_startPost of an M-NotifyResp.ind (Deferred,
 *   retrieval         SVC_mms_encodeNotifyResp); later SVC_mms_startRetrieve
 *                     with deferred set: the GET, then M-Acknowledge.ind
 *                     with the M-Retrieve.conf's transaction id
 *   rejection, read   SVC_mms_startPost of an M-NotifyResp.ind (Rejected,
 *   report            Unrecognised) or an M-Read-Rec.ind: no PDU comes back
 *   sending           SVC_mms_startPost of an M-Send.req
 *                     (SVC_mms_encodeSendReq): the M-Send.conf read back
 *
 * A transaction is one or two WSP requests on the instance, made with
 * SVC_wsp_get and SVC_wsp_post and read with SVC_wsp_peekGetData. A URL is
 * sent exactly as given, escapes and all ("%2b" stays "%2b", a space stays
 * a space), but for a fragment ('#' and what follows), which no HTTP
 * request carries; a URL with a byte above 0x7F is refused by the client
 * (MMS_REQUEST_FAILED, wspResult WSP_ERR_URL). A POST carries the PDU with
 * the content type application/vnd.wap.mms-message.
 *
 * Blocking: SVC_mms_run runs the instance (SVC_wsp_process, SVC_wsp_wait)
 * until the transaction ends. From your own event loop (client.h): watch
 * the instance's descriptors and timeout as ever, and after its
 * SVC_wsp_process call SVC_mms_process, which never blocks:
 *
 *   MmsRetrieve r = {0};
 *   r.url = SVC_mms_text(notification, MMS_CONTENT_LOCATION);
 *   r.transactionId = SVC_mms_text(notification, MMS_TRANSACTION_ID);
 *   r.mmscUrl = "http://mmsc.example/";
 *   MmsTransaction* t = SVC_mms_startRetrieve(inst, &r);
 *   ... poll(2) on SVC_wsp_getFds / SVC_wsp_getTimeout, then
 *       SVC_wsp_process(inst); if (SVC_mms_process(t) != MMS_PENDING) done ...
 *   uint8_t* bytes; uint32_t length;
 *   MmsPdu* message = SVC_mms_takeReply(t, &bytes, &length);
 *   SVC_mms_endTransaction(t);
 *   ... SVC_mms_free(message); free(bytes);
 *
 * The transaction belongs to the caller, is used on the instance's thread
 * and ends with SVC_mms_endTransaction before the instance does (which
 * deletes its request). The texts and the PDU given to the start functions
 * are copied. */

/* Decodes the MMS PDU a push carries. The push is MMS's when its content
 * type is application/vnd.wap.mms-message (the well-known 0x3E, wire 0xBE,
 * or the text, as Kannel sends it) and its X-Wap-Application-Id, when it
 * has one, is x-wap-application:mms.ua (0x04, or the text, in any case).
 * Otherwise MMS_NOT_MMS_PUSH, and *out is NULL. The body is decoded as by
 * SVC_mms_decode with flags | MMS_DECODE_COPY, so the record is the
 * caller's to keep after the push callback has returned (SVC_mms_free).
 * Any MMS message type is returned: check messageType for
 * MMS_M_NOTIFICATION_IND. MMS_BAD_ARGUMENT for a null push or out. */
WAPSTACK_API int32_t SVC_mms_decodePush(const WspPushInfo* push, uint32_t flags, MmsPdu** out, MmsError* error);

typedef struct MmsTransaction MmsTransaction;

/* A retrieval: the GET of url and, when mmscUrl is set, the answer POSTed
 * to it once the M-Retrieve.conf is in: M-NotifyResp.ind with status
 * Retrieved and transactionId (the notification's; NULL: the
 * M-Retrieve.conf's own), or with deferred set (the notification was
 * answered Deferred before) M-Acknowledge.ind with the M-Retrieve.conf's
 * transaction id. */
typedef struct MmsRetrieve {
  const char* url;           /* X-Mms-Content-Location, as the notification gives it */
  const char* mmscUrl;       /* where the answer goes; NULL: none is sent */
  const char* transactionId; /* the notification's X-Mms-Transaction-ID (an empty one is sent as ""), or NULL */
  int32_t deferred;          /* 1: a later retrieval, acknowledged with M-Acknowledge.ind */
  uint8_t version;           /* of the answer; 0: the M-Retrieve.conf's (1.2 outside 1.0 to 1.3) */
  uint8_t reportAllowed;     /* X-Mms-Report-Allowed of the answer: MMS_YES, MMS_NO, or 0 (left out) */
  uint32_t decodeFlags;      /* SVC_mms_decode's flags for the M-Retrieve.conf (MMS_DECODE_STRICT) */
  const char* headers;       /* request header text (client.h), or NULL for the instance's */
} MmsRetrieve;

/* Starts a retrieval on the instance: the GET is opened at once (it waits
 * for the session or a method slot as every request does). The
 * transaction, or NULL for a null instance or url, or no memory. */
WAPSTACK_API MmsTransaction* SVC_mms_startRetrieve(WspInstance* inst, const MmsRetrieve* retrieve);

/* Starts the POST of a PDU a handset sends (length bytes, copied) to url:
 * an M-Send.req is answered by an M-Send.conf; M-Forward.req, the MMBox
 * requests and M-Delete.req by their .conf; M-NotifyResp.ind,
 * M-Acknowledge.ind, M-Read-Rec.ind and M-Cancel.conf by no PDU (a body
 * that comes is ignored). headers as for MmsRetrieve. NULL for a null
 * instance, url or pdu, an empty pdu, or no memory. */
WAPSTACK_API MmsTransaction* SVC_mms_startPost(WspInstance* inst, const char* url, const uint8_t* pdu,
                                               uint32_t length, const char* headers);

/* Moves the transaction on without blocking: reads what the instance has
 * received for it (SVC_wsp_peekGetData, which polls the instance once),
 * and opens its next request. MMS_PENDING while it runs; then its result,
 * the same at every later call:
 *   MMS_OK              the reply came and is the PDU expected (and the
 *                       answer to a retrieval, when one was asked for,
 *                       was taken with a success status);
 *   MMS_REQUEST_FAILED  a request ended without a reply (aborted, the
 *                       session ended, the URL refused): wspResult;
 *   MMS_REPLY_STATUS    a reply with a status other than 2xx: replyStatus;
 *   MMS_WRONG_REPLY     a GET's reply that is no M-Retrieve.conf, a POST's
 *                       that is not its .conf: error says what the decode
 *                       found (code MMS_OK when the PDU decoded, of another
 *                       type); no PDU is kept;
 *   MMS_REFUSED         the PDU came with a Response-Status (or
 *                       Retrieve-Status) other than Ok: mmsStatus; the PDU
 *                       is kept, a retrieval sends no answer;
 *   MMS_MISSING_FIELD   a retrieval's answer needs a transaction id that
 *                       neither the caller nor the M-Retrieve.conf gave; the
 *                       PDU is kept;
 *   MMS_NO_MEMORY, MMS_BAD_ARGUMENT (a null transaction).
 * A failure of the answer (phase MMS_PHASE_ANSWER) leaves the
 * M-Retrieve.conf with the transaction. */
WAPSTACK_API int32_t SVC_mms_process(MmsTransaction* t);

/* Runs the instance until the transaction ends or timeoutMs (of the system
 * clock, waptime_getElapsedMs) have passed: each round SVC_mms_process
 * (and SVC_wsp_process when a request waits for a method slot), then
 * SVC_wsp_wait. Its result, or MMS_PENDING when the time ran out (the
 * transaction goes on at the next call). */
WAPSTACK_API int32_t SVC_mms_run(MmsTransaction* t, uint32_t timeoutMs);

/* MmsTransactionStatus.phase. */
#define MMS_PHASE_REQUEST 1 /* the GET of the message, or the POST */
#define MMS_PHASE_ANSWER 2  /* a retrieval's M-NotifyResp.ind or M-Acknowledge.ind */

typedef struct MmsTransactionStatus {
  int32_t result;          /* as SVC_mms_process returns it (without moving the transaction on) */
  int32_t phase;           /* the phase under way, or the one that ended it */
  int32_t wspResult;       /* MMS_REQUEST_FAILED: the request's WspResult; else WSP_OK */
  int32_t replyStatus;     /* the last reply's status as an HTTP number (200, 404), 0 before any */
  uint8_t mmsStatus;       /* the PDU's Response-Status or Retrieve-Status octet, 0 when it has none */
  uint8_t answered;        /* 1 once a retrieval's answer was POSTed and taken with a success status */
  uint8_t answerType;      /* MMS_M_NOTIFYRESP_IND or MMS_M_ACKNOWLEDGE_IND once one was sent, else 0 */
  uint8_t replyType;       /* the message type of the reply's PDU when one decoded (also for
                              MMS_WRONG_REPLY), else 0 */
  uint32_t bytesReceived;  /* of the replies so far */
  MmsError error;          /* MMS_WRONG_REPLY: the decode's outcome */
  const MmsPdu* reply;     /* the M-Retrieve.conf or .conf, until taken or the end; else NULL */
  const char* answerTransactionId; /* the transaction id the answer carried, or NULL; in the transaction */
} MmsTransactionStatus;

/* Fills *out (MMS_OK), MMS_BAD_ARGUMENT for a null argument. */
WAPSTACK_API int32_t SVC_mms_transactionStatus(const MmsTransaction* t, MmsTransactionStatus* out);

/* Hands the decoded reply over: the PDU (release with SVC_mms_free) and,
 * in *bytes and *length, the reply body it points into (release with free,
 * after the PDU). NULL (*bytes NULL, *length 0) when there is none or it
 * was taken already, and for a null argument. While the transaction lives
 * MmsTransactionStatus.reply shows the same PDU without taking it. */
WAPSTACK_API MmsPdu* SVC_mms_takeReply(MmsTransaction* t, uint8_t** bytes, uint32_t* length);

/* Ends the transaction: a request still under way is deleted
 * (SVC_wsp_delRequest, which aborts it), what was not taken is released.
 * NULL is ignored. */
WAPSTACK_API void SVC_mms_endTransaction(MmsTransaction* t);

WAPSTACK_END_DECLS

#endif
