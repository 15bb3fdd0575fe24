/* Containers: a doubly linked list, a growable array, a vector of words, a
 * stack, a string map, a scratch buffer and a block memory manager.
 *
 * Objects held by the list and the vector are words the size of a pointer
 * (32 bits on the handset), so a pointer always fits. None of these records is
 * locked: use each from one thread at a time. The generic names (the
 * vector..., commonArray... and commonStack... functions) are part of the C
 * API (see export.h). */
#ifndef WAPSTACK_CONTAINERS_H
#define WAPSTACK_CONTAINERS_H

#include <stddef.h>
#include <stdint.h>
#include "export.h"

WAPSTACK_BEGIN_DECLS

/* Called with an element's address when the element is removed. */
typedef void (*CommonDestructor)(void* element);

/* ---- Linked list ----------------------------------------------------------
 * Nodes and the header come from SVC_common_malloc and go back through
 * SVC_common_free. The list never owns its objects, except that
 * SVC_common_list_removeAll hands each one to the release function given.
 * Index 0 is the head; addObject inserts there, appendObject at the tail.
 * "First" names the tail end and "last" the head end, so the first object is
 * the one added earliest with addObject. Functions returning an object give 0
 * when there is none, which cannot be told from a stored 0. */
typedef struct CommonListNode {
  struct CommonListNode* prev; /* the previous node; the header (cast) for the head node */
  struct CommonListNode* next; /* null for the tail node */
  uintptr_t object;
} CommonListNode;

/* Laid out like a node: tail where prev is, head where next is. */
typedef struct CommonList {
  CommonListNode* tail;
  CommonListNode* head;
  uintptr_t object; /* always 0 */
} CommonList;

/* A new empty list, or null. Release it with SVC_common_list_deleteList. */
WAPSTACK_API CommonList* SVC_common_list_newList(void);
/* 1, or 0 for a null list or no memory. */
WAPSTACK_API int32_t SVC_common_list_addObject(CommonList* list, uintptr_t object);
WAPSTACK_API int32_t SVC_common_list_appendObject(CommonList* list, uintptr_t object);
/* The tail node's object / the head node's object; 0 when null or empty. */
WAPSTACK_API uintptr_t SVC_common_list_getFirstObject(CommonList* list);
WAPSTACK_API uintptr_t SVC_common_list_getLastObject(CommonList* list);
WAPSTACK_API int32_t SVC_common_list_getElementCount(CommonList* list);
/* Index of the first node holding the object, or -1. */
WAPSTACK_API int32_t SVC_common_list_getObjectIndex(CommonList* list, uintptr_t object);
/* Index of the node (by address), or -1 (the header included). */
WAPSTACK_API int32_t SVC_common_list_getElementIndex(CommonList* list, const CommonListNode* node);
/* 0 for a negative index or one past the end. */
WAPSTACK_API uintptr_t SVC_common_list_getObjectByIndex(CommonList* list, int32_t index);
/* Unlinks and releases the node; its object, or 0 when there is no such node. */
WAPSTACK_API uintptr_t SVC_common_list_removeObjectByIndex(CommonList* list, int32_t index);
/* The first node holding the object; 1, or 0 when absent. */
WAPSTACK_API int32_t SVC_common_list_removeObject(CommonList* list, uintptr_t object);
/* Every node holding the object; 1 when at least one went, else 0. */
WAPSTACK_API int32_t SVC_common_list_removeAllMatchedObject(CommonList* list, uintptr_t object);
/* Unlinks the tail / head node and returns its object; 0 when null or empty. */
WAPSTACK_API uintptr_t SVC_common_list_removeFirstObject(CommonList* list);
WAPSTACK_API uintptr_t SVC_common_list_removeLastObject(CommonList* list);
/* release(object) for every non-zero object, then every node and the header
 * are released; 1, or 0 (nothing done) when the list or release is null. */
WAPSTACK_API int32_t SVC_common_list_removeAll(CommonList* list, void (*release)(void* object));
/* Release every node and the header; the objects are not touched. 1, or 0. */
WAPSTACK_API int32_t SVC_common_list_removeAllList(CommonList* list);
WAPSTACK_API int32_t SVC_common_list_deleteList(CommonList* list);

/* ---- Growable array -------------------------------------------------------
 * Fixed-size elements stored by value in one block from the system malloc.
 * Element addresses stay valid until the array next grows or shrinks. */
typedef struct CommonArray {
  int32_t capacity;
  int32_t count;
  uint32_t elementSize; /* as created, rounded up to a multiple of 4 */
  int32_t growMode;     /* 1: double; any other value: grow by 4 elements */
  void* data;           /* null while capacity is 0 */
  CommonDestructor destructor;
} CommonArray;

/* Null when elementSize < 1, capacity < 0, or memory runs out. Release with
 * commonArrayDestroy. */
WAPSTACK_API CommonArray* commonArrayNew(int32_t capacity, int32_t elementSize, int32_t growMode,
                                         CommonDestructor destructor);
