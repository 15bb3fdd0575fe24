// The charset name table, for the tools that list it.
#pragma once

#include <cstdint>

namespace wapstack::i18n {

struct CharsetName {
  const char* name;
  int32_t id;  // CharsetId
};

// The rows of CharsetNameTable in search order.
extern const CharsetName CharsetNameTable[];
extern const int32_t kCharsetNameCount;

// True when both dispatchers have a converter for the CharsetId.
bool isSupportedCharset(int32_t charsetId);

}  // namespace wapstack::i18n
