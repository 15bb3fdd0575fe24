// Block memory manager: numbered fixed-size items, or packed strings, from
// zero-filled blocks obtained through the caller's allocation functions.
#include <cstring>

#include "wapstack/containers.h"

namespace {

// The block table has room for a multiple of this many pointers, so a block count divisible by it
// means the table is full.
constexpr int32_t kTableStep = 5;
constexpr int32_t kMaxId = 32767;

// Only the first block holds firstCount items; each later one holds nextCount.
int32_t currentCapacity(const BlockMemoryManager* m) { return m->blockCount == 1 ? m->firstCount : m->nextCount; }

uint8_t* block(const BlockMemoryManager* m, int32_t index) { return static_cast<uint8_t*>(m->blockTable[index]); }

// On failure blockCount is unchanged, so a later call can try again.
bool addBlock(BlockMemoryManager* m) {
  int32_t count = expandBlock(m, &m->blockTable, m->blockCount);
  if (count == 0) return false;
  m->blockCount = static_cast<int16_t>(count);
  return true;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t expandBlock(BlockMemoryManager* manager, void*** table, int32_t blockCount) {
  if (!manager || !table || !*table || blockCount < 1 || blockCount >= INT16_MAX) return 0;
  // With 5 blocks the table is full and is replaced by one of 10 entries. If the block allocation
  // below then fails, the wider table stays in place with the same blocks, and the caller's count
  // is still right.
  if (blockCount % kTableStep == 0) {
    auto** wider = static_cast<void**>(manager->allocate(sizeof(void*) * static_cast<size_t>(blockCount + kTableStep)));
    if (!wider) return 0;
    std::memcpy(wider, *table, sizeof(void*) * static_cast<size_t>(blockCount));
    manager->release(*table);
    *table = wider;
  }
  size_t bytes = static_cast<size_t>(manager->nextCount) * static_cast<size_t>(manager->itemSize);
  void* added = manager->allocate(bytes);
  if (!added) return 0;
  std::memset(added, 0, bytes);
  (*table)[blockCount] = added;
  return blockCount + 1;
}

WAPSTACK_API BlockMemoryManager* SVC_common_bmmCreate(int32_t firstCount, int32_t nextCount, int32_t itemSize,
                                                      int32_t alignment, CommonAllocateFn allocate,
                                                      CommonReleaseFn release) {
  if (firstCount < 1 || nextCount < 1 || itemSize < 1 || !allocate || !release) return nullptr;
  if (firstCount > INT16_MAX || nextCount > INT16_MAX) return nullptr;
  if (alignment < 1) alignment = 4;
  // Rounds up to a multiple of alignment, which need not be a power of two: 10 bytes at alignment
  // 8 give 17 / 8 * 8 = 16.
  int64_t rounded = (static_cast<int64_t>(itemSize) + alignment - 1) / alignment * alignment;
  if (rounded > INT16_MAX) return nullptr;

  auto* m = static_cast<BlockMemoryManager*>(allocate(sizeof(BlockMemoryManager)));
  if (!m) return nullptr;
  m->allocate = allocate;
  m->release = release;
  m->blockCount = 1;
  // lastIndex is the last used position in the newest block, lastId the last number given out over
  // all blocks. Both start one before the first item.
  m->lastIndex = -1;
  m->lastId = -1;
  m->firstCount = static_cast<int16_t>(firstCount);
  m->nextCount = static_cast<int16_t>(nextCount);
  m->itemSize = static_cast<int16_t>(rounded);
  m->blockTable = static_cast<void**>(allocate(sizeof(void*) * kTableStep));
  size_t bytes = static_cast<size_t>(firstCount) * static_cast<size_t>(rounded);
  void* first = m->blockTable ? allocate(bytes) : nullptr;
  // Reached when either the table or the first block could not be allocated, so the table is
  // released only if it exists.
  if (!first) {
    if (m->blockTable) release(m->blockTable);
    release(m);
    return nullptr;
  }
  std::memset(first, 0, bytes);
  m->blockTable[0] = first;
  return m;
}

WAPSTACK_API void* SVC_common_bmmiMalloc(BlockMemoryManager* manager, int16_t* id) {
  if (!manager || manager->lastId >= kMaxId) return nullptr;
  // Positions run from 0 to capacity - 1; once the last is taken, the next item opens a new block.
  // lastIndex is reset only after that block exists, so a failed call changes neither counter.
  if (manager->lastIndex >= currentCapacity(manager) - 1) {
    if (!addBlock(manager)) return nullptr;
    manager->lastIndex = -1;
  }
  ++manager->lastId;
  ++manager->lastIndex;
  if (id) *id = manager->lastId;
  return block(manager, manager->blockCount - 1) + static_cast<size_t>(manager->lastIndex) * manager->itemSize;
}

// Finds the item by arithmetic alone. With firstCount 10 and nextCount 4, id 17 is 7 past the
// first block, so it is item 3 of block 2. String copies do not raise lastId, so a manager used
// only for strings answers null here.
WAPSTACK_API void* SVC_common_bmmGet(BlockMemoryManager* manager, int32_t id) {
  if (!manager || id < 0 || id > manager->lastId) return nullptr;
  int32_t index = id;
  int32_t blockIndex = 0;
  if (id >= manager->firstCount) {
    blockIndex = 1 + (id - manager->firstCount) / manager->nextCount;
    index = (id - manager->firstCount) % manager->nextCount;
  }
  if (blockIndex >= manager->blockCount) return nullptr;
  return block(manager, blockIndex) + static_cast<size_t>(index) * manager->itemSize;
}

// Returns the newest numbered item rather than the start of a block, or null when none has been
// given out.
WAPSTACK_API void* SVC_common_bmmGetLastBlock(BlockMemoryManager* manager) {
  return manager ? SVC_common_bmmGet(manager, manager->lastId) : nullptr;
}

WAPSTACK_API char* SVC_common_bmmiMallocStr(BlockMemoryManager* manager, const char* text, int32_t length) {
  // Strings are packed byte by byte, so the item size must still be 1 after rounding. That takes
  // alignment 1 at creation, since the default of 4 would turn 1 into 4.
  if (!manager || manager->itemSize != 1 || !text || length < 0) return nullptr;
  // An empty copy still needs its terminator; otherwise one more byte unless
  // the text's last byte is already a NUL.
  int32_t need = length == 0 ? 1 : length + (text[length - 1] != '\0' ? 1 : 0);
  // A string never spans blocks, so it must fit in a block of either size.
  if (need > manager->firstCount || need > manager->nextCount) return nullptr;
  // With capacity 16 and lastIndex 11, a need of 4 fills bytes 12 to 15, while 5 moves to a new
  // block and leaves those four bytes unused.
  if (currentCapacity(manager) <= manager->lastIndex + need) {
    if (!addBlock(manager)) return nullptr;
    manager->lastIndex = -1;  // the new block is used from its first byte
  }
  char* copy = reinterpret_cast<char*>(block(manager, manager->blockCount - 1)) + manager->lastIndex + 1;
  std::memcpy(copy, text, static_cast<size_t>(length));
  copy[need - 1] = '\0';
  manager->lastIndex = static_cast<int16_t>(manager->lastIndex + need);
  return copy;
}

WAPSTACK_API void SVC_common_bmmDestroy(BlockMemoryManager* manager) {
  if (!manager) return;
  CommonReleaseFn release = manager->release;
  // The blocks go before the table that lists them, and the manager goes last because the loop
  // reads its fields.
  for (int32_t i = 0; i < manager->blockCount; ++i) release(manager->blockTable[i]);
  release(manager->blockTable);
  release(manager);
}

}  // extern "C"
