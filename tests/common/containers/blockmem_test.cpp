// Block memory manager: item numbering, block placement, packed strings and
// failing allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "wapstack/containers.h"

namespace {

// Counts what is taken and given back; can fail the n-th allocation.
int gLive;
// Counts attempts, refused ones included, so positions are zero-based: 0 is the first allocation.
int gCalls;
// -1 can never match, because gCalls starts at 0 and only grows.
int gFailAt = -1;
void* countingAllocate(size_t bytes) {
  // The old count is compared and then moved on even when the call is refused. Exactly one
  // allocation therefore fails and a retry gets through. The early return leaves gLive alone,
  // since nothing was handed out.
  if (gCalls++ == gFailAt) return nullptr;
  ++gLive;
  return std::malloc(bytes);
}
void countingRelease(void* p) {
  --gLive;
  std::free(p);
}
// Call it before the manager is created, or gLive will not balance at the end.
void resetCounts(int failAt = -1) {
  gLive = 0;
  gCalls = 0;
  gFailAt = failAt;
}

// The first block has room for 2 items and each later one for 3, so ids 0 and 1 share block 0 and
// id 2 opens block 1.
TEST(BlockMemory, ItemsAreNumberedAndPlaced) {
  resetCounts();
  BlockMemoryManager* m = SVC_common_bmmCreate(2, 3, 6, 0, countingAllocate, countingRelease);
  ASSERT_NE(m, nullptr);
  // The requested 6 bytes are rounded up to 8, which is also the distance between neighbours
  // checked below.
  EXPECT_EQ(m->itemSize, 8);
  int16_t id = -5;
  auto* i0 = static_cast<uint8_t*>(SVC_common_bmmiMalloc(m, &id));
  EXPECT_EQ(id, 0);
  auto* i1 = static_cast<uint8_t*>(SVC_common_bmmiMalloc(m, &id));
  EXPECT_EQ(id, 1);
  EXPECT_EQ(i1 - i0, 8);
  void* i2 = SVC_common_bmmiMalloc(m, &id);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(m->blockCount, 2);
  EXPECT_EQ(i2, m->blockTable[1]);
  EXPECT_EQ(SVC_common_bmmGet(m, 2), m->blockTable[1]);
  EXPECT_EQ(SVC_common_bmmGetLastBlock(m), i2);
  // Block 1 has room for ids 2 to 4, but 3 has not been handed out yet, so having space is not
  // enough.
  EXPECT_EQ(SVC_common_bmmGet(m, 3), nullptr);
  EXPECT_EQ(SVC_common_bmmGet(m, -1), nullptr);

  // Many more: the table grows past 5 entries and every id maps back.
  std::set<void*> seen = {i0, i1, i2};
  for (int16_t expected = 3; expected < 100; ++expected) {
    auto* item = static_cast<uint8_t*>(SVC_common_bmmiMalloc(m, &id));
    ASSERT_EQ(id, expected);
    for (int b = 0; b < 8; ++b) ASSERT_EQ(item[b], 0) << "zero-filled";
    // Dirtying all 8 bytes after the zero check makes an overlap with a later item show up as a
    // non-zero byte there.
    std::memset(item, 0x5A, 8);
    ASSERT_TRUE(seen.insert(item).second);
  }
  // 98 items remain after the first block's 2. At 3 per block they need 33 blocks, with one place
  // left over.
  EXPECT_EQ(m->blockCount, 1 + 33);
  for (int32_t i = 0; i < 100; ++i) {
    auto* item = static_cast<uint8_t*>(SVC_common_bmmGet(m, i));
    ASSERT_TRUE(seen.count(item)) << i;
  }
  EXPECT_EQ(SVC_common_bmmiMallocStr(m, "text", 4), nullptr) << "strings only with item size 1";
  SVC_common_bmmDestroy(m);
  EXPECT_EQ(gLive, 0);
}

TEST(BlockMemory, IdentifiersStopAt32767) {
  // Ids 0 to 32766 fill the first block, so the last pass of the loop has to open a second block
  // for id 32767.
  BlockMemoryManager* m = SVC_common_bmmCreate(32767, 1, 1, 1, std::malloc, std::free);
  ASSERT_NE(m, nullptr);
  int16_t id = 0;
  for (int32_t i = 0; i < 32768; ++i) ASSERT_NE(SVC_common_bmmiMalloc(m, &id), nullptr) << i;
  EXPECT_EQ(id, 32767);
  // The next id would not fit in int16_t, so the call is refused instead of wrapping to a negative
  // number.
  EXPECT_EQ(SVC_common_bmmiMalloc(m, &id), nullptr);
  EXPECT_EQ(SVC_common_bmmGet(m, 32767), SVC_common_bmmGetLastBlock(m));
  SVC_common_bmmDestroy(m);
}

TEST(BlockMemory, PackedStrings) {
  resetCounts();
  BlockMemoryManager* m = SVC_common_bmmCreate(12, 8, 1, 1, countingAllocate, countingRelease);
  ASSERT_NE(m, nullptr);
  char* a = SVC_common_bmmiMallocStr(m, "abcdefgh", 5);  // "abcde" + NUL: 6 bytes
  char* b = SVC_common_bmmiMallocStr(m, "xyz", 4);       // NUL included: 4 bytes
  ASSERT_TRUE(a && b);
  EXPECT_STREQ(a, "abcde");
  EXPECT_STREQ(b, "xyz");
  // No padding goes between strings: the first block has 12 bytes, and 6 + 4 of them are now used.
  EXPECT_EQ(b - a, 6);
  EXPECT_EQ(m->blockCount, 1);
  // Two bytes remain; a full 8-byte copy takes a new block from its first byte.
  char* c = SVC_common_bmmiMallocStr(m, "1234567", 7);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(m->blockCount, 2);
  EXPECT_EQ(c, m->blockTable[1]);
  EXPECT_STREQ(c, "1234567");
  char* empty = SVC_common_bmmiMallocStr(m, "", 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(empty, "");
  EXPECT_EQ(m->lastId, -1) << "strings do not number items";
  EXPECT_EQ(SVC_common_bmmiMallocStr(m, "123456789", 8), nullptr) << "9 bytes exceed the 8-byte blocks";
  EXPECT_EQ(SVC_common_bmmiMallocStr(m, nullptr, 1), nullptr);
  EXPECT_EQ(SVC_common_bmmiMallocStr(m, "a", -1), nullptr);
  // Later blocks leave earlier strings where they were, so pointers already handed out stay valid.
  EXPECT_STREQ(a, "abcde");
  SVC_common_bmmDestroy(m);
  EXPECT_EQ(gLive, 0);
}

TEST(BlockMemory, RefusalsAndFailedAllocations) {
  struct Case {
    int32_t first, next, size;
  } refused[] = {{0, 1, 1}, {1, 0, 1}, {1, 1, 0}, {-1, 1, 1}, {40000, 1, 1}};
  for (const Case& c : refused) {
    EXPECT_EQ(SVC_common_bmmCreate(c.first, c.next, c.size, 4, std::malloc, std::free), nullptr) << c.first;
  }
  EXPECT_EQ(SVC_common_bmmCreate(1, 1, 1, 4, nullptr, std::free), nullptr);
  // Creation takes three allocations; failing each one leaks nothing.
  for (int failAt = 0; failAt < 3; ++failAt) {
    resetCounts(failAt);
    EXPECT_EQ(SVC_common_bmmCreate(2, 2, 4, 4, countingAllocate, countingRelease), nullptr) << failAt;
    EXPECT_EQ(gLive, 0) << failAt;
  }
  // A new block that cannot be made: no item, and the manager stays usable.
  resetCounts();
  // With one item per block, each further item needs a new block, so the next request must
  // allocate.
  BlockMemoryManager* m = SVC_common_bmmCreate(1, 1, 4, 4, countingAllocate, countingRelease);
  int16_t id;
  ASSERT_NE(SVC_common_bmmiMalloc(m, &id), nullptr);
  // Aims at the very next allocation, however many creation and the first item have used.
  gFailAt = gCalls;
  EXPECT_EQ(SVC_common_bmmiMalloc(m, &id), nullptr);
  // The failed call must not use up an id: the retry below gets 1, not 2.
  EXPECT_EQ(m->lastId, 0);
  ASSERT_NE(SVC_common_bmmiMalloc(m, &id), nullptr);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(SVC_common_bmmGet(m, 1), m->blockTable[1]);
  SVC_common_bmmDestroy(m);
  EXPECT_EQ(gLive, 0);
}

}  // namespace
