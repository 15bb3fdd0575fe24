/* WSP: the binary header codec. The WAP client built on it is client.h,
 * which includes this header.
 *
 * Byte cursors are the address of a byte pointer: readers and writers work
 * where it points and move it past what they consumed or produced, unless a
 * function says otherwise. Writers never check the room left: the caller
 * sizes the buffer (5 bytes for a uintvar, 5 for a long integer, 6 for a
 * value length, the string length plus 2 for a text string).
 *
 * Every function is re-entrant; the tables are constant data. The one
 * mutable item is gWSP_ContentTypeLen (a single unguarded word). */
#ifndef WAPSTACK_WSP_H
#define WAPSTACK_WSP_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* ======================================================================
 * codec
 * ====================================================================== */

/* ---- records ---------------------------------------------------------- */

typedef struct WspParameter WspParameter;

/* A decoded parameter: one zeroed heap block, head + name area + value area.
 * name and value point into the block; both are NUL-terminated text. */
struct WspParameter {
  char* name;
  char* value;
  WspParameter* next;
};

/* A decoded header field: one heap block, head + name area + value area.
 * name: as a rule the field's code byte (0x80 OR code), without terminator;
 * a Cache-Control directive in value-length form stores its directive byte,
 * Proxy-Authenticate stores 0xAD and a Cache-Control extension stores its
 * token as text. value: NUL-terminated text, except Content-MD5 (the raw
 * digest) and Profile-Warning (one raw byte). consumed: input bytes from the
 * code byte to the end of the value. The record owns its parameter chain. */
typedef struct WspHeaderField {
  uint8_t* name;
  uint8_t* value;
  WspParameter* params;
  uint32_t consumed;
} WspHeaderField;

/* An encoded or decoded header item: one heap block, head + name area +
 * value area. The size bytes from name are the item's complete encoding. */
typedef struct WspHeaderItem WspHeaderItem;
struct WspHeaderItem {
  uint8_t* name;
  uint8_t* value;
  uint32_t size;
  WspHeaderItem* next;
};

/* Reply summary: seventeen 32-bit words on the handset, zeroed by its owner.
 * The strings are heap blocks (release with free) owned by the record's
 * owner; a header that occurs twice replaces (and releases) the earlier one. */
typedef struct WapResponse {
  char* contentType;     /* 0 */
  char* contentEncoding; /* 1 */
  char* charset;         /* 2 */
  char* location;        /* 3 */
  char* etag;            /* 4 */
  char* contentLanguage; /* 5 */
  uint32_t reserved6;
  uint32_t reserved7;
  char* lastModified;    /* 8: HTTP date text */
  uint32_t status;       /* 9: reply status byte, or a Profile-Warning code */
  uint32_t contentLength;/* 10 */
  uint32_t reserved11;
  uint32_t reserved12;
  uint32_t maxAge;       /* 13: Cache-Control max-age seconds */
  uint32_t expires;      /* 14: seconds since 1970 */
  uint32_t noCache;      /* 15 */
  uint32_t mustRevalidate; /* 16 */
} WapResponse;

/* Allocation function handed to the string decoders. Its blocks must be
 * releasable with free (an empty token result is released that way). */
typedef void* (*WspAllocFn)(size_t size);

/* ---- primitives ------------------------------------------------------- */

/* Minimal uintvar (1..5 bytes). Bytes written; -1 for a null cursor. */
WAPSTACK_API int32_t SVC_wsp_encodeUintvar(uint8_t** cursor, uint32_t value);
/* Reads a uintvar without a length limit (the caller's bytes must hold it).
 * 1; 0 for null arguments or after five bytes with 0x80 set (the cursor has
 * then moved five bytes). */
WAPSTACK_API int32_t SVC_wsp_decodeUintvar(const uint8_t** cursor, uint32_t* value);
/* Reads a uintvar of at most 5 and at most *limit bytes; the cursor moves
 * over every byte read, also on failure; *limit is not changed. Bytes read;
 * -1 for a limit of 0 or less, a uintvar cut by the limit or longer than 5. */
