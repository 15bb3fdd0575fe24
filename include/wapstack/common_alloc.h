/* Accounted allocation and small string helpers.
 *
 * Blocks from these functions are ordinary heap blocks recorded in a
 * process-wide table of 5000 entries (size rounded up to a multiple of 4), so
 * the total in use can be read and a leak report produced. The table is
 * guarded by a mutex: any thread may allocate and free. A full table does not
 * make an allocation fail; the block is just not counted. */
#ifndef WAPSTACK_COMMON_ALLOC_H
#define WAPSTACK_COMMON_ALLOC_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

#define WAPSTACK_MEM_TABLE_ENTRIES 5000

/* malloc, recorded. Null on failure. Release with SVC_common_free. */
WAPSTACK_API void* SVC_common_malloc(size_t size);
/* Removes the record (if any) and releases a non-null block. */
WAPSTACK_API void SVC_common_free(void* p);
/* SVC_common_free(*p) for a non-null *p, then *p = null. */
WAPSTACK_API void SVC_common_freePtr(void** p);
/* realloc, re-recorded. On failure null, the old block and its record stay. */
WAPSTACK_API void* SVC_common_realloc(void* p, size_t size);
/* realloc; prints " realloc error" and returns null on failure. Not recorded. */
WAPSTACK_API void* wapmem_realloc(void* p, size_t size);

/* Recorded copies; null for a null source or on failure. */
WAPSTACK_API char* SVC_common_strDup(const char* text);
/* n + 1 bytes: the first n bytes of text (as strncpy) and a NUL; null for a
 * null text or n < 0. */
WAPSTACK_API char* SVC_common_strndup(const char* text, int32_t n);
WAPSTACK_API void* SVC_common_memDup(const void* p, size_t n);

/* The accounting table itself. */
WAPSTACK_API void addmem(void* p, size_t size);
/* 1 when p was recorded (and is now forgotten), else 0. */
WAPSTACK_API int deletemem(void* p);
WAPSTACK_API uint32_t SVC_common_memoryUsedMemSize(void);
/* "address,size," pairs of live blocks in a static 256-byte buffer that each
 * call rewrites. */
WAPSTACK_API const char* SVC_common_findMemoryLeak(void);
/* Appends text and a comma at *length; 0 (nothing written) when *length plus
 * the text's length would exceed 254, else 1. */
WAPSTACK_API int addBuf(char* buffer, int32_t* length, const char* text);

/* The string helpers below keep their generic names: they are part of the C
 * API (see export.h). */
/* value as "%d" (base 10) or "%x" (base 16); other bases leave buffer as is. */
WAPSTACK_API char* itoa(int value, char* buffer, int base);
WAPSTACK_API int stricmp(const char* a, const char* b);
WAPSTACK_API int strnicmp(const char* a, const char* b, size_t n);

WAPSTACK_END_DECLS

#endif
