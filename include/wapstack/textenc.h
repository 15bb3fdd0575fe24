/* Text transfer encodings: base64 with MIME line breaks, quoted-printable and
 * GSM 7-bit septet packing.
 *
 * The six converters share one calling convention,
 *     int32_t f(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t* inLength)
 * and return:
 *   -1  when `in` or `inLength` is null, *inLength < 1 or outSize < 0 (and, for
 *       the decoders, when the input is malformed; see each function);
 *   the size estimate for the whole input when `out` is null or outSize is 0
 *       (nothing is converted; -1 if the estimate does not fit in an int32_t);
 *   otherwise the number of bytes written to `out`, after converting as much
 *       of the input as fits into min(estimate, outSize) bytes, with *inLength
 *       set to the number of input bytes consumed so the caller can continue
 *       with the rest (exceptions noted below).
 *
 * Converting piece by piece: call again with in + *inLength and the remaining
 * length until all input is consumed. The concatenated pieces equal the output
 * of a single call large enough for the whole input, provided each piece's
 * buffer holds at least one whole output line where the form has lines
 * (78 bytes for base64, 81 bytes for quoted-printable); a call that cannot
 * take the rest of the input then ends its output on a line break, so the
 * next call starts a fresh line. Smaller buffers still make progress, but the
 * line breaks are then placed per call.
 *
 * The output is never NUL-terminated. The functions keep no state and may be
 * used from any number of threads. The caller owns both buffers. */
#ifndef WAPSTACK_TEXTENC_H
#define WAPSTACK_TEXTENC_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Bytes to base64 (alphabet A-Z a-z 0-9 + /, "=" padding), lines of exactly 76
 * characters separated by CR LF, no break after the last line.
 * Estimate: (312 * ceil(L / 3)) / 76. */
WAPSTACK_API int32_t SVC_common_encodeBase64(uint8_t* out, int32_t outSize, const uint8_t* in,
                                             int32_t* inLength);

/* Base64 to bytes. CR and LF are skipped before each symbol of a group of
 * four. A symbol outside the alphabet, or "=" as first or second symbol of a
 * group, gives -1. "=" as third symbol ends the conversion and returns the
 * bytes written plus 1, as fourth symbol plus 2; *inLength is then left as
 * passed (the rest of the input counts as consumed). Fewer than 4 bytes left
 * at the start of a group are not decoded; when they are only CR and LF they
 * count as consumed. A buffer below 3 bytes converts nothing.
 * Estimate: (3 * L) / 4. */
WAPSTACK_API int32_t SVC_common_decodeBase64(uint8_t* out, int32_t outSize, const uint8_t* in,
                                             int32_t* inLength);

/* Bytes to quoted-printable. Bytes 33-60 and 62-126, space, tab, CR and LF are
 * copied; every other byte becomes "=" and two upper-case hex digits. Soft line
 * breaks "=" CR LF keep every line at most 76 characters, the "=" included:
 * a character that would take a line past 75 starts the next one (hard line
 * breaks of the input count as characters). Estimate: (237 * L) / 76,
 * or the true size when that is larger (an input of mostly encoded bytes):
 * a buffer of the size query's result takes the whole input in one call.
 * A call fills at most outSize bytes; check *inLength for the rest. */
WAPSTACK_API int32_t SVC_common_encodeQuotedPrintable(uint8_t* out, int32_t outSize, const uint8_t* in,
                                                      int32_t* inLength);

/* Quoted-printable to bytes. Copied bytes are kept, soft line breaks ("="
 * CR LF, and "=" LF as text with Unix line ends has them) are dropped,
 * "=" and two hex digits (either case) give their byte and invalid digits
 * give -1; "=" with fewer than two bytes after it ends the input (consumed);
 * any other byte is dropped. Estimate: L. */
WAPSTACK_API int32_t SVC_common_decodeQuotedPrintable(uint8_t* out, int32_t outSize, const uint8_t* in,
                                                      int32_t* inLength);

/* Packed GSM 7-bit octets to septets, one per output byte (unpacking): each
 * 7 octets give 8 septets; a final partial group of r octets gives r + 1
 * septets. With outSize below the estimate only whole groups of 7 octets are
 * converted. Estimate: (8 * L) / 7 + 1. */
WAPSTACK_API int32_t SVC_common_encode7Bit(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t* inLength);

/* Septets (one per input byte; bit 7 is ignored) to packed octets: each 8
 * septets give 7 octets; of a final partial group only octets whose 8 bits are
 * all present are written. With outSize below the estimate only whole groups
 * of 8 septets are converted; when the whole input was converted *inLength is
 * left as passed. Estimate: (7 * L) / 8. */
WAPSTACK_API int32_t SVC_common_decode7Bit(uint8_t* out, int32_t outSize, const uint8_t* in, int32_t* inLength);

/* Helpers. */
/* 0-15 to the upper-case hex digit's character code; -1 otherwise. */
WAPSTACK_API int32_t encodeByte(int32_t value);
/* Writes "=" and two upper-case hex digits of `byte` to out[0..2]; returns 3. */
WAPSTACK_API int32_t encode1to3(uint8_t byte, uint8_t* out);
/* A hex digit (either case) to 0-15; -1 otherwise. */
WAPSTACK_API int32_t decodeByte(int32_t c);
/* Reads in[0..2], "=" and two hex digits: stores the byte in *out and returns
 * 1; returns 0 (and leaves *out) when they are not of that form. */
WAPSTACK_API int32_t decode3to1(const uint8_t* in, uint8_t* out);
/* A base64 symbol to 0-63, "=" to 64, anything else to -1. */
WAPSTACK_API int32_t get_alphabet_index(int32_t c);

WAPSTACK_END_DECLS

#endif
