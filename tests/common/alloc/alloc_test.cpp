// Accounted allocation: the running total, the leak report, the string
// helpers, and concurrent use of the one table.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "wapstack/common_alloc.h"
#include "wapstack/log.h"

namespace {

// Gives an address as the leak report prints it, in lower-case hex without a 0x prefix. The 24
// characters hold the 16 digits of a 64-bit address and the terminator.
std::string hex(const void* p) {
  char text[24];
  std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(p));
  return text;
}

// Sizes are rounded up to a multiple of 4, so 13 counts as 16. Size 0 counts nothing but still
// yields a pointer that has to be freed.
TEST(Alloc, SizesAreCountedInWords) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  struct Case {
    size_t size;
    uint32_t counted;
  } cases[] = {{0, 0}, {1, 4}, {4, 4}, {5, 8}, {8, 8}, {13, 16}};
  for (const Case& c : cases) {
    void* p = SVC_common_malloc(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(SVC_common_memoryUsedMemSize() - before, c.counted) << c.size;
    SVC_common_freePtr(&p);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(SVC_common_memoryUsedMemSize(), before) << c.size;
  }
  SVC_common_free(nullptr);
  SVC_common_freePtr(nullptr);
}

TEST(Alloc, StringCopies) {
  struct Case {
    const char* text;
    int32_t n;
    const char* expected;  // null: refused
  } cases[] = {
      {"abcdefghij", 4, "abcd"}, {"ab", 4, "ab"}, {"abc", 0, ""}, {nullptr, 3, nullptr}, {"abc", -1, nullptr},
  };
  uint32_t before = SVC_common_memoryUsedMemSize();
  for (const Case& c : cases) {
    char* copy = SVC_common_strndup(c.text, c.n);
    if (!c.expected) {
      EXPECT_EQ(copy, nullptr) << c.n;
      continue;
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, c.expected);
    // The block is sized from the limit n and not from the text copied: "ab" with a limit of 4
    // counts (4 + 1 + 3) & ~3 = 8, although 3 bytes would hold it.
    EXPECT_EQ(SVC_common_memoryUsedMemSize() - before, (static_cast<uint32_t>(c.n) + 1 + 3) & ~3u);
    SVC_common_free(copy);
  }
  char* dup = SVC_common_strDup("wap");
  EXPECT_STREQ(dup, "wap");
  SVC_common_free(dup);
  EXPECT_EQ(SVC_common_strDup(nullptr), nullptr);
  // The zeros inside the data show that the copy goes by length and does not stop as a string copy
  // would.
  const uint8_t bytes[] = {0, 1, 2, 0, 4};
  auto* copy = static_cast<uint8_t*>(SVC_common_memDup(bytes, sizeof bytes));
  EXPECT_EQ(std::memcmp(copy, bytes, sizeof bytes), 0);
  SVC_common_free(copy);
  EXPECT_EQ(SVC_common_memDup(nullptr, 4), nullptr);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
}

TEST(Alloc, IntegerTextAndCaseFolding) {
  struct Case {
    int value, base;
    const char* expected;
  } cases[] = {{255, 16, "ff"}, {255, 10, "255"}, {-42, 10, "-42"}, {-1, 16, "ffffffff"}, {255, 8, "untouched"},
               {255, 2, "untouched"}};
  for (const Case& c : cases) {
    // The preset text shows whether anything was written: for an unsupported base the buffer is
    // returned unchanged. Base 16 prints the value as unsigned 32 bits, so -1 gives ffffffff,
    // while base 10 keeps the sign.
    char buffer[16] = "untouched";
    EXPECT_EQ(itoa(c.value, buffer, c.base), buffer);
    EXPECT_STREQ(buffer, c.expected) << c.value << " base " << c.base;
  }
  EXPECT_EQ(itoa(1, nullptr, 10), nullptr);
  EXPECT_EQ(stricmp("Content-Type", "content-TYPE"), 0);
  // Folding decides the order here, since unfolded 'a' (0x61) would sort after 'B' (0x42).
  EXPECT_LT(stricmp("a", "B"), 0);
  EXPECT_EQ(strnicmp("WAP/1.2", "wap/2.0", 4), 0);
  EXPECT_NE(strnicmp("WAP/1.2", "wap/2.0", 5), 0);
}

TEST(Alloc, LeakReportListsLiveBlocks) {
  // The exact texts below need an empty table, so a block left live by an earlier test in the
  // process stops this one at once.
  ASSERT_STREQ(SVC_common_findMemoryLeak(), "") << "no other block is live in this test";
  void* a = SVC_common_malloc(5);
  void* b = SVC_common_malloc(12);
  // Each item is the address, a comma, the rounded size and a comma, oldest block first; the
  // 5-byte block is listed as 8.
  EXPECT_EQ(std::string(SVC_common_findMemoryLeak()), hex(a) + ",8," + hex(b) + ",12,");
  SVC_common_free(a);
  EXPECT_EQ(std::string(SVC_common_findMemoryLeak()), hex(b) + ",12,");
  SVC_common_free(b);

  // Many blocks: whole items only, at most 255 characters, a comma last.
  std::vector<void*> blocks;
  std::string full;
  for (int i = 0; i < 40; ++i) {
    blocks.push_back(SVC_common_malloc(100));
    full += hex(blocks.back()) + ",100,";
  }
  std::string report = SVC_common_findMemoryLeak();
  EXPECT_LE(report.size(), 255u);
  // The lower bound shows that the report was filled nearly to its limit and not cut short early.
  EXPECT_GT(report.size(), 200u);
  EXPECT_EQ(report, full.substr(0, report.size()));
  EXPECT_EQ(report.back(), ',');
  EXPECT_EQ(full[report.size() - 1], ',');
  for (void* p : blocks) SVC_common_free(p);
}