WAPSTACK_API int32_t wsp_expandUintVar(const uint8_t** cursor, const int32_t* limit, uint32_t* value);
/* 0..127 as 0x80 OR value. 1; 0 for null or a larger value. */
WAPSTACK_API int32_t SVC_wsp_encodeShortInteger(uint8_t** cursor, uint32_t value);
WAPSTACK_API int32_t SVC_wsp_decodeShortInteger(const uint8_t** cursor, uint32_t* value);
/* 128 and above: a length byte 1..4 and the big-endian bytes. 1; 0 otherwise. */
WAPSTACK_API int32_t SVC_wsp_encodeLongInteger(uint8_t** cursor, uint32_t value);
/* Accepts only lengths 1..4. 1; 0 otherwise (cursor unchanged). */
WAPSTACK_API int32_t SVC_wsp_decodeLongInteger(const uint8_t** cursor, uint32_t* value);
WAPSTACK_API int32_t SVC_wsp_encodeIntegerValue(uint8_t** cursor, uint32_t value);
WAPSTACK_API int32_t SVC_wsp_decodeIntegerValue(const uint8_t** cursor, uint32_t* value);
/* 0..30 as one byte, else 0x1F and a uintvar. Bytes written; -1 for null. */
WAPSTACK_API int32_t SVC_wsp_encodeValueLength(uint8_t** cursor, uint32_t length);
/* 1 (or the uintvar result); 0 for a byte 0x20..0xFF or null arguments. */
WAPSTACK_API int32_t SVC_wsp_decodeValueLength(const uint8_t** cursor, uint32_t* length);
/* Short integer, short length 0..30 with that many big-endian bytes, or 0x1F
 * with a uintvar, all within *remaining bytes. Bytes consumed (cursor and
 * *remaining move); -1, nothing changed, otherwise. */
WAPSTACK_API int32_t wsp_getIntValue(const uint8_t** cursor, int32_t* remaining, uint32_t* value);

/* Text string (TEXT characters only; a quote 0x7F before a first byte of
 * 0x80 or above). 1; 0 (nothing written) for null or a non-TEXT byte. */
WAPSTACK_API int32_t SVC_wsp_encodeTextString(uint8_t** cursor, const char* text);
/* Skips one quote, copies the string up to its NUL keeping TEXT characters
 * only, leaves the cursor after the NUL. New block from alloc (the caller's)
 * and *length = characters kept; null for null arguments or failed alloc. */
WAPSTACK_API char* SVC_wsp_decodeTextString(const uint8_t** cursor, int32_t* length, WspAllocFn alloc);
/* Non-empty token text with its NUL. 1; 0 otherwise (nothing written). */
WAPSTACK_API int32_t SVC_wsp_encodeTokenString(uint8_t** cursor, const char* text);
/* As the text decoder, keeping token characters; null when none is kept. */
WAPSTACK_API char* SVC_wsp_decodeTokenString(const uint8_t** cursor, int32_t* length, WspAllocFn alloc);
/* Heap copy (release with free); null for null or on failure. */
WAPSTACK_API char* wsp_strdup(const char* text);
/* Leading bytes in 0x20..0x7F; -1 for null. */
WAPSTACK_API int32_t wsp_strlen(const uint8_t* text);
/* Length including the NUL if a NUL lies within max bytes; -1 otherwise. */
WAPSTACK_API int32_t fnHeader_strlenN(const uint8_t* text, int32_t max);
/* Encoded size of the value at p, never looking past available bytes; -1
 * when it does not fit or p is null. */
WAPSTACK_API int32_t GetParaValueLength(const uint8_t* p, int32_t available);
/* Writes value as a uintvar into out (1..5 bytes; 0 or below as one byte of
 * its low seven bits). Bytes written. */
WAPSTACK_API int32_t fnPUB_CompactUintVar(uint8_t* out, int32_t value);

/* ---- well-known tables ------------------------------------------------ */

/* Main tables are indexed by the well-known number (see each comment); the
 * sorted companions point at the same strings, in strcasecmp order, each
 * name once (at its lowest number). */
