/* Character sets: charset identification and conversion between bytes and
 * 16-bit wide characters (UCS-2 code units; U+FFFD replaces what cannot be
 * decoded, and characters beyond U+FFFF have no wide form).
 *
 * Two number spaces: the MIBenum (IANA number carried in WSP and WBXML data)
 * and the CharsetId (the converter number, a Windows code page number):
 *   28591 ISO-8859-1, 28592..28599 ISO-8859-2..9, 865 ISO-8859-10,
 *   874 ISO-8859-11 (TIS-620), 1257 ISO-8859-13, 38598 ISO-8859-14,
 *   28605 ISO-8859-15, 28606 ISO-8859-16, 936 GBK, 20936 GB2312, 950 Big5,
 *   65001 UTF-8, 1200 UTF-16LE, 1201 UTF-16BE. No other id has a converter.
 *
 * Decoders share one shape: (source, sourceLength, destination, capacity,
 * consumed). With a null destination they count the wide characters the
 * source yields; otherwise they write at most `capacity` of them. `consumed`,
 * when not null, receives the source bytes used (each decoder says when it
 * is set). One-character encoders take (wc, destination, room): they write
 * only when destination is not null and room is at least the character's
 * size, and always return that size.
 *
 * All buffers are the caller's and are only borrowed for the call; nothing is
 * retained. A null source or a negative length or count is taken as empty.
 * Outputs are never terminated. Every function is reentrant; all tables are
 * constant. */
#ifndef WAPSTACK_I18N_H
#define WAPSTACK_I18N_H

#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

#define WAPSTACK_CHARSET_TOKEN_COUNT 18

/* Parallel tables: CharacterSetStr[i] names the MIBenum CharacterSetToken[i]. */
WAPSTACK_API extern const int32_t CharacterSetToken[WAPSTACK_CHARSET_TOKEN_COUNT];
WAPSTACK_API extern const char* const CharacterSetStr[WAPSTACK_CHARSET_TOKEN_COUNT];

/* The CharsetId of the first name-table row equal to `name` without regard
 * to (ASCII) case; -1 for a null or unknown name. A known name may still have
 * no converter ("macDevanagari" gives 57002). */
WAPSTACK_API int32_t SVC_common_getCharsetFromName(const char* name);

/* Dispatchers: select the converter of the CharsetId; -1 for an id with no
 * converter. i18n_mbsToWcs returns the wide characters written (or, with a
 * null destination, the number the source yields). i18n_wcsToMbs returns the
 * bytes written (or, with a null destination, the bytes the whole source
 * needs); a character that does not fit whole ends the output, and characters
 * the charset cannot hold become 0x3F (a question mark). */
WAPSTACK_API int32_t i18n_mbsToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t i18n_wcsToMbs(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size);

/* Unicode forms and ISO-8859-1.
 * i18n_utf8ToWcs: malformed sequences become U+FFFD (overlong forms are
 * accepted); a faulty sequence that reaches the end of the source is left
 * unconsumed, so a caller feeding text in pieces can keep it for the next
 * piece; four-byte sequences become one U+FFFD. Sets consumed always.
 * i18n_utf16beToWcs/leToWcs: one unit per byte pair, an odd last byte
 * ignored, surrogates passed through; consumed is set only with a
 * destination. i18n_wcToLatin1 writes 0x3F for characters above 0xFF;
 * i18n_wcToUtf8 writes surrogate units as three-byte sequences of their own. */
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

/* Single-byte charsets of the ISO-8859 family other than ISO-8859-1 (the
 * ids 28592..28599, 865, 874, 1257, 38598, 28605, 28606). Bytes 0x80..0x9F
 * decode to U+FFFD; ISO-8859-7 is read in its first edition and ISO-8859-8 in
 * its older form. With a null destination both return the source length or
 * count (one character per byte), whatever the id; otherwise they convert the
 * smaller of the length and the capacity/size and return it, 0 for any other
 * id. iso8859xToWcs sets consumed only with a destination. Characters no
 * byte decodes to encode as 0x3F, except that ISO-8859-11 writes every
 * character U+0E01..U+0E5B as c - 0xD60. */
WAPSTACK_API int32_t iso8859xToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed);
WAPSTACK_API int32_t wcsToIso8859x(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size);

/* windows-1252, used to read ISO-8859-1 text: the wide character of each
 * byte, the five bytes windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90,
 * 0x9D) read as U+003F. */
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

/* Conversion between UTF-8 and any CharsetId with a converter, by way of a
 * temporary wide buffer. They return the bytes written into the destination
 * (at most `size`, never cutting a character), or with a null destination the
 * bytes needed; consumed, when given, receives the source bytes used. 0 for an
 * id with no converter, a source that converts to nothing, or no memory; the
 * destination is then untouched. The output is not terminated.
 * SVC_common_mbsToUtf8 reads ISO-8859-1 (28591) as windows-1252 and writes
 * every zero character as 0x3F, so its output never holds a zero byte. */
WAPSTACK_API int32_t SVC_common_mbsToUtf8(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed);
WAPSTACK_API int32_t SVC_common_utf8ToMbs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed);

/* Encoding sniffers: a constant name owned by the library (never freed), or
 * null for no verdict. The names: "UCS4-1234", "UCS4-4321", "UCS4_2143",
 * "UCS4_3412", "UTF-8", "UTF-16BE", "UTF-16LE".
 * ByBOM reads a byte order mark (length at least 2; 0xFF 0xFE 0x00 0x00 is
 * reported as UCS-4). Guess looks for "<?" or "<h" in the first units of an
 * XML or HTML document (length at least 4); single-byte "<h" is not
 * recognised. */
WAPSTACK_API const char* SVC_common_i18nDetectCharEncodingByBOM(const uint8_t* data, int32_t length);
WAPSTACK_API const char* SVC_common_i18nGuessCharEncoding(const uint8_t* data, int32_t length);

WAPSTACK_END_DECLS

#endif
