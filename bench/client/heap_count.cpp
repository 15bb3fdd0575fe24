#include "client/heap_count.h"

#include <malloc.h>

#include <cstddef>
#include <cstdlib>

extern "C" {
void* __real_malloc(size_t n);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t n);
void __real_free(void* p);
}

namespace {

// Static TLS of the executable: reading it never allocates, so the
// wrappers cannot recurse.
thread_local heapcount::Live tLive;

void counted(void* p) {
  if (!p) return;
  tLive.bytes += static_cast<int64_t>(malloc_usable_size(p));
  ++tLive.blocks;
}

void uncounted(void* p) {
  if (!p) return;
  tLive.bytes -= static_cast<int64_t>(malloc_usable_size(p));
  --tLive.blocks;
}

}  // namespace

extern "C" {

void* __wrap_malloc(size_t n) {
  void* p = __real_malloc(n);
  counted(p);
  return p;
}

void* __wrap_calloc(size_t count, size_t size) {
  void* p = __real_calloc(count, size);
  counted(p);
  return p;
}

void* __wrap_realloc(void* p, size_t n) {
  const int64_t before = p ? static_cast<int64_t>(malloc_usable_size(p)) : 0;
  void* q = __real_realloc(p, n);
  if (q) {
    tLive.bytes += static_cast<int64_t>(malloc_usable_size(q)) - before;
    if (!p) ++tLive.blocks;
  } else if (p && n == 0) {  // glibc frees the block and returns null
    tLive.bytes -= before;
    --tLive.blocks;
  }
  return q;
}

void __wrap_free(void* p) {
  uncounted(p);
  __real_free(p);
}

}  // extern "C"

namespace heapcount {

Live live() { return tLive; }

bool active() {
  const Live before = tLive;
  void* volatile p = std::malloc(100);
  // The compiler takes malloc to leave our memory alone; make it look again.
  asm volatile("" ::: "memory");
  const bool seen = tLive.blocks == before.blocks + 1 && tLive.bytes >= before.bytes + 100;
  std::free(p);
  return seen;
}

}  // namespace heapcount
