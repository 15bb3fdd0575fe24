// A run of header fields as `wap headers decode --field` reads it: every
// line shown is clean text, and a refusal names an offset inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "header_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  size_t bad = 0;
  const bool ok = wap::headerFieldLines(data, size, lines, bad);
  if (!ok && bad >= size) std::abort();
  for (const auto& line : lines)
    if (!wap::isCleanText(line)) std::abort();
  return 0;
}