WAPSTACK_API extern const char* const gppWSP_Header[72];             /* 0x00..0x47 */
WAPSTACK_API extern const char* const gppWSP_SortedHeader[65];
WAPSTACK_API extern const char* const gppWSP_ContentType[78];        /* 0x00..0x4D */
WAPSTACK_API extern const char* const gppWSP_SortedContentType[78];
/* 0x0201..0x020C at 0..11, 0x0300..0x030B at 12..23. */
WAPSTACK_API extern const char* const gppWSP_ContentType_Ext[24];
/* By slot: 0..12 are MIBenum 0..12, then 17, 106, 1000, 2026. */
WAPSTACK_API extern const char* const gppWSP_CharacterSet[17];
WAPSTACK_API extern const char* const gppWSP_SortedCharacterSet[17];
/* 143 pairs (English name, two-letter code); pair k (from 1) is code k. */
WAPSTACK_API extern const char* const gppWSP_Languages[286];
/* 0x00..0x0A at 0..10, 0x8000..0x8010 at 11..27. */
WAPSTACK_API extern const char* const gppWSP_PushApplicationId[28];
WAPSTACK_API extern const char* const gppWSP_Parameter[30];          /* 0x00..0x1D */
WAPSTACK_API extern const char* const gppWSP_SortedParameter[21];

WAPSTACK_API extern const int32_t gWSP_Header_Len;          /* 72 */
WAPSTACK_API extern const int32_t gWSP_SortedHeader_Len;    /* 65 */
WAPSTACK_API extern const int32_t gWSP_ContentType_Len;     /* 78 */
WAPSTACK_API extern const int32_t gWSP_ContentType_Ext_Len; /* 24 */
WAPSTACK_API extern const int32_t gWSP_Languages_Len;       /* 286 */
WAPSTACK_API extern const int32_t gwWSP_CharacterSet_Len;   /* 17 */
WAPSTACK_API extern const int32_t gWSP_SortedParameter_Len; /* 21 */
WAPSTACK_API extern const int32_t gWSP_Parameter_Len;       /* 30 */

/* Highest content-type number the encoders send as a well-known value;
 * 52 until fnWSP_SetEncodingVersion changes it (for the whole process). */
WAPSTACK_API extern int32_t gWSP_ContentTypeLen;
/* 3 gives 55, 4 gives 64, 5 gives 78, anything else 53. Returns 0. */
WAPSTACK_API int32_t fnWSP_SetEncodingVersion(int32_t version);

/* Number to text: a pointer into the tables, or null for an unknown number. */
WAPSTACK_API const char* SVC_wsp_decodeHeader(int32_t code);
WAPSTACK_API const char* SVC_wsp_decodeContentType(int32_t code);
WAPSTACK_API const char* SVC_wsp_decodeExtContentType(int32_t code);
WAPSTACK_API const char* SVC_wsp_decodeCharSet(int32_t mibEnum);
WAPSTACK_API const char* SVC_wsp_decodeLanguage(int32_t code);
WAPSTACK_API const char* SVC_wsp_decodeParameter(int32_t code);
WAPSTACK_API const char* SVC_wsp_decodeAppId(int32_t id);

/* Text to number, case-insensitive; -1 for null or unknown text. */
WAPSTACK_API int32_t SVC_wsp_encodeHeader(const char* name);
WAPSTACK_API int32_t SVC_wsp_encodeContentType(const char* type); /* within gWSP_ContentTypeLen */
WAPSTACK_API int32_t SVC_wsp_encodeParameter(const char* name);
WAPSTACK_API int32_t SVC_wsp_encodeCharSet(const char* name);     /* the MIBenum */
WAPSTACK_API int32_t SVC_wsp_encodeLanguage(const char* name);    /* name or code */

/* ---- header field and parameter decoding ------------------------------ */

/* One block (not zeroed) of head + nameSize + valueSize bytes; params null,
 * consumed nameSize + valueSize. Null on allocation failure. Release with
 * SVC_wsp_freeHeader. */
