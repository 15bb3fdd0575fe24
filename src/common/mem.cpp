// The allocation seam's test hook: per-thread counting and a chosen failure.
#include "common/mem.h"

namespace wapstack::memhook {

std::atomic<int> gArmedThreads{0};

namespace {

struct HookState {
  bool armed = false;
  bool refused = false;
  uint64_t calls = 0;
  uint64_t failAt = 0;
  int64_t live = 0;
};

thread_local HookState tHook;

// Counts one allocation call; true when it is the one to refuse.
bool refuseThis() {
  if (!tHook.armed) return false;
  ++tHook.calls;
  if (tHook.failAt != 0 && tHook.calls == tHook.failAt) {
    tHook.refused = true;
    return true;
  }
  return false;
}

void* counted(void* p) {
  if (p && tHook.armed) ++tHook.live;
  return p;
}

}  // namespace

void* alloc(size_t n) { return refuseThis() ? nullptr : counted(std::malloc(n)); }

void* calloc(size_t count, size_t size) { return refuseThis() ? nullptr : counted(std::calloc(count, size)); }

void* realloc(void* p, size_t n) {
  if (refuseThis()) return nullptr;
  void* q = std::realloc(p, n);
  // A grown block replaces p; only a fresh one (p null) adds to the count.
  if (q && !p && tHook.armed) ++tHook.live;
  return q;
}

void release(void* p) {
  if (p && tHook.armed) --tHook.live;
  std::free(p);
}

void arm(uint64_t failAt) {
  if (!tHook.armed) gArmedThreads.fetch_add(1, std::memory_order_relaxed);
  tHook = HookState{};
  tHook.armed = true;
  tHook.failAt = failAt;
}

void disarm() {
  if (!tHook.armed) return;
  tHook.armed = false;
  gArmedThreads.fetch_sub(1, std::memory_order_relaxed);
}

uint64_t allocations() { return tHook.calls; }
int64_t liveBlocks() { return tHook.live; }
bool refused() { return tHook.refused; }

}  // namespace wapstack::memhook
