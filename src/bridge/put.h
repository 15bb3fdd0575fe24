// One put of a native's result into android.content.ContentValues, as plain
// data: the natives build the ordered list without JNI and apply it at the
// end, so the list can be built and checked anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wapstack::bridge {

struct BridgePut {
  enum Kind {
    TextBytes,  // a byte[] of the length bytes at text (length 0 when text is null)
    String,     // a String from the zero-terminated text (made valid modified UTF-8), or null
    Long,       // a java.lang.Long holding number
  };
  const char* key;  // ASCII
  Kind kind;
  const char* text;
  size_t length;
  int64_t number;
};

}  // namespace wapstack::bridge