WAPSTACK_API WspHeaderField* SVC_wsp_headerFieldInit(uint32_t nameSize, uint32_t valueSize);
/* Decodes the well-known field at buf (len bytes available). 1 and the new
 * record in *out; when the value carries parameters their position and byte
 * count go to *paramPos and *paramLen (else untouched). 0 when the field
 * cannot be decoded, 254 on allocation failure; no record then. */
WAPSTACK_API int32_t SVC_wsp_decodeOneHeadField(const uint8_t* buf, int32_t len, WspHeaderField** out,
                                                const uint8_t** paramPos, int32_t* paramLen);
/* As above, and decodes the parameters into the record's chain (a list that
 * fails to decode leaves the field without parameters). 1 and *out owned by
 * the caller (release with SVC_wsp_freeHeader); 0 otherwise. */
WAPSTACK_API int32_t SVC_wsp_decodeHttpHeader(const uint8_t* buf, int32_t len, WspHeaderField** out);
/* Releases the parameter chain and the record; null is ignored. */
WAPSTACK_API void SVC_wsp_freeHeader(WspHeaderField* field);

/* One zeroed block; null if valueSize < 1, nameSize 0 or allocation fails. */
WAPSTACK_API WspParameter* SVC_wsp_parameterInit(int32_t nameSize, int32_t valueSize);
/* Releases a whole chain, following next. */
WAPSTACK_API void SVC_wsp_freeParameter(WspParameter* first);
/* Decodes parameters while *remaining is not 0, moving *cursor and
 * *remaining. 1 and the chain in *out (the caller's) when at least one was
 * decoded and the whole area read; 0 and nothing kept otherwise. */
WAPSTACK_API int32_t SVC_wsp_decodeHttpParam(const uint8_t** cursor, int32_t* remaining, WspParameter** out);

/* ---- header block to text --------------------------------------------- */

/* Walks a reply header block of len bytes. Fills *response when not null
 * (see WapResponse) and sets *basicChallenge (when not null) to 1 for a
 * Basic challenge. Returns the list of kept headers as text items (one code
 * byte, then NUL-terminated text), or null; release with
 * fnWSP_DestroyHeader. Stops quietly at the first value it cannot read. */
WAPSTACK_API WspHeaderItem* fnWSP_DecodeHttpHeader(const uint8_t* buf, int32_t len, WapResponse* response,
                                                   int32_t* basicChallenge);
/* A new copy of the first item whose header name equals name (case-
 * sensitive), or null. Release with fnWSP_DestroyHeader. flag is unused. */
WAPSTACK_API WspHeaderItem* fnWSP_QueryHeader(const WspHeaderItem* list, const char* name, int32_t flag);

/* ---- header encoding -------------------------------------------------- */

/* One block (not zeroed): head + nameSize + valueSize; null on failure. */
WAPSTACK_API WspHeaderItem* fnWSP_ResultosInit(uint32_t nameSize, uint32_t valueSize);
/* Releases one item (null ignored). Returns 0. */
WAPSTACK_API int32_t fnWSP_ResultosExit(WspHeaderItem* item);
/* Releases a whole list. */
WAPSTACK_API void fnWSP_DestroyHeader(WspHeaderItem* first);
/* Encodes count strings (names at even, values at odd positions) into a list
 * of items, each holding its header's wire bytes; a non-zero omitProfile
 * leaves "Profile" out. Null when count < 1 or nothing was encoded. The list
 * is the caller's (fnWSP_ResultosExit per item, or fnWSP_DestroyHeader). */
WAPSTACK_API WspHeaderItem* fnWSP_EncodeHttpHeader(const char* const* pairs, int32_t count, int32_t omitProfile);
/* 0 when every byte of url is below 0x80; -1 otherwise or for null. */
WAPSTACK_API int16_t fnWSP_EncodeUrl(const char* url);
/* HTTP status number of a WSP status byte; 0 for an unassigned byte. */
WAPSTACK_API int32_t fnWSP_WapStatus2HTTP(int32_t status);
/* Seconds since 1970 of an HTTP date (RFC 1123, RFC 850, asctime, a numeric
 * 1994-11-06T08:49:37 form, or a plain count of seconds); 0 when the text is
 * not a date in 1970..2050. */
