// Scratch buffer: small pieces cut from large blocks, all released at once.
#include "wapstack/common_alloc.h"
#include "wapstack/containers.h"

namespace {
constexpr int32_t kMinBlockSize = 512;

int64_t roundUp4(int32_t n) { return (static_cast<int64_t>(n) + 3) & ~int64_t{3}; }
}  // namespace

extern "C" {

WAPSTACK_API ScratchBuffer* ScratchBuffer_new(int32_t size) {
  auto* buffer = static_cast<ScratchBuffer*>(SVC_common_malloc(sizeof(ScratchBuffer)));
  if (!buffer) return nullptr;
  buffer->blockSize = size < kMinBlockSize ? kMinBlockSize : size;
  buffer->blocks = vectorNew();
  auto* block = static_cast<uint8_t*>(SVC_common_malloc(static_cast<size_t>(buffer->blockSize)));
  if (!buffer->blocks || !block || vectorAddElement(buffer->blocks, reinterpret_cast<uintptr_t>(block)) != 0) {
    SVC_common_free(block);
    vectorFree(&buffer->blocks);
    SVC_common_free(buffer);
    return nullptr;
  }
  buffer->cursor = block;
  buffer->freeInBlock = buffer->blockSize;
  return buffer;
}

WAPSTACK_API void* ScratchBuffer_alloc(ScratchBuffer* buffer, int32_t n) {
  if (!buffer || n <= 0) return nullptr;
  if (n > buffer->blockSize) {
    // A block of its own, kept just before the current block.
    void* own = SVC_common_malloc(static_cast<size_t>(n));
    if (!own) return nullptr;
    if (vectorAddElementAt(buffer->blocks, vectorSize(buffer->blocks) - 1, reinterpret_cast<uintptr_t>(own)) != 0) {
      SVC_common_free(own);
      return nullptr;
    }
    return own;
  }
  if (buffer->freeInBlock < n) {
    auto* block = static_cast<uint8_t*>(SVC_common_malloc(static_cast<size_t>(buffer->blockSize)));
    if (!block) return nullptr;
    if (vectorAddElement(buffer->blocks, reinterpret_cast<uintptr_t>(block)) != 0) {
      SVC_common_free(block);
      return nullptr;
    }
    buffer->cursor = block;
    buffer->freeInBlock = buffer->blockSize;
  }
  uint8_t* piece = buffer->cursor;
  // Pieces advance by whole words; the last piece of a block may end the
  // block early rather than leave freeInBlock below zero.
  int64_t step = roundUp4(n);
  if (step > buffer->freeInBlock) step = buffer->freeInBlock;
  buffer->cursor += step;
  buffer->freeInBlock -= static_cast<int32_t>(step);
  return piece;
}

WAPSTACK_API void ScratchBuffer_destroy(ScratchBuffer** buffer) {
  if (!buffer || !*buffer) return;
  ScratchBuffer* b = *buffer;
  for (int32_t i = 0; i < vectorSize(b->blocks); ++i) {
    SVC_common_free(reinterpret_cast<void*>(vectorElementAt(b->blocks, i)));
  }
  vectorFree(&b->blocks);
  SVC_common_free(b);
  *buffer = nullptr;
}

}  // extern "C"