/* Copies elementSize bytes to the end; the new index, or -1. */
WAPSTACK_API int32_t commonArrayAddElement(CommonArray* array, const void* element);
/* Appends n >= 1 elements, growing to exactly count + n when needed; 1 or 0. */
WAPSTACK_API int32_t commonArrayAppend(CommonArray* array, const void* elements, int32_t n);
/* Address of element i, or null outside 0 .. count - 1. */
WAPSTACK_API void* commonArrayElementAt(CommonArray* array, int32_t i);
/* Copies elements from .. min(to, count) - 1 into destination (room for
 * to - from elements suffices); the number copied, 0 for bad arguments. */
WAPSTACK_API int32_t commonArrayCopy(void* destination, CommonArray* array, int32_t from, int32_t to);
/* Destructor on element i, later elements move down; 1, or 0 out of range. */
WAPSTACK_API int32_t commonArrayRemoveAt(CommonArray* array, int32_t i);
/* capacity = count (block released at 0); the new capacity or -1. */
WAPSTACK_API int32_t commonArrayCompact(CommonArray* array);
/* Destructor on every element, then count = 0. */
WAPSTACK_API void commonArrayClear(CommonArray* array);
/* Destructor on every element, block and record released, *array = null. */
WAPSTACK_API void commonArrayDestroy(CommonArray** array);
/* Room for n elements; 1, or 0 when memory runs out. */
WAPSTACK_API int32_t commonArrayEnsureCapacity(CommonArray* array, int32_t n);

/* ---- Vector of words ------------------------------------------------------ */
typedef struct CommonVector {
  int32_t capacity;
  int32_t count;
  uintptr_t* data;
} CommonVector;

/* Capacity 10, empty; null when memory runs out. Release with vectorFree. */
WAPSTACK_API CommonVector* vectorNew(void);
/* Inserts at 0 <= i <= count after growing; 0, or -1. */
WAPSTACK_API int32_t vectorAddElementAt(CommonVector* vector, int32_t i, uintptr_t value);
WAPSTACK_API int32_t vectorAddElement(CommonVector* vector, uintptr_t value);
/* 0 when i is out of range. */
WAPSTACK_API uintptr_t vectorElementAt(CommonVector* vector, int32_t i);
/* 0, or -1 out of range. */
WAPSTACK_API int32_t vectorSetElementAt(CommonVector* vector, int32_t i, uintptr_t value);
WAPSTACK_API int32_t vectorIndexOf(CommonVector* vector, uintptr_t value);
WAPSTACK_API int32_t vectorContains(CommonVector* vector, uintptr_t value);
/* Removes and returns the value at i; 0 out of range. */
WAPSTACK_API uintptr_t vectorRemoveElementAt(CommonVector* vector, int32_t i);
/* Removes the first equal value; 0, or -1 when absent. */
WAPSTACK_API int32_t vectorRemoveElement(CommonVector* vector, uintptr_t value);
WAPSTACK_API int32_t vectorSize(CommonVector* vector);
WAPSTACK_API int32_t vectorIsEmpty(CommonVector* vector);
WAPSTACK_API void vectorClear(CommonVector* vector);
/* Releases data and record; *vector = null. */
WAPSTACK_API void vectorFree(CommonVector** vector);
/* Doubles capacity once count + 1 reaches it; the capacity, or -1 (nothing
 * changed) when memory runs out. */
WAPSTACK_API int32_t vectorGrow(CommonVector* vector);

/* ---- Stack ----------------------------------------------------------------- */
typedef struct CommonStack {
  int32_t capacity;
  int32_t top; /* index of the top element, -1 when empty */
  uint32_t elementSize;
  void* data;
  CommonDestructor destructor;
} CommonStack;

/* Null when elementSize < 1, capacity < 0, or memory runs out. Release with
 * commonStack_destroy. */
WAPSTACK_API CommonStack* commonStack_new(int32_t capacity, int32_t elementSize, CommonDestructor destructor);
/* Copies elementSize bytes onto the top; 1, or 0. */
WAPSTACK_API int32_t commonStack_push(CommonStack* stack, const void* element);
/* Address of the top element (valid until the next push), top lowered; null
 * when empty. No destructor runs. */
WAPSTACK_API void* commonStack_pop(CommonStack* stack);
WAPSTACK_API void* commonStack_getTopElement(CommonStack* stack);
/* Element i from the bottom (0 <= i <= top), or null. */
WAPSTACK_API void* commonStack_elementAt(CommonStack* stack, int32_t i);
/* Element i from the top (0 is the top), or null. */
WAPSTACK_API void* commonStack_elementAtRIndex(CommonStack* stack, int32_t i);
/* top = -1; no destructor runs. */
WAPSTACK_API void commonStack_clear(CommonStack* stack);
/* Destructor on every element from the bottom up, data and record released,
 * *stack = null. */
