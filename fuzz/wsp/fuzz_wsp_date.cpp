// The HTTP date parser, and If-Modified-Since encoding, from arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "wapstack/wsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy
  uint32_t seconds = fnWSP_ParseHttpDate(text.c_str());
  const char* pairs[] = {"If-Modified-Since", text.c_str(), "Accept", text.c_str(), "Accept-Language", text.c_str()};
  // The 6 counts strings, not pairs: three names, three values.
  WspHeaderItem* list = fnWSP_EncodeHttpHeader(pairs, 6, 0);
  // A date that parses to nonzero must also encode, at the head of the list since its pair comes
  // first; after zero, even a null list passes.
  if (seconds != 0 && (!list || list->name[0] != 0x97)) __builtin_trap();
  fnWSP_DestroyHeader(list);
  return 0;
}
