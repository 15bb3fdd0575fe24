#include "bridge/push_headers.h"
#include "common/mem.h"

#include <cstdlib>

namespace wapstack::bridge {
namespace {

unsigned fieldNumber(const WspHeaderField* field) { return field->name[0] & 0x7Fu; }

bool isKept(unsigned number) {
  return number == kFieldContentLocation || number == kFieldDate || number == kFieldContentUri ||
         number == kFieldInitiatorUri || number == kFieldPushFlag;
}

}  // namespace

void* (*gPushHeaderAlloc)(size_t) = wapstack::memAlloc;

size_t coHeaderFields(const PushHeaderList* list, push::CoHeaderField* out, size_t max) {
  size_t n = 0;
  for (const PushHeaderNode* node = list != nullptr ? list->head : nullptr; node != nullptr && n < max;
       node = node->next) {
    out[n++] = {fieldNumber(node->field), reinterpret_cast<const char*>(node->field->value)};
  }
  return n;
}

}  // namespace wapstack::bridge

extern "C" {

PushHeaderList* pushutilbridge_decodePushHeaders(const uint8_t* block, int32_t blockLength) {
  if (block == nullptr) return nullptr;
  auto* list = static_cast<PushHeaderList*>(wapstack::bridge::gPushHeaderAlloc(sizeof(PushHeaderList)));
  if (list == nullptr) return nullptr;
  list->count = 0;
  list->head = nullptr;
  while (blockLength >= 1) {
    WspHeaderField* field = nullptr;
    if (SVC_wsp_decodeHttpHeader(block, blockLength, &field) == 0 || field == nullptr) {
      ++block;
      --blockLength;
      continue;
    }
    // The field is judged by its code byte in the block: the record's name
    // is not always that byte (a Cache-Control directive or extension token
    // is stored there instead).
    uint8_t code = block[0];
    // The decoder never reports more than it was given; a zero step (the
    // 0xB2 correction over a one-byte report) would never end, so the walk
    // always moves by at least one byte.
    uint32_t step = field->consumed;
    if (code == 0xB2 && step > 1) --step;
    if (step < 1) step = 1;
    if (step > static_cast<uint32_t>(blockLength)) step = static_cast<uint32_t>(blockLength);
    block += step;
    blockLength -= static_cast<int32_t>(step);
    if (!wapstack::bridge::isKept(code & 0x7Fu)) {
      SVC_wsp_freeHeader(field);
      continue;
    }
    auto* node = static_cast<PushHeaderNode*>(wapstack::bridge::gPushHeaderAlloc(sizeof(PushHeaderNode)));
    if (node == nullptr) {
      SVC_wsp_freeHeader(field);
      pushutilbridge_freePushHeaders(list);
      return nullptr;
    }
    node->field = field;
    node->next = list->head;
    list->head = node;
    ++list->count;
  }
  return list;
}

void pushutilbridge_freePushHeaders(PushHeaderList* list) {
  if (list == nullptr) return;
  PushHeaderNode* node = list->head;
  while (node != nullptr) {
    PushHeaderNode* next = node->next;
    SVC_wsp_freeHeader(node->field);
    wapstack::memFree(node);
    node = next;
  }
  wapstack::memFree(list);
}

}  // extern "C"
