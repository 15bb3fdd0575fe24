// Growable array of fixed-size elements stored by value.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/containers.h"

namespace {

uint8_t* bytes(CommonArray* array) { return static_cast<uint8_t*>(array->data); }

// Widening i before the multiply keeps the byte offset out of 32-bit arithmetic. i may equal
// count, which gives the place where the next element goes.
uint8_t* slot(CommonArray* array, int32_t i) { return bytes(array) + static_cast<size_t>(i) * array->elementSize; }

// Replaces the data block by one of exactly n elements (n >= count). With
// `old`, the previous block is handed back instead of released, so elements
// being added may still be read from it (a caller adding one of the array's
// own elements).
bool resize(CommonArray* array, int32_t n, void** old = nullptr) {
  // Stays null for n = 0, so compacting an empty array drops its block altogether.
  void* data = nullptr;
  if (n > 0) {
    uint64_t total = static_cast<uint64_t>(n) * array->elementSize;
    // A block holds at most INT32_MAX bytes: with 8-byte elements 268435455 fit and one more is
    // refused. Both failure returns come before the array is touched, so it keeps its old block
    // and capacity.
    if (total > static_cast<uint64_t>(INT32_MAX)) return false;
    data = wapstack::memAlloc(static_cast<size_t>(total));
    if (!data) return false;
    if (array->count > 0) std::memcpy(data, array->data, static_cast<size_t>(array->count) * array->elementSize);
  }
  if (old) {
    *old = array->data;
  } else {
    wapstack::memFree(array->data);
  }
  array->data = data;
  array->capacity = n;
  return true;
}

void destroyAll(CommonArray* array) {
  if (!array->destructor) return;
  for (int32_t i = 0; i < array->count; ++i) array->destructor(slot(array, i));
}

}  // namespace

extern "C" {

WAPSTACK_API CommonArray* commonArrayNew(int32_t capacity, int32_t elementSize, int32_t growMode,
                                         CommonDestructor destructor) {
  // The upper bound leaves room for rounding elementSize up to a multiple of 4 below, as 5 becomes
  // 8.
  if (elementSize < 1 || elementSize > INT32_MAX - 3 || capacity < 0) return nullptr;
  auto* array = static_cast<CommonArray*>(wapstack::memAlloc(sizeof(CommonArray)));
  if (!array) return nullptr;
  *array = {0, 0, (static_cast<uint32_t>(elementSize) + 3) & ~3u, growMode, nullptr, destructor};
  if (capacity > 0 && !resize(array, capacity)) {
    wapstack::memFree(array);
    return nullptr;
  }
  return array;
}

// Returns the index of the new element, or -1. It copies the rounded element size, so an array
// made for 5-byte elements reads 8 bytes from element.
WAPSTACK_API int32_t commonArrayAddElement(CommonArray* array, const void* element) {
  if (!array || !element) return -1;
  void* old = nullptr;
  if (array->count == array->capacity) {
    // Mode 1 doubles a full array (0, 1, 2, 4, 8 elements); other modes add 4 (0, 4, 8). The
    // 64-bit sum lets a size beyond INT32_MAX be seen and refused.
    int64_t grown = array->growMode == 1 ? (array->count == 0 ? 1 : 2 * static_cast<int64_t>(array->count))
                                         : array->count + static_cast<int64_t>(4);
    if (grown > INT32_MAX || !resize(array, static_cast<int32_t>(grown), &old)) return -1;
  }
  std::memcpy(slot(array, array->count), element, array->elementSize);
  // Released only after the copy, because element may point into the old block. Without growth old
  // is null and nothing is freed.
  wapstack::memFree(old);
  return array->count++;
}

WAPSTACK_API int32_t commonArrayAppend(CommonArray* array, const void* elements, int32_t n) {
  // The last test keeps count + n from overflowing in the lines below.
  if (!array || !elements || n < 1 || n > INT32_MAX - array->count) return 0;
  void* old = nullptr;
  if (array->count + n > array->capacity && !resize(array, array->count + n, &old)) return 0;
  std::memcpy(slot(array, array->count), elements, static_cast<size_t>(n) * array->elementSize);
  wapstack::memFree(old);
  array->count += n;
  return 1;
}

WAPSTACK_API void* commonArrayElementAt(CommonArray* array, int32_t i) {
  if (!array || i < 0 || i >= array->count) return nullptr;
  return slot(array, i);
}

// Copies the half-open range from..to, cut off at count, and returns the number copied: with 5
// elements, 3 to 9 copies 2.
WAPSTACK_API int32_t commonArrayCopy(void* destination, CommonArray* array, int32_t from, int32_t to) {
  if (!destination || !array || from < 0 || from >= to) return 0;
  int32_t end = to < array->count ? to : array->count;
  if (end <= from) return 0;
  std::memcpy(destination, slot(array, from), static_cast<size_t>(end - from) * array->elementSize);
  return end - from;
}

WAPSTACK_API int32_t commonArrayRemoveAt(CommonArray* array, int32_t i) {
  if (!array || i < 0 || i >= array->count) return 0;
  // Must run before the move, which overwrites this slot with its successor.
  if (array->destructor) array->destructor(slot(array, i));
  std::memmove(slot(array, i), slot(array, i + 1), static_cast<size_t>(array->count - i - 1) * array->elementSize);
  --array->count;
  return 1;
}

WAPSTACK_API int32_t commonArrayCompact(CommonArray* array) {
  if (!array) return -1;
  if (array->capacity != array->count && !resize(array, array->count)) return -1;
  return array->capacity;
}

// Keeps the data block and its capacity for reuse.
WAPSTACK_API void commonArrayClear(CommonArray* array) {
  if (!array) return;
  destroyAll(array);
  array->count = 0;
}

// Takes the address of the caller's pointer so that it can be nulled; a second call then does
// nothing.
WAPSTACK_API void commonArrayDestroy(CommonArray** array) {
  if (!array || !*array) return;
  destroyAll(*array);
  wapstack::memFree((*array)->data);
  wapstack::memFree(*array);
  *array = nullptr;
}

WAPSTACK_API int32_t commonArrayEnsureCapacity(CommonArray* array, int32_t n) {
  if (!array) return 0;
  if (array->capacity >= n) return 1;
  return resize(array, n) ? 1 : 0;
}

}  // extern "C"
