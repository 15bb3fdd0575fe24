// Live heap of the client library on the calling thread.
//
// The library takes all its memory from malloc, calloc and realloc (its one
// allocation seam) and gives it back with free; the test gateway, Google
// Benchmark and the C++ containers of this program allocate with operator
// new. The benchmark is linked with --wrap for the four C functions, so every
// direct call from the program's own objects (the library's included, not
// libstdc++'s or libc's internals) passes through heap_count.cpp, which
// keeps a per-thread count of the blocks and of their bytes as
// malloc_usable_size reports them (the requested size rounded up to the
// allocator's granule). A gateway driven on the same thread (SimLink) is
// therefore not counted; one on its own thread (UdpGateway) never is.
#pragma once

#include <cstdint>

namespace heapcount {

struct Live {
  int64_t bytes = 0;
  int64_t blocks = 0;
};

// What this thread has allocated through the wrapped functions and not freed.
Live live();

// Whether the wrapping is in place (a malloc of this file shows in live()).
bool active();

}  // namespace heapcount
