// PUSH_ParseCO over arbitrary bytes: a node only on success, and the count
// left never grows.
#include <cstddef>
#include <cstdint>

#include "wapstack/push.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int32_t length = static_cast<int32_t>(size);
  CONode* node = nullptr;
  int32_t r = PUSH_ParseCO(data, &length, &node);
  if ((r == 1) != (node != nullptr) || length > static_cast<int32_t>(size)) __builtin_trap();
  SVC_co_free(node);
  return 0;
}
