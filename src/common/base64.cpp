// Base64 with MIME line breaks (76 characters, CR LF between lines).
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "wapstack/textenc.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int64_t kLineChars = 76;
constexpr int64_t kGroupsPerLine = kLineChars / 4;  // 19 groups, 57 input bytes
constexpr int64_t kLineBytes = kLineChars + 2;      // a full line and its CR LF

// Two output characters for every 12-bit half of a group.
struct PairTable {
  std::array<std::array<char, 2>, 4096> pair{};
  constexpr PairTable() {
    for (int i = 0; i < 4096; ++i) pair[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  }
};
constexpr PairTable kPairs;

// Symbol values; kPad for "=", kBreak for CR and LF, kBad for the rest.
constexpr uint8_t kPad = 64, kBreak = 0x80, kBad = 0xFF;
struct SymbolTable {
  std::array<uint8_t, 256> value{};
  constexpr SymbolTable() {
    for (auto& v : value) v = kBad;
    for (int i = 0; i < 64; ++i) value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
    value['='] = kPad;
    value['\r'] = kBreak;
    value['\n'] = kBreak;
  }
};
constexpr SymbolTable kSymbols;

// The symbol values already shifted to their place in a group's 24 bits, with
// bit 31 set for anything that is not an alphabet symbol.
struct PlacedTable {
  std::array<std::array<uint32_t, 256>, 4> at{};
  constexpr PlacedTable() {
    const SymbolTable symbols;
    for (int k = 0; k < 4; ++k)
      for (int c = 0; c < 256; ++c) {
        const uint32_t v = symbols.value[c];
        at[k][c] = v < 64 ? v << (18 - 6 * k) : 0x80000000u;
      }
  }
};
constexpr PlacedTable kPlaced;

bool badArguments(int32_t outSize, const uint8_t* in, const int32_t* inLength) {
  return !in || !inLength || *inLength < 1 || outSize < 0;
}

int32_t sizeResult(int64_t estimate) { return estimate > INT32_MAX ? -1 : static_cast<int32_t>(estimate); }

inline uint8_t* encodeGroup(uint8_t* out, const uint8_t* in) {
  uint32_t v = (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
  std::memcpy(out, kPairs.pair[v >> 12].data(), 2);
  std::memcpy(out + 2, kPairs.pair[v & 0xFFF].data(), 2);
  return out + 4;
}

inline uint8_t* putBreak(uint8_t* out) {
  out[0] = '\r';
  out[1] = '\n';
  return out + 2;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_common_encodeBase64(uint8_t* out, int32_t outSize, const uint8_t* in,
                                             int32_t* inLength) {
  if (badArguments(outSize, in, inLength)) return -1;
  const int64_t length = *inLength;
  const int64_t groupsNeeded = (length + 2) / 3;
  const int64_t estimate = 312 * groupsNeeded / 76;
  if (!out || outSize == 0) return sizeResult(estimate);

  const int64_t room = std::min<int64_t>(estimate, outSize);
  const int64_t fitting = (room - 2 * (room / kLineBytes)) / 4;
  int64_t groups = std::min(fitting, groupsNeeded);
  // A call that cannot take the rest ends on a line boundary and writes the
  // CR LF the next line needs, so the next call starts a fresh line.
  const bool lineEnd = groups < groupsNeeded && room >= kLineBytes;
  if (lineEnd) groups = kGroupsPerLine * (room / kLineBytes);

  const int64_t wholeGroups = std::min(groups, length / 3);
  uint8_t* o = out;
  const uint8_t* p = in;
  for (int64_t g = 0; g < wholeGroups;) {
    if (g != 0) o = putBreak(o);
    const int64_t lineEndGroup = std::min(wholeGroups, g + kGroupsPerLine);
    for (; g < lineEndGroup; ++g, p += 3) o = encodeGroup(o, p);
  }
  if (groups > wholeGroups) {  // the final 1 or 2 bytes, padded
    if (wholeGroups != 0 && wholeGroups % kGroupsPerLine == 0) o = putBreak(o);
    const int64_t rest = length - 3 * wholeGroups;
    uint32_t v = uint32_t{p[0]} << 16;
    if (rest == 2) v |= uint32_t{p[1]} << 8;
    o[0] = kAlphabet[(v >> 18) & 63];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    o[3] = '=';
    o += 4;
  }
  if (lineEnd) o = putBreak(o);
  *inLength = groups == groupsNeeded ? *inLength : static_cast<int32_t>(3 * groups);
  return static_cast<int32_t>(o - out);
}

WAPSTACK_API int32_t SVC_common_decodeBase64(uint8_t* out, int32_t outSize, const uint8_t* in,
                                             int32_t* inLength) {
  if (badArguments(outSize, in, inLength)) return -1;
  const int64_t length = *inLength;
  const int64_t estimate = 3 * length / 4;
  if (!out || outSize == 0) return sizeResult(estimate);

  const int64_t groups = std::min<int64_t>(estimate, outSize) / 3;
  const auto& value = kSymbols.value;
  uint8_t* o = out;
  int64_t pos = 0;
  const auto& at = kPlaced.at;
  for (int64_t g = 0; g < groups && length - pos >= 4; ++g) {
    // Plain groups, as many as the room and the input allow.
    const int64_t run = std::min(groups - g, (length - pos) / 4);
    const uint8_t* p = in + pos;
    int64_t k = 0;
    for (; k < run; ++k, p += 4, o += 3) {
      const uint32_t v = at[0][p[0]] | at[1][p[1]] | at[2][p[2]] | at[3][p[3]];
      if (v & 0x80000000u) break;
      o[0] = static_cast<uint8_t>(v >> 16);
      o[1] = static_cast<uint8_t>(v >> 8);
      o[2] = static_cast<uint8_t>(v);
    }
    g += k;
    pos += 4 * k;
    if (g == groups || length - pos < 4) break;
    // Line breaks inside the group, padding or a bad symbol.
    uint32_t sym[4];
    int64_t q = pos;
    int j = 0;
    for (; j < 4; ++j) {
      while (q < length && value[in[q]] == kBreak) ++q;
      if (q == length) break;
      sym[j] = value[in[q++]];
      if (sym[j] == kBad) return -1;
      if (sym[j] == kPad) {
        if (j < 2) return -1;
        uint32_t v = (sym[0] << 18) | (sym[1] << 12) | (j == 3 ? sym[2] << 6 : 0);
        int32_t written = static_cast<int32_t>(o - out);
        o[0] = static_cast<uint8_t>(v >> 16);
        if (j == 3) o[1] = static_cast<uint8_t>(v >> 8);
        return written + (j == 3 ? 2 : 1);
      }
    }
    if (j < 4) break;  // the input ends inside the group
    uint32_t v = (sym[0] << 18) | (sym[1] << 12) | (sym[2] << 6) | sym[3];
    o[0] = static_cast<uint8_t>(v >> 16);
    o[1] = static_cast<uint8_t>(v >> 8);
    o[2] = static_cast<uint8_t>(v);
    o += 3;
    pos = q;
  }
  // Line breaks that end the text belong to no group but are used up.
  int64_t rest = pos;
  while (rest < length && value[in[rest]] == kBreak) ++rest;
  if (rest == length) pos = length;
  *inLength = static_cast<int32_t>(pos);
  return static_cast<int32_t>(o - out);
}

}
