/* Wireless bitmap (WBMP type 0: one bit per pixel, no compression) to a
 * Windows BMP image in memory.
 *
 * WBMP: a type byte and a fixed header byte (neither examined), the width and
 * the height as multi-byte integers (7 value bits per byte, most significant
 * group first, bit 7 set when another byte follows), then the rows top first,
 * (width + 7) / 8 bytes each, leftmost pixel in the most significant bit,
 * 1 white and 0 black. Width and height are held as 16-bit numbers.
 *
 * BMP: 62-byte header (file header, 40-byte information header, a two-entry
 * palette: index 0 black, index 1 white), then rows of 1 bit per pixel padded
 * to R = ((width + 31) / 32) * 4 bytes, bottom row first; 62 + R * height
 * bytes in all.
 *
 * The BMP buffer comes from the caller's `allocate` function and becomes the
 * caller's, to be released with the release function matching `allocate`.
 * Nothing else is allocated; the functions keep no state. */
#ifndef WAPSTACK_WBMP_H
#define WAPSTACK_WBMP_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Allocation function for the BMP buffer (malloc fits). */
typedef void* (*WbmpAllocate)(size_t size);

/* Reads one WBMP multi-byte integer at `bytes`; stores the number of bytes
 * it occupies in *length (when not null). Reads until a byte without bit 7:
 * the caller vouches that one is there. */
WAPSTACK_API uint32_t getUint32(const uint8_t* bytes, int32_t* length);

/* Reads the header of `wbmp`; stores width and height and returns a pointer
 * to the first pixel row (inside `wbmp`). The caller vouches that the whole
 * header is there; SVC_common_wbmpToBmpMemChecked takes a length. */
WAPSTACK_API const uint8_t* SVC_common_getWbmpInfo(const uint8_t* wbmp, uint16_t* width, uint16_t* height);

/* Converts the WBMP at `wbmp`: returns the BMP buffer from `allocate` and
 * stores its total size in *size, or returns null (width or height 0, or
 * `allocate` failed). Takes no input length: the caller vouches that the
 * whole image is there. Prefer SVC_common_wbmpToBmpMemChecked for images
 * received from elsewhere. */
WAPSTACK_API uint8_t* SVC_common_wbmpToBmpMem(WbmpAllocate allocate, const uint8_t* wbmp, uint32_t* size);

/* As SVC_common_wbmpToBmpMem for the `length` bytes at `wbmp`, and null
 * (without calling `allocate`) when the header or the pixel rows do not fit
 * in them, or when the width or height needs more than 16 bits. Bytes after
 * the last row are ignored. */
WAPSTACK_API uint8_t* SVC_common_wbmpToBmpMemChecked(WbmpAllocate allocate, const uint8_t* wbmp, size_t length,
                                                     uint32_t* size);

/* The converter behind both: null without calling `allocate` when width,
 * height, `pixels`, `size` or `allocate` is 0; null when `allocate` returns
 * null; otherwise the BMP of the width x height rows at `pixels` (WBMP row
 * layout), with its size in *size. */
WAPSTACK_API uint8_t* buildMonoBmp(WbmpAllocate allocate, uint16_t width, uint16_t height, const uint8_t* pixels,
                                   uint32_t* size);

WAPSTACK_END_DECLS

#endif
