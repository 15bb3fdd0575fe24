// The push header scan over an arbitrary header block: the count matches
// the nodes, only the five kept fields are kept, each with a terminated
// value, and at most five reach the CO puts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "bridge/push_headers.h"

namespace {

bool kept(unsigned number) {
  return number == 0x0E || number == 0x12 || number == 0x30 || number == 0x31 || number == 0x34;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x10000) return 0;
  PushHeaderList* list = pushutilbridge_decodePushHeaders(data, static_cast<int32_t>(size));
  if (list == nullptr) __builtin_trap();  // only a null block or no memory give none
  uint32_t nodes = 0;
  for (const PushHeaderNode* n = list->head; n != nullptr; n = n->next) {
    if (n->field == nullptr || !kept(n->field->name[0] & 0x7Fu) || n->field->consumed > size) __builtin_trap();
    if (n->field->value == nullptr) __builtin_trap();
    (void)std::strlen(reinterpret_cast<const char*>(n->field->value));  // terminated within the record
    ++nodes;
  }
  if (nodes != list->count) __builtin_trap();
  wapstack::push::CoHeaderField fields[wapstack::bridge::kMaxCoHeaderFields + 1];
  size_t count = wapstack::bridge::coHeaderFields(list, fields, wapstack::bridge::kMaxCoHeaderFields);
  if (count != (nodes < 5 ? nodes : 5)) __builtin_trap();
  pushutilbridge_freePushHeaders(list);
  return 0;
}
