// The library's one allocation seam. Every block the library allocates
// comes from memAlloc, memCalloc or memRealloc and goes back through
// memFree; they are the C library's functions underneath, so blocks handed
// to callers are released with free as documented.
//
// The seam carries a test hook (memhook below): armed on a thread, it counts
// that thread's allocations and can make the Nth one fail, so tests can fail
// each allocation of a path in turn. Its state is per thread, so instances
// driven on other threads are not affected. Unarmed, each call costs one
// relaxed atomic load.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace wapstack {

namespace memhook {

// Threads with the hook armed; 0 keeps every call on the plain path.
extern std::atomic<int> gArmedThreads;

void* alloc(size_t n);
void* calloc(size_t count, size_t size);
void* realloc(void* p, size_t n);
void release(void* p);

// Arms the hook on this thread and resets its counters. failAt = N makes
// the Nth allocation from now return null (0: none fails).
void arm(uint64_t failAt);
void disarm();
// Allocation calls on this thread since arm (the failed one included).
uint64_t allocations();
// Blocks allocated through the seam since arm and not yet released through it.
int64_t liveBlocks();
// Whether the allocation chosen by arm has been refused.
bool refused();

// Arms the hook for the lifetime of the object.
struct Scope {
  explicit Scope(uint64_t failAt) { arm(failAt); }
  ~Scope() { disarm(); }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

}  // namespace memhook

inline bool memHookArmed() { return memhook::gArmedThreads.load(std::memory_order_relaxed) != 0; }

inline void* memAlloc(size_t n) { return memHookArmed() ? memhook::alloc(n) : std::malloc(n); }
inline void* memCalloc(size_t count, size_t size) {
  return memHookArmed() ? memhook::calloc(count, size) : std::calloc(count, size);
}
inline void* memRealloc(void* p, size_t n) { return memHookArmed() ? memhook::realloc(p, n) : std::realloc(p, n); }
inline void memFree(void* p) {
  if (!p) return;  // records free their absent strings: no call for those
  if (memHookArmed()) memhook::release(p);
  else std::free(p);
}

}  // namespace wapstack
