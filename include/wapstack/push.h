/* WAP Push content: WBXML reading and the SL, SI and CO parsers.
 *
 * Every reader works over a caller's byte buffer and never reads a byte past
 * the count it is given, whatever the document holds. A reading position is
 * a cursor of two variables handed by address and advanced together: the
 * position (next unread byte) and the remaining count (bytes left from it).
 * On success a reader leaves the cursor on the first byte after what it
 * consumed; after a failure the cursor is wherever the failure was met.
 *
 * Charsets are IANA MIBenum numbers (3, 4, 5-12, 106, 1013-1015 read; 1000,
 * 1001, 17, 2026 and others measured at most and never converted). All text
 * handed out is newly malloc'ed zero-terminated UTF-8 owned by the caller,
 * who releases it with free(). Parse records are malloc'ed too and released
 * with their own free function (PUSH_FreeSLNode, PUSH_FreeSINode,
 * SVC_co_free), which also frees their strings.
 *
 * Every function is reentrant: no state is kept between calls. */
#ifndef WAPSTACK_PUSH_H
#define WAPSTACK_PUSH_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Results of the readers and parsers below, each function's own set named
 * at it. The values are fixed (several mean different things in different
 * functions); compare with the names. */
enum {
  PUSH_OK = 1,                  /* parsed; the node or the value is in the output */
  PUSH_ERR_ARGUMENT = -1,       /* a null argument or a count out of range (every function) */
  /* PUSH_ParseSL, PUSH_ParseSI, PUSH_ParseCO */
  PUSH_ERR_NODE = -2,           /* no node: no memory (SI and CO also: unreadable content
                                   text; CO also: no public identifier) */
  PUSH_ERR_CO_CHARSET = -3,     /* CO: no charset */
  PUSH_ERR_CO_STRING_TABLE = -4, /* CO: no string-table length */
  PUSH_ERR_SI_MALFORMED = -5,   /* SI: a malformed document */
  PUSH_ERR_CO_MALFORMED = -8,   /* CO: a malformed body */
  PUSH_ERR_SL_MALFORMED = -9,   /* SL: a malformed document or unreadable text */
  /* PUSH_ParseSIIndication */
  PUSH_ERR_SI_HREF = -2,        /* an unreadable href */
  PUSH_ERR_SI_ID = -3,          /* an unreadable si-id */
  /* PUSH_ParseCOElement, SVC_pushcommon_getLenOfContent */
  PUSH_ERR_TEXT = -5,           /* a uri attribute without text; a text token that cannot be read */
  /* SVC_pushcommon_getLenOfCharset */
  PUSH_ERR_UNTERMINATED = -4,   /* no terminator inside, or a charset that cannot be measured */
  /* SVC_pushcommon_decodeUintVar */
  PUSH_ERR_UINTVAR = -3         /* the data ends inside the number, or five bytes all continue */
};

/* Service Loading record. */
typedef struct SLNode {
  int32_t action;   /* 5 execute-low (also when absent), 6 execute-high, 7 cache */
  uint32_t charset; /* MIBenum of the document */
  char* href;       /* prefix + text + optional suffix, or null */
  char* content;    /* the last run of text met in the document, or null */
} SLNode;

/* Service Indication record. Dates are seconds since 1970-01-01 UTC,
 * unsigned: they reach 2106-02-07 06:28:15, as the Java longs made of them. */
typedef struct SINode {
  uint32_t created; /* 0 when absent */
  uint32_t expires; /* si-expires; 0 when absent */
  int32_t action;   /* 5 signal-none, 6 low, 7 medium (also when absent), 8 high, 9 delete */
  uint32_t charset; /* MIBenum of the document */
  char* href;       /* or null */
  char* siId;       /* a copy of href when the document has no si-id; or null */
  char* content;    /* the first run of text of the body, or null */
} SINode;

/* Cache Operation record. */
typedef struct CONode {
  uint32_t charset;  /* MIBenum of the document */
  char* content;     /* the first run of text of the body, or null */
  char* objectUri;   /* uri of the last invalidate-object element, or null */
  char* serviceUri;  /* uri of the last invalidate-service element, or null */
} CONode;