WAPSTACK_API uint32_t fnWSP_ParseHttpDate(const char* text);
/* Month of the three letters at the next ASCII letter from *cursor, 0..11
 * (0 also when none matches or the text ends); *cursor moves past them. */
WAPSTACK_API int32_t fnWSP_ParseMonth(const char** cursor);

/* ---- multipart ---------------------------------------------------------- */

/* Results of the multipart calls. */
#define WSP_MULTIPART_BAD_ARGUMENT (-1) /* a null pointer where data is needed */
#define WSP_MULTIPART_TRUNCATED (-2)    /* a count or length runs past the body */
#define WSP_MULTIPART_MALFORMED (-3)    /* a content type that cannot be read or encoded */
#define WSP_MULTIPART_NO_MEMORY (-4)
#define WSP_MULTIPART_TOO_LARGE (-5)    /* the encoding would exceed 2^31 - 1 bytes */
#define WSP_MULTIPART_TOO_SMALL (-6)    /* the buffer cannot hold the encoding */

/* One part of a WSP multipart body (application/vnd.wap.multipart.*). */
typedef struct WspPart {
  /* The media type: decoding, a name from the tables or the text in the
   * body (NULL for a registered number the tables do not have); encoding,
   * used when contentType is NULL: "image/jpeg", or with parameters
   * "application/smil; charset=utf-8", sent with its well-known number
   * where there is one. */
  const char* mediaType;
  const uint8_t* contentType; /* the Content-type-value as sent */
  uint32_t contentTypeLength;
  const uint8_t* params;      /* decoding: its parameters (SVC_wsp_decodeHttpParam reads them) */
  uint32_t paramsLength;
  const uint8_t* headers;     /* the part's other headers, WSP encoded */
  uint32_t headersLength;
  const uint8_t* data;
  uint32_t dataLength;
} WspPart;

typedef struct WspMultipart {
  uint32_t count;    /* parts in parts */
  uint32_t declared; /* the entry count the body gives; more than count when the body ends early */
  uint32_t consumed; /* bytes of the body the entries take (less than its length when bytes follow) */
  WspPart* parts;    /* count records, in the same block */
} WspMultipart;

/* Splits a multipart body of length bytes. Every pointer of the parts
 * points into body: nothing is copied, and they are valid as long as body
 * is. Returns the number of parts and *out, one block holding the record
 * and its parts, which the caller releases with free. A body that ends
 * between two entries gives the parts before it (count below declared).
 * Negative, *out untouched: WSP_MULTIPART_TRUNCATED when a count or length
 * runs past the body (no byte past body + length is read),
 * WSP_MULTIPART_MALFORMED for a content type that cannot be read or does not
 * fit its headers length, WSP_MULTIPART_BAD_ARGUMENT, WSP_MULTIPART_NO_MEMORY.
 * The one allocation is sized by the parts present, never by the count. */
WAPSTACK_API int32_t SVC_wsp_decodeMultipart(const uint8_t* body, uint32_t length, WspMultipart** out);

/* Encodes count parts: the entry count, then per part its headers length,
 * data length, content type (contentType as given, which must be one
 * Content-type-value, or else mediaType), headers and data. With out NULL,
 * returns the size the encoding needs; otherwise writes it into out and
 * returns its size, or WSP_MULTIPART_TOO_SMALL (nothing written) when
 * capacity is less. WSP_MULTIPART_MALFORMED for a content type that is not
 * one value or a media type text that cannot be encoded,
 * WSP_MULTIPART_BAD_ARGUMENT for null pointers with lengths,
 * WSP_MULTIPART_TOO_LARGE. The params member is not used. */
WAPSTACK_API int32_t SVC_wsp_encodeMultipart(const WspPart* parts, uint32_t count, uint8_t* out, uint32_t capacity);

/* Default request header set (8 strings) and Connect header set (10). */
WAPSTACK_API extern const char* const gppWAP_Header2[8];
WAPSTACK_API extern const char* const gppWAP_WapConnectHeader[10];

WAPSTACK_END_DECLS

#endif
