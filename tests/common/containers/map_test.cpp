// String map and scratch buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "wapstack/common_alloc.h"
#include "wapstack/containers.h"

namespace {

// Pairs are kept in the order they were put, and names are compared without regard to case on
// lookup.
TEST(Map, PutGetCloneDestroy) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  CommonMap* map = SVC_common_constructMap(0);
  ASSERT_NE(map, nullptr);
  char key[] = "Content-Type";
  EXPECT_EQ(SVC_common_mapPutValue(map, key, "text/plain"), 1);
  // A name that differs only in case adds a new pair and does not replace the first one, hence the
  // count of 3.
  EXPECT_EQ(SVC_common_mapPutValue(map, "content-type", "image/wbmp"), 1);
  EXPECT_EQ(SVC_common_mapPutValue(map, "Accept", "*/*"), 1);
  key[0] = 'X';  // the map holds its own copies
  EXPECT_EQ(map->count, 3);
  // Two pairs match this name, and the one put first wins.
  EXPECT_STREQ(SVC_common_mapGetValue(map, "CONTENT-TYPE"), "text/plain");
  EXPECT_STREQ(SVC_common_mapGetValue(map, "accept"), "*/*");
  // Would find a pair if the map had kept the caller's pointer, since key now reads this way.
  EXPECT_EQ(SVC_common_mapGetValue(map, "Xontent-Type"), nullptr);
  EXPECT_EQ(SVC_common_mapGetValue(map, nullptr), nullptr);
  EXPECT_EQ(SVC_common_mapPutValue(map, nullptr, "v"), 0);
  EXPECT_EQ(SVC_common_mapPutValue(map, "k", nullptr), 0);
  EXPECT_EQ(SVC_common_mapPutValue(nullptr, "k", "v"), 0);
  EXPECT_EQ(map->count, 3);

  CommonMap* copy = SVC_common_cloneMap(map);
  // The original goes before the copy is read, so strings shared between the two would be caught.
  SVC_common_destroyMap(map);
  ASSERT_NE(copy, nullptr);
  ASSERT_EQ(copy->count, 3);
  const char* expected[][2] = {{"Content-Type", "text/plain"}, {"content-type", "image/wbmp"}, {"Accept", "*/*"}};
  for (int32_t i = 0; i < 3; ++i) {
    auto* pair = static_cast<CommonMapPair*>(commonArrayElementAt(copy, i));
    EXPECT_STREQ(pair->key, expected[i][0]);
    EXPECT_STREQ(pair->value, expected[i][1]);
  }
  SVC_common_destroyMap(copy);
  EXPECT_EQ(SVC_common_cloneMap(nullptr), nullptr);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before) << "every key and value released";
}

TEST(Scratch, PiecesBlocksAndOwnBlocks) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  ScratchBuffer* buffer = ScratchBuffer_new(100);
  ASSERT_NE(buffer, nullptr);
  // A request for 100 is raised to 512.
  EXPECT_EQ(buffer->blockSize, 512);
  auto* a = static_cast<uint8_t*>(ScratchBuffer_alloc(buffer, 5));
  auto* b = static_cast<uint8_t*>(ScratchBuffer_alloc(buffer, 3));
  // Pieces take whole 4-byte words, so 5 bytes use up 8.
  EXPECT_EQ(b - a, 8);
  uintptr_t current = vectorElementAt(buffer->blocks, 0);
  // 600 bytes cannot fit in a 512-byte block, so this piece gets a block of its own.
  void* big = ScratchBuffer_alloc(buffer, 600);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(vectorSize(buffer->blocks), 2);
  // The big block is inserted before the current one because small pieces are cut from the last
  // block in the vector.
  EXPECT_EQ(vectorElementAt(buffer->blocks, 0), reinterpret_cast<uintptr_t>(big));
  EXPECT_EQ(vectorElementAt(buffer->blocks, 1), current) << "current block stays last";
  std::memset(big, 1, 600);
  auto* c = static_cast<uint8_t*>(ScratchBuffer_alloc(buffer, 4));
  // b took 4 bytes for its 3, and c follows directly: the big piece used nothing from the current
  // block.
  EXPECT_EQ(c, b + 4);

  // Fill past the first block: every piece lies whole inside the current block.
  for (int i = 0; i < 200; ++i) {
    // Sizes run from 1 to 13, which covers every remainder of the 4-byte rounding.
    int32_t n = 1 + i % 13;
    auto* p = static_cast<uint8_t*>(ScratchBuffer_alloc(buffer, n));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 4, 0u);
    auto* block = reinterpret_cast<uint8_t*>(vectorElementAt(buffer->blocks, vectorSize(buffer->blocks) - 1));
    ASSERT_TRUE(p >= block && p + n <= block + 512);
    std::memset(p, 2, static_cast<size_t>(n));
    ASSERT_GE(buffer->freeInBlock, 0);
  }
  // The loop uses 1704 bytes after rounding, more than three 512-byte blocks hold, and the big
  // block comes on top.
  EXPECT_GT(vectorSize(buffer->blocks), 3);
  EXPECT_EQ(ScratchBuffer_alloc(buffer, 0), nullptr);
  EXPECT_EQ(ScratchBuffer_alloc(buffer, -4), nullptr);
  EXPECT_EQ(ScratchBuffer_alloc(nullptr, 4), nullptr);
  // Takes the pointer's address so that it can clear the caller's copy.
  ScratchBuffer_destroy(&buffer);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
}

// A block size that is not a whole number of words: the last piece of a
// block ends it and the count of free bytes never goes negative.
TEST(Scratch, OddBlockSize) {
  ScratchBuffer* buffer = ScratchBuffer_new(514);
  ASSERT_NE(ScratchBuffer_alloc(buffer, 508), nullptr);
  // 508 of the 514 bytes are gone, leaving 6. The 5 bytes fit, but rounded up to 8 they would take
  // the free count to -2, so it stops at 0.
  auto* tail = static_cast<uint8_t*>(ScratchBuffer_alloc(buffer, 5));
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(buffer->freeInBlock, 0);
  std::memset(tail, 0, 5);
  EXPECT_EQ(vectorSize(buffer->blocks), 1);
  // Nothing is left in the first block, so even one byte opens a second.
  ASSERT_NE(ScratchBuffer_alloc(buffer, 1), nullptr);
  EXPECT_EQ(vectorSize(buffer->blocks), 2);
  ScratchBuffer_destroy(&buffer);
}

}  // namespace
