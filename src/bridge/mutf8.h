// Text handed to the JVM's NewStringUTF must be modified UTF-8: no zero byte,
// supplementary characters as a pair of three-byte surrogate forms, and no
// ill-formed sequences (Android's checked JNI aborts the process on one, the
// desktop JVM silently drops bytes). Push documents carry whatever bytes the
// sender chose, so every such text is rewritten first.
#pragma once

#include <cstddef>

namespace wapstack::bridge {

// The most bytes toModifiedUtf8 can write for n input bytes, terminator
// included (an ill-formed byte grows to the three bytes of U+FFFD).
constexpr size_t modifiedUtf8Capacity(size_t n) { return 3 * n + 1; }

// Rewrites the n bytes at text as modified UTF-8 into out, which holds at
// least modifiedUtf8Capacity(n) bytes, and terminates it with a zero byte.
// Well-formed UTF-8 of the basic plane is copied unchanged; a four-byte
// sequence becomes its surrogate pair; a zero byte becomes C0 80; each
// maximal ill-formed subpart (overlong forms, encoded surrogates, values
// above U+10FFFF, stray or missing continuation bytes) becomes one U+FFFD.
// Returns the number of bytes written, not counting the terminator.
size_t toModifiedUtf8(const unsigned char* text, size_t n, char* out);

// True when toModifiedUtf8 would copy the n bytes at text unchanged
// (well-formed UTF-8 of the basic plane without a zero byte), so that they
// can be passed on without a copy.
bool passesUnchanged(const unsigned char* text, size_t n);

}  // namespace wapstack::bridge
