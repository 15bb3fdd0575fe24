// PUSH_ParseSL over arbitrary bytes: a node only on success, freed here.
#include <cstddef>
#include <cstdint>

#include "wapstack/push.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t length = static_cast<int32_t>(size);
  SLNode* node = nullptr;
  int32_t r = PUSH_ParseSL(data, &length, &node);
  if ((r == 1) != (node != nullptr)) __builtin_trap();
  PUSH_FreeSLNode(node);
  return 0;
}