WAPSTACK_API void commonStack_destroy(CommonStack** stack);
/* Room for n elements; 1, or 0 when memory runs out. */
WAPSTACK_API int32_t commonStackGrow(CommonStack* stack, int32_t n);

/* ---- Map ----------------------------------------------------------------------
 * A CommonArray of CommonMapPair, in insertion order, keys not unique. Keys
 * and values are copies owned by the map (SVC_common_strDup). */
typedef struct CommonMapPair {
  char* key;
  char* value;
} CommonMapPair;
typedef CommonArray CommonMap;

/* A new empty map, or null. Release with SVC_common_destroyMap. */
WAPSTACK_API CommonMap* SVC_common_constructMap(int32_t capacity);
/* Appends copies of key and value; 1, or 0 (nothing kept) for a null map,
 * key or value, or no memory. */
WAPSTACK_API int32_t SVC_common_mapPutValue(CommonMap* map, const char* key, const char* value);
/* The value of the first pair whose key matches ignoring case; borrowed from
 * the map (valid until it is destroyed). Null when none. */
WAPSTACK_API const char* SVC_common_mapGetValue(CommonMap* map, const char* key);
/* A copy with every pair in order; null on failure. */
WAPSTACK_API CommonMap* SVC_common_cloneMap(CommonMap* map);
/* Releases every key and value and the map itself. */
WAPSTACK_API void SVC_common_destroyMap(CommonMap* map);

/* ---- Scratch buffer -----------------------------------------------------------
 * Many small pieces cut from large blocks (SVC_common_malloc) and released
 * all at once. Pieces start on 4-byte boundaries and live until the buffer
 * is destroyed. */
typedef struct ScratchBuffer {
  CommonVector* blocks; /* block addresses, the current block last */
  uint8_t* cursor;      /* next free byte of the current block */
  int32_t blockSize;
  int32_t freeInBlock;
} ScratchBuffer;

/* Blocks of max(size, 512) bytes, the first allocated at once; null on failure. */
WAPSTACK_API ScratchBuffer* ScratchBuffer_new(int32_t size);
/* n > 0 bytes; a request above the block size gets a block of its own. Null
 * for bad arguments or no memory. */
WAPSTACK_API void* ScratchBuffer_alloc(ScratchBuffer* buffer, int32_t n);
/* Releases every block, the vector and the record; *buffer = null. */
WAPSTACK_API void ScratchBuffer_destroy(ScratchBuffer** buffer);

/* ---- Block memory manager -------------------------------------------------------
 * Fixed-size items numbered 0 .. 32767, or packed strings (itemSize 1), from
 * zero-filled blocks. Every block, the block table and the record come from
 * the caller's allocate function and go back through its release function. */
typedef void* (*CommonAllocateFn)(size_t bytes);
typedef void (*CommonReleaseFn)(void* address);

typedef struct BlockMemoryManager {
  void** blockTable; /* grows by 5 entries at a time */
  CommonAllocateFn allocate;
  CommonReleaseFn release;
  int16_t blockCount;
  int16_t lastIndex; /* items: index in the current block; strings: last byte used */
  int16_t lastId;
  int16_t firstCount;
  int16_t nextCount;
  int16_t itemSize;
} BlockMemoryManager;

/* Null when a count or the item size is below 1 (or above 32767), either
 * function is null, or an allocation fails (what was taken is released). An
 * alignment below 1 means 4. Release with SVC_common_bmmDestroy. */
WAPSTACK_API BlockMemoryManager* SVC_common_bmmCreate(int32_t firstCount, int32_t nextCount, int32_t itemSize,
                                                      int32_t alignment, CommonAllocateFn allocate,
                                                      CommonReleaseFn release);
/* The next item (zero-filled) and its identifier in *id; null once 32767 has
 * been handed out or a new block cannot be made. */
WAPSTACK_API void* SVC_common_bmmiMalloc(BlockMemoryManager* manager, int16_t* id);
/* Item id; null for a negative id, one above lastId, or a missing block. */
WAPSTACK_API void* SVC_common_bmmGet(BlockMemoryManager* manager, int32_t id);
WAPSTACK_API void* SVC_common_bmmGetLastBlock(BlockMemoryManager* manager);
/* A NUL-terminated copy of the first length bytes of text, packed into the
 * blocks; null unless itemSize is 1, for a null text, a negative length, or a
 * copy larger than a block. Lives until the manager is destroyed. */
WAPSTACK_API char* SVC_common_bmmiMallocStr(BlockMemoryManager* manager, const char* text, int32_t length);
WAPSTACK_API void SVC_common_bmmDestroy(BlockMemoryManager* manager);
/* Adds a zero-filled block of nextCount * itemSize bytes to *table, which
 * holds blockCount blocks (replacing *table by one 5 entries longer when
 * blockCount is a multiple of 5); the new block count, or 0 on failure. */
WAPSTACK_API int32_t expandBlock(BlockMemoryManager* manager, void*** table, int32_t blockCount);

WAPSTACK_END_DECLS

#endif