/* A packed-BCD push date; a field with no byte in the input is 0. */
typedef struct PushDateTime {
  uint32_t year;   /* four digits */
  uint32_t month;  /* 1-12 */
  uint32_t day;    /* 1-31 */
  uint32_t hour;
  uint32_t minute;
  uint32_t second;
} PushDateTime;

#define WAPSTACK_SLHREF_COUNT 9
/* URI prefixes (indices 0-4: "", "http://", "http://www.", "https://",
 * "https://www.") and suffixes (5-8: ".com/", ".edu/", ".net/", ".org/"). */
WAPSTACK_API extern const char* const SLHref[WAPSTACK_SLHREF_COUNT];

/* ---- WBXML reading ---------------------------------------------------- */

/* Reads a multi-byte integer (at most five bytes, low 32 bits kept) into
 * *out. PUSH_OK; PUSH_ERR_ARGUMENT for a null argument or nothing
 * remaining; PUSH_ERR_UINTVAR when the data ends inside the number or five
 * bytes all carry the continue bit. */
WAPSTACK_API int32_t SVC_pushcommon_decodeUintVar(const uint8_t** position, int32_t* remaining, uint32_t* out);

/* Bytes of the string at text in the given charset, terminator included,
 * looking at no more than `available` bytes. PUSH_ERR_ARGUMENT for a null
 * text or available < 1; PUSH_ERR_UNTERMINATED when no terminator lies
 * inside or the charset cannot be measured. */
WAPSTACK_API int32_t SVC_pushcommon_getLenOfCharset(const uint8_t* text, int32_t available, uint32_t charset);

/* Measures the run of text tokens (ENTITY, STR_I, STR_T) at position: the
 * sum of the strings' lengths with terminators plus the UTF-8 length of each
 * entity; 0 when the first byte is no text token. PUSH_ERR_ARGUMENT for a
 * null position or table, a negative table length or remaining < 1;
 * PUSH_ERR_TEXT when a token of the run cannot be read. Nothing is
 * consumed. */
WAPSTACK_API int32_t SVC_pushcommon_getLenOfContent(const uint8_t* position, int32_t remaining,
                                                    const uint8_t* stringTable, int32_t stringTableLength,
                                                    uint32_t charset);

/* Reads one terminated string in the charset at the cursor as new UTF-8
 * text (caller frees), consuming the string and its terminator; null when it
 * cannot be measured or converted (an empty string converts only in UTF-8). */
WAPSTACK_API char* SVC_pushcommon_getUtf8StrPdu(const uint8_t** position, int32_t* remaining, uint32_t charset);

/* Reads the whole run of text tokens at the cursor as one new UTF-8 text
 * (caller frees). STR_T offsets address stringTable (stringTableLength
 * bytes); an entity is written as the UTF-8 form of its code (U+FFFD for a
 * surrogate or a code above U+10FFFF). Null when the run is empty or any
 * piece fails. */
WAPSTACK_API char* SVC_pushcommon_getStrFromPdu(const uint8_t** position, int32_t* remaining,
                                                const uint8_t* stringTable, int32_t stringTableLength,
                                                uint32_t charset);

/* Reads a URI attribute value: SLHref[prefixIndex] (0-4), a run of text and
 * an optional suffix token (0x85-0x88) followed by an optional second run
 * starting with STR_I. New text (caller frees) or null. */
WAPSTACK_API char* SVC_pushcommon_getUri(const uint8_t** position, int32_t* remaining,
                                         const uint8_t* stringTable, int32_t stringTableLength,
                                         int32_t prefixIndex, uint32_t charset);

/* ---- Service Loading ---------------------------------------------------- */

/* Parses the SL document of *length bytes at data (its version byte first);
 * *length is left unchanged. On PUSH_OK *out holds a new node (free it
 * with PUSH_FreeSLNode); on any other result *out is null.
 * PUSH_ERR_ARGUMENT null argument or a count below 1; PUSH_ERR_NODE no
 * memory for the node; PUSH_ERR_SL_MALFORMED malformed document or
 * unreadable text. */
WAPSTACK_API int32_t PUSH_ParseSL(const uint8_t* data, const int32_t* length, SLNode** out);
/* Frees href, content and the node; null is ignored. */
WAPSTACK_API void PUSH_FreeSLNode(SLNode* node);

