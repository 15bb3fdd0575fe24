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
