// Pieces shared by the WSP codec sources.
#pragma once

#include <array>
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

// Token characters: 0x21..0x7E but the separators ( ) < > @ , ; : \ " / [ ] ? = { }.
bool isTokenChar(uint8_t b);

// Writes value in lower-case hexadecimal (as "%x") with its NUL; returns
// the characters written (without the NUL). out needs 9 bytes.
int writeHex(char* out, uint32_t value);
// The same in decimal (as "%u"); out needs 11 bytes.
int writeDecimal(char* out, uint32_t value);

// A decoder's rule for one code of WSP's page.
template <class Rule>
struct CodeRule {
  uint8_t code;
  Rule rule;
};

// The rules by code, for a lookup in one step; codes without a row are null.
template <size_t N, class Rule, size_t M>
constexpr std::array<Rule, N> rulesByCode(const CodeRule<Rule> (&rows)[M]) {
  std::array<Rule, N> byCode{};
  for (const auto& row : rows) byCode[row.code] = row.rule;
  return byCode;
}

}  // namespace wapstack::wsp
