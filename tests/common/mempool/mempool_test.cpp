// Memory pool: the worked numbers, the error results, and a randomized
// allocate/free run checked after every step by a full heap walk.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "wapstack/mempool.h"

namespace {

// Word-sized areas, so that an offset start can be made on purpose.
struct Area {
  // The rounding leaves at least 8 spare bytes, so a small shift stays inside the vector: 1024
  // bytes give 1031 / 4 + 1 = 258 words, or 1032 bytes.
  explicit Area(size_t bytes) : words((bytes + 7) / 4 + 1, 0) {}
  uint8_t* at(size_t shift = 0) { return reinterpret_cast<uint8_t*>(words.data()) + shift; }
  std::vector<uint32_t> words;
};

// Destroys the pool at the end of a test: the descriptor table is process-wide.
struct PoolGuard {
  CommonMemPool* pool;
  explicit PoolGuard(CommonMemPool* p) : pool(p) {}
  // Tests declare the guard after the Area, so it is destroyed first and the pool goes while its
  // memory still exists. A failed create is harmless here, since destroying a null pool just
  // returns 0.
  ~PoolGuard() { common_memDestroy(pool); }
};

// Copying the bytes out reads a heap word without casting the area to another type.
uint32_t word(const void* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

// Walks the whole heap and the free list; returns "" or the first fault.
std::string walk(CommonMemPool* pool) {
  // The layout being checked: a block's word at 0 repeats the size and used flag of the block
  // below, and the word at 4 holds its own. A free block also keeps its next link at 8 and its
  // previous link at 12.
  HeapControl* c = &pool->control;
  auto* start = reinterpret_cast<uint8_t*>(_Heap_Link_block(c, c->start));
  auto* final = reinterpret_cast<uint8_t*>(_Heap_Link_block(c, c->final));
  if (start != c->base) return "start is not the area base";
  if (final != c->base + pool->areaSize - 8) return "end marker misplaced";
  // The marker reads as a used block of size 0, so the last real block never finds a free
  // neighbour above it to merge with.
  if (word(final + 4) != 1) return "end marker not in use with size 0";
  if (word(start) != 1) return "first block's back flag must read used";

  std::set<uint8_t*> freeBlocks;
  uint64_t freeSum = 0;
  bool previousFree = false;
  for (uint8_t* b = start; b != final;) {
    auto* block = reinterpret_cast<HeapBlock*>(b);
    uint32_t size = _Heap_Block_size(block);
    // Two header words and two list links take 16 bytes, so a smaller block could not be put on
    // the free list.
    if (size < 16 || size % 4 != 0) return "bad block size";
    // This bound must hold before next is read, or a corrupt size would send the walk outside the
    // area.
    if (b + size > final) return "block runs past the end marker";
    auto* next = reinterpret_cast<uint8_t*>(_Heap_Next_block(block));
    if (word(next) != word(b + 4)) return "boundary tags disagree";
    if (_Heap_Previous_block(reinterpret_cast<HeapBlock*>(next)) != block) return "back link broken";
    bool isFree = _Heap_Is_block_free(block);
    // Freeing merges at once with a free neighbour, so two free blocks in a row mean a merge was
    // missed.
    if (isFree && previousFree) return "two free neighbours left unmerged";
    if (isFree) {
      freeBlocks.insert(b);
      freeSum += size;
    }
    previousFree = isFree;
    b = next;
  }

  // The first listed block must name the head as its previous link, so the comparison starts from
  // that value.
  HeapLink previous = WAPSTACK_HEAP_LINK_HEAD;
  size_t listed = 0;
  for (HeapLink link = c->first; link != WAPSTACK_HEAP_LINK_TAIL;) {
    auto* b = reinterpret_cast<uint8_t*>(_Heap_Link_block(c, link));
    if (!freeBlocks.count(b)) return "free list names a block that is not free";
    if (word(b + 12) != previous) return "free list previous link broken";
    // The list can't hold more entries than the walk found free blocks, so this count also ends
    // the loop when links run in a circle.
    if (++listed > freeBlocks.size()) return "free list has a cycle";
    previous = link;
    link = word(b + 8);
  }
  if (listed != freeBlocks.size()) return "free block missing from the list";
  if (c->last != previous) return "last does not name the list's last block";
  if (c->permanentNull != 0) return "permanentNull changed";
  // freeBytes leaves out one 8-byte header, however many free blocks there are. With none free it
  // is 0, as subtracting 8 would wrap.
  uint64_t expected = freeSum == 0 ? 0 : freeSum - 8;
  if (pool->freeBytes != expected) return "freeBytes off";
  return "";
}

TEST(MemPool, WorkedExampleOfOneKilobyte) {
  Area area(1024);
  PoolGuard g(common_memCreate(area.at(), 1024, 4));
  ASSERT_NE(g.pool, nullptr);
  // The end marker takes 8 of the 1024 bytes and the single free block's header another 8.
  EXPECT_EQ(common_memFreeSize(g.pool), 1008u);
  auto* p = static_cast<uint8_t*>(common_memMalloc(g.pool, 10));
  ASSERT_NE(p, nullptr);
  // 10 rounds to 12, plus a page and a header: 24 bytes split from the top.
  uint8_t* block = area.at() + 1024 - 8 - 24;
  EXPECT_EQ(p, block + 12);
  EXPECT_EQ(_Heap_User_block_at(p), reinterpret_cast<HeapBlock*>(block));
  EXPECT_EQ(_Heap_Block_size(reinterpret_cast<HeapBlock*>(block)), 24u);
  EXPECT_EQ(common_memFreeSize(g.pool), 984u);
  EXPECT_EQ(walk(g.pool), "");
  // Free returns the size of the whole block, header and padding included, not the 10 bytes asked
  // for.
  EXPECT_EQ(common_memFree(g.pool, p), 24);
  EXPECT_EQ(common_memFreeSize(g.pool), 1008u);
  EXPECT_EQ(walk(g.pool), "");
}

TEST(MemPool, AdjacentBlocksFreedInEitherOrderMerge) {
  for (bool lowerFirst : {true, false}) {
    // Blocks are cut from the top of the free space, so the first allocation lies highest and the
    // guard lowest. Freeing the pair must merge the two with each other; freeing the guard then
    // joins them to the big block below.
    Area area(512);
    PoolGuard g(common_memCreate(area.at(), 512, 8));
    uint32_t before = common_memFreeSize(g.pool);
    void* upper = common_memMalloc(g.pool, 30);
    void* lower = common_memMalloc(g.pool, 50);
    void* guard = common_memMalloc(g.pool, 20);  // keeps the pair off the big free block
    ASSERT_TRUE(upper && lower && guard);
    EXPECT_GT(common_memFree(g.pool, lowerFirst ? lower : upper), 0);
    EXPECT_GT(common_memFree(g.pool, lowerFirst ? upper : lower), 0);
    EXPECT_EQ(walk(g.pool), "");
    EXPECT_GT(common_memFree(g.pool, guard), 0);
    EXPECT_EQ(common_memFreeSize(g.pool), before);
    HeapControl* c = &g.pool->control;
    EXPECT_EQ(c->first, c->last) << "one free block remains";
    EXPECT_EQ(walk(g.pool), "");
  }
}

TEST(MemPool, ErrorsAndRefusals) {
  Area area(256);
  PoolGuard g(common_memCreate(area.at(), 256, 4));
  void* p = common_memMalloc(g.pool, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(common_memMalloc(g.pool, 0), nullptr);
  EXPECT_EQ(common_memMalloc(g.pool, 1000), nullptr);
  // Adding the rounding, page and header to this size would wrap 32 bits to a small number, so it
  // must be refused rather than served with a tiny block.
  EXPECT_EQ(common_memMalloc(g.pool, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(common_memCalloc(g.pool, 0x10000, 0x10001), nullptr);
  // Free has three kinds of result: 0 when there is nothing to do (null pointer, no pool, or an
  // address outside the pool), -1 for an address inside the pool that is not a live allocation,
  // and the block size on success.
  EXPECT_EQ(common_memFree(g.pool, nullptr), 0);
  int outside = 0;
  EXPECT_EQ(common_memFree(g.pool, &outside), 0);
  EXPECT_EQ(common_memFree(g.pool, area.at(1)), -1);               // before any user area
  EXPECT_EQ(common_memFree(g.pool, static_cast<uint8_t*>(p) + 4), -1);  // inside a block
  EXPECT_EQ(walk(g.pool), "");
  EXPECT_GT(common_memFree(g.pool, p), 0);
  EXPECT_EQ(common_memFree(g.pool, p), -1) << "second free";
  EXPECT_EQ(walk(g.pool), "");
  EXPECT_EQ(common_memMalloc(nullptr, 4), nullptr);
  EXPECT_EQ(common_memFree(nullptr, p), 0);
  EXPECT_EQ(common_memFreeSize(nullptr), 0u);
  EXPECT_EQ(common_memDestroy(nullptr), 0);
}

TEST(MemPool, DoubleFreeAfterMergeIsRefused) {
  Area area(512);
  PoolGuard g(common_memCreate(area.at(), 512, 4));
  void* a = common_memMalloc(g.pool, 8);
  void* b = common_memMalloc(g.pool, 8);
  ASSERT_GT(common_memFree(g.pool, b), 0);  // b is the lower block: merges into the big one
  ASSERT_GT(common_memFree(g.pool, a), 0);
  // Both old headers now lie inside one large free block, so the stale pointers have to be
  // recognised although their blocks no longer exist.
  EXPECT_EQ(common_memFree(g.pool, a), -1);
  EXPECT_EQ(common_memFree(g.pool, b), -1);
  EXPECT_EQ(walk(g.pool), "");
  EXPECT_EQ(common_memFreeSize(g.pool), 512u - 16);
}

TEST(MemPool, CreateRefusals) {
  Area area(64);
  // The cases are a null area, page sizes that are zero or not a multiple of 4, and areas too
  // small for a 16-byte block plus the 8-byte marker. In the last one, aligning the start costs 3
  // of the 26 bytes, and the 23 left trim to 20, below the 24 needed.
  struct Case {
    void* area;
    uint32_t size, page;
  } cases[] = {
      {nullptr, 64, 4}, {area.at(), 64, 0}, {area.at(), 64, 6}, {area.at(), 23, 4}, {area.at(1), 26, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(common_memCreate(c.area, c.size, c.page), nullptr) << c.size << " " << c.page;
}

TEST(MemPool, TenPoolsAtMost) {
  // Ten slots serve the pools. The eleventh, at offset 640, is for the create that must fail and
  // later for the one that takes over the released descriptor.
  Area area(64 * 11);
  std::vector<CommonMemPool*> pools;
  for (int i = 0; i < 10; ++i) {
    pools.push_back(common_memCreate(area.at(64 * i), 64, 4));
    ASSERT_NE(pools.back(), nullptr) << i;
  }
  EXPECT_EQ(common_memCreate(area.at(640), 64, 4), nullptr);
  EXPECT_EQ(common_memDestroy(pools[3]), 1);
  // This has to run before the next create, which may take the same descriptor and make the old
  // pointer name a live pool again.
  EXPECT_EQ(common_memMalloc(pools[3], 4), nullptr) << "a destroyed pool hands out nothing";
  pools[3] = common_memCreate(area.at(640), 64, 4);
  EXPECT_NE(pools[3], nullptr);
  for (CommonMemPool* p : pools) common_memDestroy(p);
}

// A caller's area that is not word-aligned is trimmed to whole words, and
// every tag and offset is still a whole aligned word.
TEST(MemPool, UnalignedAreaIsTrimmed) {
  Area area(300);
  // The start moves from offset 3 to 4, which costs one byte, and the remaining 202 are cut to
  // 200.
  PoolGuard g(common_memCreate(area.at(3), 203, 4));
  ASSERT_NE(g.pool, nullptr);
  EXPECT_EQ(g.pool->areaSize, 200u);
  EXPECT_EQ(g.pool->control.base, area.at(4));
  void* p = common_memMalloc(g.pool, 5);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(_Addresses_Is_aligned(p));
  EXPECT_EQ(walk(g.pool), "");
}

// When the last free block is used whole, freeBytes reads 0 rather than
// wrapping below zero, and comes back when blocks return.
TEST(MemPool, ExhaustedPoolReportsZeroFree) {
  Area area(1024);
  PoolGuard g(common_memCreate(area.at(), 1024, 4));
  // 1000 plus a page of 4 and a header of 8 is 1012. Splitting the 1016-byte block would leave 4
  // bytes, too few for a block, so the whole of it is handed out and free later returns 1016.
  void* all = common_memMalloc(g.pool, 1000);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(common_memFreeSize(g.pool), 0u);
  EXPECT_EQ(common_memMalloc(g.pool, 1), nullptr);
  EXPECT_EQ(walk(g.pool), "");
  EXPECT_EQ(common_memFree(g.pool, all), 1016);
  EXPECT_EQ(common_memFreeSize(g.pool), 1008u);
  EXPECT_EQ(walk(g.pool), "");
}

TEST(MemPool, AccessorsAndZeroFill) {
  EXPECT_TRUE(_Heap_Is_page_size_valid(4));
  EXPECT_TRUE(_Heap_Is_page_size_valid(12));
  EXPECT_FALSE(_Heap_Is_page_size_valid(0));
  EXPECT_FALSE(_Heap_Is_page_size_valid(2));
  EXPECT_EQ(_Heap_Build_flag(24, 1), 25u);
  EXPECT_EQ(_Heap_Build_flag(24, 0), 24u);
  char buf[8];
  // The upper bound is inclusive.
  EXPECT_TRUE(_Addresses_Is_in_range(buf + 7, buf, buf + 7));
  EXPECT_FALSE(_Addresses_Is_in_range(buf + 7, buf, buf + 6));
  EXPECT_EQ(_Addresses_Subtract(buf + 6, buf + 2), 4);
  EXPECT_EQ(_Addresses_Subtract_offset(_Addresses_Add_offset(buf, 5), 5), static_cast<void*>(buf));

  Area area(256);
  PoolGuard g(common_memCreate(area.at(), 256, 16));
  HeapControl* c = &g.pool->control;
  EXPECT_EQ(reinterpret_cast<uint8_t*>(_Heap_Tail(c)), reinterpret_cast<uint8_t*>(_Heap_Head(c)) + 4);
  auto* p = static_cast<uint8_t*>(common_memMalloc(g.pool, 40));
  // Dirtying the block first makes the zero check below meaningful: after the free, a request of
  // the same total size is cut from the same place.
  std::memset(p, 0xA5, 40);
  ASSERT_GT(common_memFree(g.pool, p), 0);
  auto* q = static_cast<uint8_t*>(common_memCalloc(g.pool, 10, 4));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 16, 0u);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(q[i], 0) << i;
  HeapBlock* b = _Heap_User_block_at(q);
  EXPECT_TRUE(_Heap_Is_block_in(c, b));
  EXPECT_TRUE(_Heap_Is_block_used(b));
  EXPECT_EQ(_Heap_Start_of_user_area(b), static_cast<void*>(reinterpret_cast<uint8_t*>(b) + 8));
}

// Random allocations and frees over pools of several page sizes; after every
// step the heap walk holds and every live block still holds its own pattern.
TEST(MemPool, RandomizedSequenceKeepsTheHeapSound) {
  std::mt19937 rng(20240611);
  // 12 is not a power of two, so alignment to the page has to work by remainder and not by
  // masking.
  for (uint32_t page : {4u, 8u, 12u, 32u}) {
    Area area(4096);
    PoolGuard g(common_memCreate(area.at(), 4096, page));
    ASSERT_NE(g.pool, nullptr);
    // Maps each live user pointer to its requested size and fill byte.
    std::map<uint8_t*, std::pair<uint32_t, uint8_t>> live;
    uint8_t tag = 0;
    for (int step = 0; step < 3000; ++step) {
      bool allocate = live.empty() || rng() % 100 < 55;
      if (allocate) {
        // About one request in eight may reach 600 bytes and the others stay within 60, which
        // mixes large and small holes. With slightly more allocations than frees the pool tends to
        // fill, so a null result is expected and simply not recorded.
        uint32_t size = 1 + rng() % (rng() % 8 == 0 ? 600 : 60);
        auto* p = static_cast<uint8_t*>(common_memMalloc(g.pool, size));
        if (p) {
          ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
          // Plain malloc must also return zeroed memory, even where an earlier block left its
          // pattern.
          for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(p[i], 0);
          std::memset(p, ++tag, size);
          live[p] = {size, tag};
        }
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        uint8_t* p = it->first;
        uint32_t before = g.pool->freeBytes;
        int32_t freed = common_memFree(g.pool, p);
        ASSERT_GE(freed, static_cast<int32_t>(it->second.first + 8));
        live.erase(it);
        // From an exhausted pool the count rises by 8 less than the block size, because the header
        // is left out again (1016 freed, 1008 reported), so the exact sum only holds when some
        // space was free before.
        if (before != 0) {
          ASSERT_EQ(g.pool->freeBytes, before + static_cast<uint32_t>(freed));
        }
        // No allocation has happened since the free, so p can't have become live again and must be
        // refused.
        if (rng() % 10 == 0) {
          ASSERT_EQ(common_memFree(g.pool, p), -1);
        }
      }
      ASSERT_EQ(walk(g.pool), "") << "page " << page << " step " << step;
      for (auto& [p, info] : live) {
        for (uint32_t i = 0; i < info.first; ++i) ASSERT_EQ(p[i], info.second) << "overwritten block";
      }
    }
    // Whatever order the blocks were freed in, the pool must end as one free block: 4096 less the
    // marker and one header.
    for (auto& entry : live) ASSERT_GT(common_memFree(g.pool, entry.first), 0);
    EXPECT_EQ(common_memFreeSize(g.pool), 4096u - 16);
    EXPECT_EQ(walk(g.pool), "");
  }
}

}  // namespace
