/* Character sets: charset identification and conversion between bytes and
 * 16-bit wide characters (UCS-2 code units).
 *
 * Two number spaces: the MIBenum (IANA number carried in WSP and WBXML data)
 * and the CharsetId (the converter number, a Windows code page number such as
 * 28591, 936 or 65001).
 *
 * Decoders share one shape: (source, sourceLength, destination, capacity,
 * consumed). With a null destination they count; `consumed`, when not null,
 * receives the source bytes used. One-character encoders take (wc,
 * destination, room): they write only when destination is not null and room
 * is at least the character's size, and always return that size.
 *
 * Every function is reentrant; all tables are constant. */
#ifndef WAPSTACK_I18N_H
#define WAPSTACK_I18N_H

#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

#define WAPSTACK_CHARSET_TOKEN_COUNT 18

/* Parallel tables: CharacterSetStr[i] names the MIBenum CharacterSetToken[i]. */
WAPSTACK_API extern const int32_t CharacterSetToken[WAPSTACK_CHARSET_TOKEN_COUNT];
WAPSTACK_API extern const char* const CharacterSetStr[WAPSTACK_CHARSET_TOKEN_COUNT];

/* The CharsetId of a charset name (case-insensitive); -1 for null or unknown. */
WAPSTACK_API int32_t SVC_common_getCharsetFromName(const char* name);

/* Dispatchers. Both return -1 for an unsupported CharsetId. */
WAPSTACK_API int32_t i18n_mbsToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_wcsToMbs(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size);

/* Unicode forms and ISO-8859-1. */
WAPSTACK_API int32_t i18n_utf8ToWcs(const uint8_t* source, int32_t sourceLength,
                                    uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_utf16beToWcs(const uint8_t* source, int32_t sourceLength,
                                       uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_utf16leToWcs(const uint8_t* source, int32_t sourceLength,
                                       uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_wcToLatin1(uint16_t wc, uint8_t* destination, int32_t room);
WAPSTACK_API int32_t i18n_wcToUtf8(uint16_t wc, uint8_t* destination, int32_t room);
WAPSTACK_API int32_t i18n_wcToUtf16be(uint16_t wc, uint8_t* destination, int32_t room);
WAPSTACK_API int32_t i18n_wcToUtf16le(uint16_t wc, uint8_t* destination, int32_t room);

/* Single-byte charsets of the ISO-8859 family other than ISO-8859-1. */
WAPSTACK_API int32_t iso8859xToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t wcsToIso8859x(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size);

/* windows-1252, used to read ISO-8859-1 text. */
WAPSTACK_API extern const uint16_t winlatin1ToWcsTable[256];
WAPSTACK_API uint16_t SVC_common_winlatin1CharToWcs(uint8_t byte);

/* Double-byte charsets: GB2312 (20936), GBK (936), Big5 (950). */
WAPSTACK_API int32_t i18n_gb2312ToWcs(const uint8_t* source, int32_t sourceLength,
                                      uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_gbkToWcs(const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_big5ToWcs(const uint8_t* source, int32_t sourceLength,
                                    uint16_t* destination, int32_t capacity, int32_t* consumed);
/* Table value of a valid lead/trail pair. */
WAPSTACK_API uint16_t i18n_gb2312_gbToWc(uint8_t lead, uint8_t trail);
WAPSTACK_API uint16_t i18n_gbk_gbToWc(uint8_t lead, uint8_t trail);
WAPSTACK_API uint16_t i18n_big5_big5ToWc(uint8_t lead, uint8_t trail);
WAPSTACK_API int32_t i18n_gb2312_wcToGb(uint16_t wc, uint8_t* destination, int32_t room);
WAPSTACK_API int32_t i18n_gbk_wcToGb(uint16_t wc, uint8_t* destination, int32_t room);
WAPSTACK_API int32_t i18n_big5_wcToBig5(uint16_t wc, uint8_t* destination, int32_t room);

/* One record of a compact encoding index: the block of 32 characters from
 * `first`; bit i of `bitmap` is set when first + i is encodable; `base` is
 * the position in the code array of the block's first encodable character. */
typedef struct DbcsIndexRecord {
  uint16_t first;
  uint16_t base;
  uint32_t bitmap;
} DbcsIndexRecord;

/* Position of `character` in the code array of `index`, or -1. */
WAPSTACK_API int32_t dbcsBinSearch(const DbcsIndexRecord* index, int32_t recordCount, uint16_t character);

/* Conversion between UTF-8 and any supported CharsetId. The output is not
 * terminated. 0 for an unsupported id, an empty result or no memory. */
WAPSTACK_API int32_t SVC_common_mbsToUtf8(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed);
WAPSTACK_API int32_t SVC_common_utf8ToMbs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed);

/* Encoding sniffers: a constant name owned by the library, or null. */
WAPSTACK_API const char* SVC_common_i18nDetectCharEncodingByBOM(const uint8_t* data, int32_t length);
WAPSTACK_API const char* SVC_common_i18nGuessCharEncoding(const uint8_t* data, int32_t length);

WAPSTACK_END_DECLS

#endif
