// Pieces shared by the WSP codec sources.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wapstack::wsp {

// Heap allocation of the codec's records and text copies. Plain malloc and
// free by default; tests and benchmarks may swap the allocator (to count
// blocks or to make one fail) while no decoding runs on another thread.
using MallocFn = void* (*)(size_t);
extern MallocFn gCodecMalloc;
inline void* codecMalloc(size_t n) { return gCodecMalloc(n); }

// Size of a record block: the head and two areas. False when the total
// does not fit in 32 bits (the records' size words and, on the handset,
// size_t could not hold it).
inline bool recordSize(size_t head, uint64_t nameSize, uint64_t valueSize, size_t& total) {
  const uint64_t sum = uint64_t{head} + nameSize + valueSize;
  if (sum > 0xFFFFFFFFu) return false;
  total = static_cast<size_t>(sum);
  return true;
}

// TEXT characters of text strings: 0x80..0xFF, 0x20..0x7E, HT, LF, CR.
bool isTextChar(uint8_t b);

// A text byte (0x20..0x7F) or the NUL that starts an empty text.
inline bool isTextStart(uint8_t b) { return b == 0 || static_cast<uint8_t>(b - 32) < 96; }

// Writes value in lower-case hexadecimal (as "%x") with its NUL; returns
// the characters written (without the NUL). out needs 9 bytes.
int writeHex(char* out, uint32_t value);
// The same in decimal (as "%u"); out needs 11 bytes.
int writeDecimal(char* out, uint32_t value);

}  // namespace wapstack::wsp
