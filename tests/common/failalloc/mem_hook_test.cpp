// The allocation seam's test hook: it counts a thread's allocations, fails
// the chosen one, tracks live blocks and leaves other threads alone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "common/log.h"
#include "common/mem.h"
#include "wapstack/log.h"

using namespace wapstack;

TEST(MemHook, CountsAndFailsTheChosenAllocation) {
  {
    memhook::Scope hook(0);
    void* a = memAlloc(8);
    void* b = memCalloc(2, 8);
    b = memRealloc(b, 64);  // grows in place of b: still two live blocks
    void* c = memRealloc(nullptr, 4);
    EXPECT_EQ(memhook::allocations(), 4u);
    EXPECT_EQ(memhook::liveBlocks(), 3);
    memFree(a);
    memFree(b);
    memFree(c);
    memFree(nullptr);
    EXPECT_EQ(memhook::liveBlocks(), 0);
    EXPECT_FALSE(memhook::refused());
  }
  for (uint64_t n = 1; n <= 3; ++n) {
    memhook::Scope hook(n);
    void* p[3];
    for (void*& q : p) q = memAlloc(16);
    for (uint64_t i = 0; i < 3; ++i) EXPECT_EQ(p[i] == nullptr, i + 1 == n) << n << " " << i;
    EXPECT_TRUE(memhook::refused());
    for (void* q : p) std::free(q);  // seam blocks are ordinary malloc blocks
  }
  EXPECT_FALSE(memHookArmed());
  void* p = memAlloc(1);  // unarmed: the plain path
  EXPECT_NE(p, nullptr);
  memFree(p);
}

TEST(MemHook, OtherThreadsAreNotAffected) {
  memhook::Scope hook(1);
  void* theirs = nullptr;
  std::thread other([&] { theirs = memAlloc(32); });
  other.join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_EQ(memhook::allocations(), 0u);
  EXPECT_EQ(memAlloc(32), nullptr);
  std::free(theirs);
}

TEST(MemHook, LongLogLineWithoutMemoryKeepsItsStart) {
  static std::string seen;
  struct Sink {
    static void take(const char* text, void*) { seen = text; }
  };
  SVC_common_setLogSink(Sink::take, nullptr);
  const std::string line(300, 'x');
  for (uint64_t failAt : {0, 1}) {
    memhook::Scope hook(failAt);
    wap_logf("%s\n", line.c_str());
    EXPECT_EQ(seen, failAt ? line.substr(0, 255) : line + "\n") << failAt;
  }
  SVC_common_setLogSink(nullptr, nullptr);
}
