// Memory pool: boundary-tag heap with first-fit search, splitting and
// coalescing, over areas handed over by the caller.
#include "wapstack/mempool.h"

#include <cstring>

namespace {

// Block sizes are multiples of 4, so bit 0 of a tag is free to carry the used mark: 0x21 reads as
// 32 bytes in use.
constexpr uint32_t kUsed = 1;
constexpr uint32_t kHeaderSize = 8;
// Two tags plus the two list links, which a block must be able to hold once it is free.
constexpr uint32_t kMinBlock = 16;
// One smallest block and the 8-byte end marker above it.
constexpr uint32_t kMinArea = 24;

// Word offsets inside a block (and inside the control seen as a block).
constexpr uint32_t kBack = 0;
// A block's own tag. The block above repeats it in its kBack word, which lets _Crtl_Heap_Free find
// and verify a lower neighbour.
constexpr uint32_t kFront = 4;
// The links occupy the start of the user area, so they hold good only while the block is free.
constexpr uint32_t kNext = 8;
constexpr uint32_t kPrevious = 12;

// Every word goes through memcpy: the control is read as a block (the
// sentinels), and no load may assume more alignment than the area has.
uint32_t load(const uint8_t* block, uint32_t at) {
  uint32_t value;
  std::memcpy(&value, block + at, sizeof value);
  return value;
}

void store(uint8_t* block, uint32_t at, uint32_t value) { std::memcpy(block + at, &value, sizeof value); }

uint8_t* bytes(HeapControl* control) { return reinterpret_cast<uint8_t*>(control); }

uint8_t* blockOf(HeapControl* control, HeapLink link) {
  if (link == 0) return nullptr;
  if (link == WAPSTACK_HEAP_LINK_HEAD) return bytes(control);
  // The shift by 4 puts the tail's kPrevious on byte 16 of the control, clear of the head's kNext
  // on byte 8. Byte 12 is both the head's previous and the tail's next link, and no list edit
  // writes it.
  if (link == WAPSTACK_HEAP_LINK_TAIL) return bytes(control) + 4;
  // Links are offsets biased by 4, which keeps 0 for null: link 4 is the block at base, link 20
  // the one 16 bytes up.
  return control->base + (link - 4);
}

HeapLink linkOf(HeapControl* control, const uint8_t* block) {
  // The sentinels lie outside the area, so they must be matched before the subtraction.
  if (block == bytes(control)) return WAPSTACK_HEAP_LINK_HEAD;
  if (block == bytes(control) + 4) return WAPSTACK_HEAP_LINK_TAIL;
  return static_cast<HeapLink>(block - control->base) + 4;
}

uint32_t sizeOf(uint32_t flag) { return flag & ~kUsed; }

// The sentinels stand in for missing neighbours, so the first and last entries need no special
// case.
void unlink(HeapControl* control, uint8_t* block) {
  HeapLink next = load(block, kNext);
  HeapLink previous = load(block, kPrevious);
  store(blockOf(control, previous), kNext, next);
  store(blockOf(control, next), kPrevious, previous);
}

// `replacement` takes `block`'s place in the free list.
void replace(HeapControl* control, uint8_t* block, uint8_t* replacement) {
  // Used when a free upper neighbour merges downward: the address of the free block changes, its
  // position in the list does not.
  HeapLink next = load(block, kNext);
  HeapLink previous = load(block, kPrevious);
  store(replacement, kNext, next);
  store(replacement, kPrevious, previous);
  HeapLink self = linkOf(control, replacement);
  store(blockOf(control, previous), kNext, self);
  store(blockOf(control, next), kPrevious, self);
}

void pushFront(HeapControl* control, uint8_t* block) {
  HeapLink first = control->first;
  HeapLink self = linkOf(control, block);
  store(block, kNext, first);
  store(block, kPrevious, WAPSTACK_HEAP_LINK_HEAD);
  // With an empty list, first is the tail link and this store lands in the tail's previous link.
  store(blockOf(control, first), kPrevious, self);
  // The head's kNext and control->first are the same word, so the next search tries this block
  // first.
  store(bytes(control), kNext, self);
}

bool listEmpty(const HeapControl* control) { return control->first == WAPSTACK_HEAP_LINK_TAIL; }

// Block sizes and user pointers are built from the page size; a multiple of 4 keeps the tags
// aligned and bit 0 of the sizes clear. A power of two is not required.
bool pageSizeValid(uint32_t pageSize) { return pageSize != 0 && pageSize % 4 == 0; }

CommonMemPool gPools[WAPSTACK_MEM_POOLS];

}  // namespace