/* ---- Service Indication ------------------------------------------------- */

/* Parses the SI document of *length bytes at data; *length is left
 * unchanged. On PUSH_OK *out holds a new node (free it with
 * PUSH_FreeSINode); on any other result *out is null. PUSH_ERR_ARGUMENT
 * null argument or a count below 1; PUSH_ERR_NODE no memory for the node or
 * unreadable content text; PUSH_ERR_SI_MALFORMED malformed document. */
WAPSTACK_API int32_t PUSH_ParseSI(const uint8_t* data, const int32_t* length, SINode** out);
/* Reads the attributes of the indication element at the cursor into node
 * (a later href or si-id replaces and frees an earlier one). PUSH_OK at the
 * end of the attribute list; PUSH_ERR_ARGUMENT null argument, unknown
 * attribute or an OPAQUE length past the data; PUSH_ERR_SI_HREF unreadable
 * href; PUSH_ERR_SI_ID unreadable si-id; or the failure of the OPAQUE
 * length (SVC_pushcommon_decodeUintVar). */
WAPSTACK_API int32_t PUSH_ParseSIIndication(const uint8_t** position, int32_t* remaining,
                                            const uint8_t* stringTable, int32_t stringTableLength,
                                            SINode* node);
/* Applies the defaults: si-id = copy of href when absent, action 7 when 0.
 * PUSH_ERR_ARGUMENT null node; PUSH_ERR_NODE no memory for the copy; else
 * PUSH_OK. */
WAPSTACK_API int32_t PUSH_SIDefaultProcess(SINode* node);
/* Frees href, si-id, content and the node; null is ignored. */
WAPSTACK_API void PUSH_FreeSINode(SINode* node);

/* ---- Cache Operation ---------------------------------------------------- */

/* Parses the CO document of *length bytes at data; *length is reduced by the
 * bytes read. On PUSH_OK *out holds a new node (free it with SVC_co_free);
 * on any other result *out is null. PUSH_ERR_ARGUMENT null argument or a
 * negative count; PUSH_ERR_NODE no public identifier, no memory, or
 * unreadable content text; PUSH_ERR_CO_CHARSET no charset;
 * PUSH_ERR_CO_STRING_TABLE no string-table length; PUSH_ERR_CO_MALFORMED
 * malformed body. */
WAPSTACK_API int32_t PUSH_ParseCO(const uint8_t* data, int32_t* length, CONode** out);
/* Reads one invalidate-object or invalidate-service element at the cursor
 * into node (a later uri replaces and frees an earlier one). PUSH_OK at the
 * end of its attribute list; PUSH_ERR_ARGUMENT null argument, unknown
 * attribute, unreadable uri or an element that is neither; PUSH_ERR_TEXT a
 * uri attribute without text. */
WAPSTACK_API int32_t PUSH_ParseCOElement(const uint8_t** position, int32_t* remaining,
                                         const uint8_t* stringTable, int32_t stringTableLength,
                                         CONode* node);
/* Frees content, both URIs and the node; null is ignored. */
WAPSTACK_API void SVC_co_free(CONode* node);

/* ---- Push dates --------------------------------------------------------- */

/* Decodes the first min(n, 7) bytes of a packed-BCD date into *out (every
 * field zeroed first) and moves the position n bytes on. With a null out it
 * only moves the position. A negative n counts as 0. */
WAPSTACK_API void SVC_pushcommon_decodeTime(const uint8_t** position, int32_t n, PushDateTime* out);
/* 1 when the record is a valid date and time from 1970 to 9999, else 0
 * (also for null). */
WAPSTACK_API int32_t pushcommon_checkDateTime(const PushDateTime* date);
/* Seconds since 1970 UTC of the n-byte OPAQUE date at the position, which
 * moves n bytes on; an invalid or short date gives now plus one day. A date
 * after 2106-02-07 06:28:15, the last second 32 bits hold, gives that
 * second (4294967295) rather than a number that would read as a date in the
 * past. */
WAPSTACK_API uint32_t SVC_pushcommon_getOpaqueDateTime(const uint8_t** position, int32_t n);

WAPSTACK_END_DECLS

#endif
