// Vector of pointer-sized words.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/containers.h"

namespace {
constexpr int32_t kInitialCapacity = 10;

// A null vector counts as out of range, so callers need no null check of their own.
bool inRange(const CommonVector* vector, int32_t i) { return vector && i >= 0 && i < vector->count; }
}  // namespace

extern "C" {

WAPSTACK_API CommonVector* vectorNew(void) {
  auto* vector = static_cast<CommonVector*>(wapstack::memAlloc(sizeof(CommonVector)));
  if (!vector) return nullptr;
  vector->data = static_cast<uintptr_t*>(wapstack::memAlloc(kInitialCapacity * sizeof(uintptr_t)));
  if (!vector->data) {
    // Frees the half-built header so that a failed second allocation leaks nothing.
    wapstack::memFree(vector);
    return nullptr;
  }
  vector->capacity = kInitialCapacity;
  vector->count = 0;
  return vector;
}

// Grows before the insertion that would fill the last slot.
WAPSTACK_API int32_t vectorGrow(CommonVector* vector) {
  if (!vector) return -1;
  // One slot always stays spare: at capacity 10, the insertion made at count 9 already doubles the
  // block to 20.
  if (vector->count + 1 < vector->capacity) return vector->capacity;
  // Doubling in 64 bits cannot overflow before the limit check below; a capacity of 0 restarts at
  // 10.
  int64_t grown = vector->capacity > 0 ? 2 * static_cast<int64_t>(vector->capacity) : kInitialCapacity;
  if (grown > INT32_MAX / static_cast<int64_t>(sizeof(uintptr_t))) return -1;
  // The result goes into a local first, so on failure the vector keeps its old data pointer and
  // capacity.
  void* data = wapstack::memRealloc(vector->data, static_cast<size_t>(grown) * sizeof(uintptr_t));
  if (!data) return -1;
  vector->data = static_cast<uintptr_t*>(data);
  vector->capacity = static_cast<int32_t>(grown);
  return vector->capacity;
}

// An index equal to count appends; a larger one fails with -1, so no gaps can form.
WAPSTACK_API int32_t vectorAddElementAt(CommonVector* vector, int32_t i, uintptr_t value) {
  if (!vector || i < 0 || i > vector->count) return -1;
  if (vectorGrow(vector) < 0) return -1;
  // Source and target overlap, hence memmove. With count 5 and i 2, three words move from slot 2
  // to slot 3.
  std::memmove(vector->data + i + 1, vector->data + i, static_cast<size_t>(vector->count - i) * sizeof(uintptr_t));
  vector->data[i] = value;
  ++vector->count;
  return 0;
}

WAPSTACK_API int32_t vectorAddElement(CommonVector* vector, uintptr_t value) {
  return vector ? vectorAddElementAt(vector, vector->count, value) : -1;
}

// A result of 0 may be a stored 0 or a bad index; only a check against vectorSize tells them
// apart.
WAPSTACK_API uintptr_t vectorElementAt(CommonVector* vector, int32_t i) {
  return inRange(vector, i) ? vector->data[i] : 0;
}

WAPSTACK_API int32_t vectorSetElementAt(CommonVector* vector, int32_t i, uintptr_t value) {
  if (!inRange(vector, i)) return -1;
  vector->data[i] = value;
  return 0;
}

WAPSTACK_API int32_t vectorIndexOf(CommonVector* vector, uintptr_t value) {
  for (int32_t i = 0; vector && i < vector->count; ++i) {
    if (vector->data[i] == value) return i;
  }
  return -1;
}

WAPSTACK_API int32_t vectorContains(CommonVector* vector, uintptr_t value) { return vectorIndexOf(vector, value) >= 0; }

WAPSTACK_API uintptr_t vectorRemoveElementAt(CommonVector* vector, int32_t i) {
  if (!inRange(vector, i)) return 0;
  uintptr_t value = vector->data[i];
  // Closes the gap: with count 5 and i 1, the three words from slot 2 on move down one.
  std::memmove(vector->data + i, vector->data + i + 1, static_cast<size_t>(vector->count - i - 1) * sizeof(uintptr_t));
  --vector->count;
  return value;
}

// Only the first match goes; later duplicates stay.
WAPSTACK_API int32_t vectorRemoveElement(CommonVector* vector, uintptr_t value) {
  int32_t i = vectorIndexOf(vector, value);
  if (i < 0) return -1;
  vectorRemoveElementAt(vector, i);
  return 0;
}

WAPSTACK_API int32_t vectorSize(CommonVector* vector) { return vector ? vector->count : 0; }

WAPSTACK_API int32_t vectorIsEmpty(CommonVector* vector) { return vectorSize(vector) == 0; }

// Capacity and block are kept for reuse, and the stored words are not released.
WAPSTACK_API void vectorClear(CommonVector* vector) {
  if (vector) vector->count = 0;
}

// Takes the address of the caller's pointer to null it, which makes a repeated call harmless.
WAPSTACK_API void vectorFree(CommonVector** vector) {
  if (!vector || !*vector) return;
  wapstack::memFree((*vector)->data);
  wapstack::memFree(*vector);
  *vector = nullptr;
}

}  // extern "C"