extern "C" {

WAPSTACK_API void* _Addresses_Add_offset(const void* base, uint32_t offset) {
  return const_cast<uint8_t*>(static_cast<const uint8_t*>(base)) + offset;
}

WAPSTACK_API void* _Addresses_Subtract_offset(const void* base, uint32_t offset) {
  return const_cast<uint8_t*>(static_cast<const uint8_t*>(base)) - offset;
}

WAPSTACK_API intptr_t _Addresses_Subtract(const void* left, const void* right) {
  return static_cast<intptr_t>(reinterpret_cast<uintptr_t>(left) - reinterpret_cast<uintptr_t>(right));
}

WAPSTACK_API int32_t _Addresses_Is_aligned(const void* address) {
  return reinterpret_cast<uintptr_t>(address) % 4 == 0;
}

// Both ends count as inside, so _Heap_Is_block_in accepts the end marker too.
WAPSTACK_API int32_t _Addresses_Is_in_range(const void* address, const void* low, const void* high) {
  auto a = reinterpret_cast<uintptr_t>(address);
  return reinterpret_cast<uintptr_t>(low) <= a && a <= reinterpret_cast<uintptr_t>(high);
}

WAPSTACK_API HeapBlock* _Heap_Head(HeapControl* control) { return reinterpret_cast<HeapBlock*>(control); }

WAPSTACK_API HeapBlock* _Heap_Tail(HeapControl* control) {
  return reinterpret_cast<HeapBlock*>(bytes(control) + 4);
}

// The lowest block has a back tag of size 0, so this returns that same block; a downward walk has
// to stop at start.
WAPSTACK_API HeapBlock* _Heap_Previous_block(HeapBlock* block) {
  auto* b = reinterpret_cast<uint8_t*>(block);
  return reinterpret_cast<HeapBlock*>(b - sizeOf(load(b, kBack)));
}

WAPSTACK_API HeapBlock* _Heap_Next_block(HeapBlock* block) {
  auto* b = reinterpret_cast<uint8_t*>(block);
  return reinterpret_cast<HeapBlock*>(b + sizeOf(load(b, kFront)));
}

WAPSTACK_API HeapBlock* _Heap_Block_at(const void* base, uint32_t offset) {
  return static_cast<HeapBlock*>(_Addresses_Add_offset(base, offset));
}

// Undoes the alignment step of _Crtl_Heap_Allocate through the offset word below the pointer. With
// page size 8 and a block at 0x1000, the pointer is 0x1010 and the word at 0x100C holds 8, so
// 0x1010 - 8 - 8 leads back to 0x1000.
WAPSTACK_API HeapBlock* _Heap_User_block_at(const void* pointer) {
  const auto* p = static_cast<const uint8_t*>(pointer);
  uint32_t offset = load(p - 4, 0);
  return reinterpret_cast<HeapBlock*>(const_cast<uint8_t*>(p) - kHeaderSize - offset);
}

WAPSTACK_API int32_t _Heap_Is_previous_block_free(const HeapBlock* block) {
  return (load(reinterpret_cast<const uint8_t*>(block), kBack) & kUsed) == 0;
}

WAPSTACK_API int32_t _Heap_Is_block_free(const HeapBlock* block) {
  return (load(reinterpret_cast<const uint8_t*>(block), kFront) & kUsed) == 0;
}

WAPSTACK_API int32_t _Heap_Is_block_used(const HeapBlock* block) { return !_Heap_Is_block_free(block); }

WAPSTACK_API uint32_t _Heap_Block_size(const HeapBlock* block) {
  return sizeOf(load(reinterpret_cast<const uint8_t*>(block), kFront));
}

WAPSTACK_API void* _Heap_Start_of_user_area(HeapBlock* block) {
  return reinterpret_cast<uint8_t*>(block) + kHeaderSize;
}

WAPSTACK_API int32_t _Heap_Is_block_in(const HeapControl* control, const HeapBlock* block) {
  auto* c = const_cast<HeapControl*>(control);
  return _Addresses_Is_in_range(block, blockOf(c, c->start), blockOf(c, c->final));
}

WAPSTACK_API int32_t _Heap_Is_page_size_valid(uint32_t pageSize) { return pageSizeValid(pageSize); }

WAPSTACK_API uint32_t _Heap_Build_flag(uint32_t size, uint32_t inUse) { return size | (inUse ? kUsed : 0); }

WAPSTACK_API HeapBlock* _Heap_Link_block(HeapControl* control, HeapLink link) {
  return control ? reinterpret_cast<HeapBlock*>(blockOf(control, link)) : nullptr;
}

WAPSTACK_API uint32_t _Crtl_Heap_Initialize(CommonMemPool* pool, HeapControl* control, void* area,
                                            uint32_t size, uint32_t pageSize) {
  if (!control || !area || !pageSizeValid(pageSize)) return 0;
  // Every tag is a 4-byte word: trim the area to whole, aligned words.
  auto* raw = static_cast<uint8_t*>(area);
  uint32_t pad = static_cast<uint32_t>((4 - reinterpret_cast<uintptr_t>(raw) % 4) % 4);
  // Keeps the subtraction below from wrapping when the area is smaller than its padding.
  if (size < pad) return 0;
  size = (size - pad) & ~3u;
  if (size < kMinArea) return 0;
  uint8_t* base = raw + pad;
  std::memset(base, 0, size);

  control->base = base;
  control->pageSize = pageSize;
  control->permanentNull = 0;
  uint8_t* block = base;
  // An aligned area of 1024 bytes becomes one free block of 1016 bytes and a marker at offset
  // 1016; 1008 bytes are reported as usable.
  uint8_t* marker = base + size - kHeaderSize;
  store(block, kBack, kUsed);  // nothing below the area can merge
  store(block, kFront, size - kHeaderSize);
  store(block, kNext, WAPSTACK_HEAP_LINK_TAIL);
  store(block, kPrevious, WAPSTACK_HEAP_LINK_HEAD);
  store(marker, kBack, size - kHeaderSize);
  // Size 0 and in use: the topmost block finds no free neighbour here, so merging stops at the end
  // of the area.
  store(marker, kFront, kUsed);
  control->start = linkOf(control, block);
  control->final = linkOf(control, marker);
  control->first = control->start;
  control->last = control->start;
  if (pool) pool->freeBytes = size - 2 * kHeaderSize;
  return size - 2 * kHeaderSize;
}

WAPSTACK_API void* _Crtl_Heap_Allocate(CommonMemPool* pool, HeapControl* control, uint32_t size) {
  if (!control || size == 0 || !pageSizeValid(control->pageSize)) return nullptr;
  uint64_t page = control->pageSize;
  // The request is rounded up to whole pages, with one page more for moving the pointer to a page
  // boundary. With page size 8, a request of 10 needs 16 + 8 + 8 = 32. The sum is 64 bits wide so
  // that a huge request is refused below rather than wrapped.
  uint64_t wanted = (size + page - 1) / page * page + page + kHeaderSize;
  if (wanted < kMinBlock) wanted = kMinBlock;
  if (wanted > 0xFFFFFFF0u) return nullptr;
  auto need = static_cast<uint32_t>(wanted);

  uint8_t* tail = bytes(control) + 4;
  uint8_t* block = blockOf(control, control->first);
  while (block != tail && sizeOf(load(block, kFront)) < need) block = blockOf(control, load(block, kNext));
  if (block == tail) return nullptr;

  uint32_t blockSize = sizeOf(load(block, kFront));
  uint32_t remain = blockSize - need;
  uint8_t* taken;
  uint32_t takenSize;
  // A remainder of one page plus a header could not serve even the smallest request, which needs
  // two pages and a header, so the whole block is handed out. With page size 8 and need 32, a
  // block of 48 goes whole, while one of 64 leaves 32 free.
  if (remain <= control->pageSize + kHeaderSize) {
    taken = block;
    takenSize = blockSize;
    store(block, kFront, blockSize | kUsed);
    store(block + blockSize, kBack, blockSize | kUsed);
    // Must come before the user area is written, because the links lie inside it.
    unlink(control, block);
  } else {
    // The free block keeps the lower part and its place in the list.
    taken = block + remain;
    takenSize = need;
    store(block, kFront, remain);
    store(taken, kBack, remain);
    store(taken, kFront, need | kUsed);
    store(taken + need, kBack, need | kUsed);
  }
  if (pool) {
    // Block sizes are subtracted with their headers; once no free block is left the count is set
    // to 0.
    pool->freeBytes = (listEmpty(control) || pool->freeBytes < takenSize) ? 0 : pool->freeBytes - takenSize;
  }

  uint8_t* user = taken + kHeaderSize;
  // An address already on a page boundary moves a full page instead of 0, so the offset word fits
  // between header and pointer. The value is a multiple of 4 from 4 up to the page size.
  auto offset = static_cast<uint32_t>(control->pageSize - reinterpret_cast<uintptr_t>(user) % control->pageSize);
  uint8_t* pointer = user + offset;
  store(pointer - 4, 0, offset);
  std::memset(pointer, 0, size);
  return pointer;
}

// Returns the size of the freed block, 0 for a null or foreign pointer, and -1 for one inside the
// area whose tags do not agree. Every check runs before the first store, so a refused call leaves
// the heap unchanged.
WAPSTACK_API int32_t _Crtl_Heap_Free(CommonMemPool* pool, HeapControl* control, void* pointer) {
  if (!control || !pointer) return 0;
  auto* p = static_cast<uint8_t*>(pointer);
  uint8_t* start = blockOf(control, control->start);
  uint8_t* final = blockOf(control, control->final);
  if (p < start || p >= final + kHeaderSize) return 0;
  // The smallest valid pointer lies past the first header and the offset word.
  if (p < start + kHeaderSize + 4) return -1;

  uint32_t offset = load(p - 4, 0);
  if (offset < 4 || offset > control->pageSize || offset % 4 != 0) return -1;
  uint8_t* block = p - kHeaderSize - offset;
  if (block < start || block >= final || (block - start) % 4 != 0) return -1;

  uint32_t front = load(block, kFront);
  uint32_t blockSize = sizeOf(front);
  if (!(front & kUsed) || blockSize < kMinBlock) return -1;
  // Bounds the size first, so that the tag read at next stays inside the area.
  if (blockSize > static_cast<uint32_t>(final - block)) return -1;
  uint8_t* next = block + blockSize;
  if (load(next, kBack) != front || p >= next) return -1;

  uint32_t back = load(block, kBack);
  bool previousFree = (back & kUsed) == 0;
  uint8_t* previous = nullptr;
  if (previousFree) {
    if (back < kMinBlock || back > static_cast<uint32_t>(block - start)) return -1;
    previous = block - back;
    // A free tag is the bare size, so equality proves both that the lower block is free and that
    // the sizes match.
    if (load(previous, kFront) != back) return -1;
  }
  bool nextFree = (load(next, kFront) & kUsed) == 0;
  // Taken before the merge, since the list holds at least one block afterwards.
  bool wasEmpty = listEmpty(control);

  // Absorbed headers are cleared so a stale pointer into them reads as free.
  if (previousFree && nextFree) {
    // Three blocks become one, say 32 + 48 + 64 = 144. The lower one is already listed, so only
    // the upper one leaves the list. The total has to be read before the upper tag is cleared.
    uint32_t total = back + blockSize + load(next, kFront);
    unlink(control, next);
    store(next, kFront, 0);
    store(block, kFront, 0);
    store(previous, kFront, total);
    store(previous + total, kBack, total);
  } else if (previousFree) {
    // The lower block is listed already and merely grows, so the list stays as it is.
    uint32_t total = back + blockSize;
    store(block, kFront, 0);
    store(previous, kFront, total);
    store(next, kBack, total);
  } else if (nextFree) {
    uint32_t total = blockSize + load(next, kFront);
    replace(control, next, block);
    store(next, kFront, 0);
    store(block, kFront, total);
    store(block + total, kBack, total);
  } else {
    store(block, kFront, blockSize);
    store(next, kBack, blockSize);
    pushFront(control, block);
  }
  // After an empty list the count starts again from this block, less one header.
  if (pool) pool->freeBytes = wasEmpty ? blockSize - kHeaderSize : pool->freeBytes + blockSize;
  return static_cast<int32_t>(blockSize);
}

WAPSTACK_API CommonMemPool* common_memCreate(void* area, uint32_t size, uint32_t pageSize) {
  if (!area || !pageSizeValid(pageSize)) return nullptr;
  for (CommonMemPool& pool : gPools) {
    if (pool.inUse) continue;
    uint32_t usable = _Crtl_Heap_Initialize(&pool, &pool.control, area, size, pageSize);
    // The slot is marked as taken only after success, so a refused area leaves it available.
    if (usable == 0) return nullptr;
    pool.inUse = 1;
    pool.area = area;
    // The size after trimming, which may be less than the caller passed: 1022 aligned bytes are
    // recorded as 1020.
    pool.areaSize = usable + 2 * kHeaderSize;
    return &pool;
  }
  return nullptr;
}

WAPSTACK_API void* common_memMalloc(CommonMemPool* pool, uint32_t size) {
  if (!pool || !pool->inUse || size == 0) return nullptr;
  return _Crtl_Heap_Allocate(pool, &pool->control, size);
}

WAPSTACK_API void* common_memCalloc(CommonMemPool* pool, uint32_t count, uint32_t size) {
  // Widened before multiplying, so an overflowing product is caught. No clearing is needed here,
  // as _Crtl_Heap_Allocate zeroes the requested bytes.
  uint64_t total = static_cast<uint64_t>(count) * size;
  if (total > 0xFFFFFFFFu) return nullptr;
  return common_memMalloc(pool, static_cast<uint32_t>(total));
}

WAPSTACK_API int32_t common_memFree(CommonMemPool* pool, void* pointer) {
  if (!pool || !pool->inUse) return 0;
  return _Crtl_Heap_Free(pool, &pool->control, pointer);
}

WAPSTACK_API uint32_t common_memFreeSize(CommonMemPool* pool) { return pool ? pool->freeBytes : 0; }

WAPSTACK_API int32_t common_memDestroy(CommonMemPool* pool) {
  if (!pool) return 0;
  // Only the slot is given back; the area stays with the caller.
  pool->inUse = 0;
  return 1;
}

}  // extern "C"