// The limit follows from a 256-byte buffer: 250 characters plus "abcd," make 255 and leave room
// for the terminator, while 251 would need 257 bytes.
TEST(Alloc, AddBufLimit) {
  char buffer[256];
  struct Case {
    int32_t length;
    int accepted;
  } cases[] = {{0, 1}, {250, 1}, {251, 0}};
  for (const Case& c : cases) {
    // Filling with x makes a missing terminator visible, as the comparison would run on into the
    // filler.
    std::memset(buffer, 'x', sizeof buffer);
    buffer[c.length] = '\0';
    int32_t length = c.length;
    EXPECT_EQ(addBuf(buffer, &length, "abcd"), c.accepted) << c.length;
    if (c.accepted) {
      EXPECT_EQ(length, c.length + 5);
      EXPECT_STREQ(buffer + c.length, "abcd,");
    } else {
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(buffer[c.length], '\0');
    }
  }
}

TEST(Alloc, Reallocation) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  auto* p = static_cast<char*>(SVC_common_realloc(nullptr, 6));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(SVC_common_memoryUsedMemSize() - before, 8u);
  std::memcpy(p, "hello", 6);
  p = static_cast<char*>(SVC_common_realloc(p, 40));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "hello");
  EXPECT_EQ(SVC_common_memoryUsedMemSize() - before, 40u);

  std::string printed;
  SVC_common_setLogSink([](const char* text, void* to) { *static_cast<std::string*>(to) += text; }, &printed);
  // No allocator can meet this size, and the 64 left off keep the rounding to words from wrapping
  // round to a small request that would succeed.
  void* failed = SVC_common_realloc(p, SIZE_MAX - 64);
  // The sink writes to a local string, so it is removed before a later line could reach it.
  SVC_common_setLogSink(nullptr, nullptr);
  EXPECT_EQ(failed, nullptr);
  EXPECT_EQ(printed, " realloc error\n");
  EXPECT_EQ(SVC_common_memoryUsedMemSize() - before, 40u) << "accounting left as it was";
  EXPECT_STREQ(p, "hello") << "the old block stays";

  // Size 0 must not release p behind the caller's back.
  void* q = SVC_common_realloc(p, 0);
  // Size 0 gives a block that counts as 0, just as malloc of 0 does, and the caller still has to
  // free it.
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
  SVC_common_free(q);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
  EXPECT_EQ(deletemem(q), 0);
}

TEST(Alloc, UnrecordedBlocksAndAFullTable) {
  void* outsider = std::malloc(16);
  // An address without a record gives 0 and the block is left alone, so it must still be freed
  // below.
  EXPECT_EQ(deletemem(outsider), 0);
  SVC_common_free(outsider);  // still released (the leak checker would say otherwise)

  uint32_t before = SVC_common_memoryUsedMemSize();
  std::vector<void*> blocks;
  for (int i = 0; i < WAPSTACK_MEM_TABLE_ENTRIES; ++i) blocks.push_back(SVC_common_malloc(4));
  uint32_t full = SVC_common_memoryUsedMemSize();
  // At most, not exactly: entries already in use before the loop would leave some of these blocks
  // unrecorded.
  EXPECT_LE(full - before, 4u * WAPSTACK_MEM_TABLE_ENTRIES);
  void* uncounted = SVC_common_malloc(64);
  ASSERT_NE(uncounted, nullptr) << "a full table does not fail the allocation";
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), full);
  SVC_common_free(uncounted);
  // Freeing a block that was never recorded must not lower the total, or the 64 bytes would be
  // taken off without having been added.
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), full);
  for (void* p : blocks) SVC_common_free(p);
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
}

// Separate client instances may allocate on separate threads.
TEST(Alloc, ConcurrentUseKeepsTheTotal) {
  uint32_t before = SVC_common_memoryUsedMemSize();
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t] {
      std::mt19937 rng(static_cast<uint32_t>(t) + 1);
      std::vector<void*> live;
      for (int i = 0; i < 3000; ++i) {
        // Values 0 to 4 allocate while fewer than 40 blocks are live. Otherwise values up to 6
        // resize a block and 7 to 9 free one. With nothing live, 9 asks for the leak report and 5
        // to 8 do nothing.
        uint32_t action = rng() % 10;
        if (live.size() < 40 && action < 5) {
          live.push_back(action == 0 ? SVC_common_strDup("accounted") : SVC_common_malloc(1 + rng() % 64));
        } else if (!live.empty() && action < 7) {
          size_t k = rng() % live.size();
          void* grown = SVC_common_realloc(live[k], 1 + rng() % 128);
          // A failed resize leaves the old block valid, so the old pointer is kept and freed
          // later.
          if (grown) live[k] = grown;
        } else if (!live.empty()) {
          size_t k = rng() % live.size();
          SVC_common_free(live[k]);
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (action == 9) {
          // The text is ignored, since other threads change the table meanwhile; only reading it
          // alongside them is exercised.
          SVC_common_findMemoryLeak();
        }
      }
      for (void* p : live) SVC_common_free(p);
    });
  }
  for (std::thread& t : threads) t.join();
  // Valid only after the joins, when every thread has freed its own blocks; an update lost between
  // threads would show as a difference.
  EXPECT_EQ(SVC_common_memoryUsedMemSize(), before);
}

}  // namespace
