/* Memory pool: a boundary-tag heap over an area the caller hands over.
 *
 * Blocks are taken first-fit from a doubly linked free list, split when the
 * rest is worth keeping, and coalesced with free neighbours when released.
 * Up to WAPSTACK_MEM_POOLS pools exist at a time.
 *
 * Layout in the area (every word is 32 bits, on every platform):
 *   block: backFlag   size of the preceding block, bit 0 set when it is used
 *          frontFlag  size of this block, bit 0 set when it is used
 *          next       free blocks only: free-list links (see HeapLink)
 *          previous
 * A block is at least 16 bytes and its size a multiple of 4; the user area
 * starts 8 bytes in. The word just before a pointer handed to the caller holds
 * its distance from the start of the user area. The area ends with an 8-byte
 * end marker (in use, size 0), and the first block's backFlag says "used" so
 * nothing merges below the area.
 *
 * The pool table and each pool are unlocked: use a pool from one thread at a
 * time, and do not create pools on two threads at once.
 *
 * The area stays the caller's: it must outlive the pool and is never released
 * by these functions. Every word is read and written bytewise-safely, and an
 * area that does not start on a 4-byte boundary is trimmed to one. */
#ifndef WAPSTACK_MEMPOOL_H
#define WAPSTACK_MEMPOOL_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

#define WAPSTACK_MEM_POOLS 10

/* Free-list links are 32-bit so that a block has the same layout with 4- and
 * 8-byte pointers: 0 is null, WAPSTACK_HEAP_LINK_HEAD and _TAIL name the two
 * sentinels (the control, and the control shifted by one word), and any other
 * value is the byte offset of a block from HeapControl.base plus 4. */
typedef uint32_t HeapLink;
#define WAPSTACK_HEAP_LINK_HEAD 1u
#define WAPSTACK_HEAP_LINK_TAIL 2u

/* A block of the heap. Only ever accessed through the _Heap_ accessors. */
typedef struct HeapBlock {
  uint32_t backFlag;
  uint32_t frontFlag;
  HeapLink next;
  HeapLink previous;
} HeapBlock;

/* Heap control. The first six words double as the free list's sentinels:
 * seen as a block, the control is the head sentinel (its next word is
 * `first`, its previous word `permanentNull`), and the control plus one word
 * is the tail sentinel (next word `permanentNull`, previous word `last`). */
typedef struct HeapControl {
  HeapLink start;         /* the first block */
  HeapLink final;         /* the end marker */
  HeapLink first;         /* first block of the free list, or the tail sentinel */
  HeapLink permanentNull; /* always 0 */
  HeapLink last;          /* last block of the free list, or the head sentinel */
  uint32_t pageSize;
  uint8_t* base;          /* start of the (aligned) area */
} HeapControl;

typedef struct CommonMemPool {
  uint32_t inUse;     /* 1 while the pool exists */
  uint32_t freeBytes; /* free block bytes less one header; 0 when nothing is free */
  uint32_t areaSize;  /* bytes managed (the area trimmed to 4-byte words) */
  void* area;
  HeapControl control;
} CommonMemPool;

/* Takes a free descriptor from the static table and builds a heap over
 * `area`. Null when WAPSTACK_MEM_POOLS pools exist, `area` is null, the page
 * size is 0 or not a multiple of 4, or fewer than 24 aligned bytes remain.
 * The descriptor is static storage: give it back with common_memDestroy. */
WAPSTACK_API CommonMemPool* common_memCreate(void* area, uint32_t size, uint32_t pageSize);
/* A zero-filled block of `size` bytes aligned to the page size, inside the
 * area; null for a pool not in use, size 0, or when no free block fits. */
WAPSTACK_API void* common_memMalloc(CommonMemPool* pool, uint32_t size);
/* common_memMalloc(pool, count * size); null also when the product overflows. */
WAPSTACK_API void* common_memCalloc(CommonMemPool* pool, uint32_t count, uint32_t size);
/* Returns a block to the pool: the freed block's size; 0 for a null pointer,
 * a pool not in use, or a pointer outside the area; -1 (nothing changed) for a
 * pointer that is not a live block of this pool (a second free included). */
WAPSTACK_API int32_t common_memFree(CommonMemPool* pool, void* pointer);
/* freeBytes; 0 for a null pool. */
WAPSTACK_API uint32_t common_memFreeSize(CommonMemPool* pool);
/* Marks the descriptor free (the area stays the caller's); 1, or 0 for null. */
WAPSTACK_API int32_t common_memDestroy(CommonMemPool* pool);

/* The heap itself. `pool` (may be null) receives freeBytes. Initialize
 * returns the usable size (size - 16 after alignment) or 0 for invalid
 * arguments; Allocate returns the caller's pointer or null; Free returns as
 * common_memFree. */
WAPSTACK_API uint32_t _Crtl_Heap_Initialize(CommonMemPool* pool, HeapControl* control, void* area,
                                            uint32_t size, uint32_t pageSize);
WAPSTACK_API void* _Crtl_Heap_Allocate(CommonMemPool* pool, HeapControl* control, uint32_t size);
WAPSTACK_API int32_t _Crtl_Heap_Free(CommonMemPool* pool, HeapControl* control, void* pointer);

/* Address arithmetic. */
WAPSTACK_API void* _Addresses_Add_offset(const void* base, uint32_t offset);
WAPSTACK_API void* _Addresses_Subtract_offset(const void* base, uint32_t offset);
WAPSTACK_API intptr_t _Addresses_Subtract(const void* left, const void* right);
/* 1 when the address is a multiple of 4. */
WAPSTACK_API int32_t _Addresses_Is_aligned(const void* address);
/* 1 when low <= address <= high. */
WAPSTACK_API int32_t _Addresses_Is_in_range(const void* address, const void* low, const void* high);

/* Block accessors. */
WAPSTACK_API HeapBlock* _Heap_Head(HeapControl* control);
WAPSTACK_API HeapBlock* _Heap_Tail(HeapControl* control);
WAPSTACK_API HeapBlock* _Heap_Previous_block(HeapBlock* block);
WAPSTACK_API HeapBlock* _Heap_Next_block(HeapBlock* block);
WAPSTACK_API HeapBlock* _Heap_Block_at(const void* base, uint32_t offset);
/* From a pointer handed out by the heap back to its block. */
WAPSTACK_API HeapBlock* _Heap_User_block_at(const void* pointer);
WAPSTACK_API int32_t _Heap_Is_previous_block_free(const HeapBlock* block);
WAPSTACK_API int32_t _Heap_Is_block_free(const HeapBlock* block);
WAPSTACK_API int32_t _Heap_Is_block_used(const HeapBlock* block);
WAPSTACK_API uint32_t _Heap_Block_size(const HeapBlock* block);
WAPSTACK_API void* _Heap_Start_of_user_area(HeapBlock* block);
/* 1 when start <= block <= final. */
WAPSTACK_API int32_t _Heap_Is_block_in(const HeapControl* control, const HeapBlock* block);
/* 1 for a non-zero multiple of 4. */
WAPSTACK_API int32_t _Heap_Is_page_size_valid(uint32_t pageSize);
WAPSTACK_API uint32_t _Heap_Build_flag(uint32_t size, uint32_t inUse);
/* The block a free-list link names (a sentinel included); null for 0. */
WAPSTACK_API HeapBlock* _Heap_Link_block(HeapControl* control, HeapLink link);

WAPSTACK_END_DECLS

#endif
