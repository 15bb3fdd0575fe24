// Stack of fixed-size elements stored by value.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/containers.h"

namespace {

constexpr int32_t kGrowth = 8;

uint8_t* slot(CommonStack* stack, int32_t i) {
  return static_cast<uint8_t*>(stack->data) + static_cast<size_t>(i) * stack->elementSize;
}

// As commonStackGrow; with `old`, the previous block is handed back rather
// than released, so the element being pushed may still be read from it (a
// caller pushing a copy of its own top).
bool grow(CommonStack* stack, int32_t n, void** old) {
  if (stack->capacity >= n) return true;
  uint64_t total = static_cast<uint64_t>(n) * stack->elementSize;
  if (total > static_cast<uint64_t>(INT32_MAX)) return false;
  void* data = wapstack::memAlloc(static_cast<size_t>(total));
  if (!data) return false;
  if (stack->top >= 0) std::memcpy(data, stack->data, static_cast<size_t>(stack->top + 1) * stack->elementSize);
  if (old) {
    *old = stack->data;
  } else {
    wapstack::memFree(stack->data);
  }
  stack->data = data;
  stack->capacity = n;
  return true;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t commonStackGrow(CommonStack* stack, int32_t n) {
  return stack && grow(stack, n, nullptr) ? 1 : 0;
}

WAPSTACK_API CommonStack* commonStack_new(int32_t capacity, int32_t elementSize, CommonDestructor destructor) {
  if (elementSize < 1 || elementSize > INT32_MAX - 3 || capacity < 0) return nullptr;
  auto* stack = static_cast<CommonStack*>(wapstack::memAlloc(sizeof(CommonStack)));
  if (!stack) return nullptr;
  *stack = {0, -1, (static_cast<uint32_t>(elementSize) + 3) & ~3u, nullptr, destructor};
  if (capacity > 0 && !grow(stack, capacity, nullptr)) {
    wapstack::memFree(stack);
    return nullptr;
  }
  return stack;
}

WAPSTACK_API int32_t commonStack_push(CommonStack* stack, const void* element) {
  if (!stack || !element) return 0;
  bool full = stack->top + 1 >= stack->capacity;
  // An empty stack takes a first growth step, but only while it is smaller
  // than one step: a stack that is emptied and refilled must not grow forever.
  bool smallAndEmpty = stack->top < 0 && stack->capacity < kGrowth;
  void* old = nullptr;
  if (full || smallAndEmpty) {
    int64_t grown = static_cast<int64_t>(stack->capacity) + kGrowth;
    if (grown <= 0) grown = kGrowth;
    if (grown > INT32_MAX || !grow(stack, static_cast<int32_t>(grown), &old)) return 0;
  }
  ++stack->top;
  std::memcpy(slot(stack, stack->top), element, stack->elementSize);
  wapstack::memFree(old);
  return 1;
}

WAPSTACK_API void* commonStack_pop(CommonStack* stack) {
  if (!stack || stack->top < 0) return nullptr;
  return slot(stack, stack->top--);
}

WAPSTACK_API void* commonStack_getTopElement(CommonStack* stack) {
  if (!stack || stack->top < 0) return nullptr;
  return slot(stack, stack->top);
}

WAPSTACK_API void* commonStack_elementAt(CommonStack* stack, int32_t i) {
  if (!stack || i < 0 || i > stack->top) return nullptr;
  return slot(stack, i);
}

WAPSTACK_API void* commonStack_elementAtRIndex(CommonStack* stack, int32_t i) {
  if (!stack || i < 0 || i > stack->top) return nullptr;
  return slot(stack, stack->top - i);
}

WAPSTACK_API void commonStack_clear(CommonStack* stack) {
  if (stack) stack->top = -1;
}

WAPSTACK_API void commonStack_destroy(CommonStack** stack) {
  if (!stack || !*stack) return;
  CommonStack* s = *stack;
  if (s->destructor) {
    for (int32_t i = 0; i <= s->top; ++i) s->destructor(slot(s, i));
  }
  wapstack::memFree(s->data);
  wapstack::memFree(s);
  *stack = nullptr;
}

}  // extern "C"
