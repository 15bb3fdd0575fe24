// Internal pieces of the WBXML reading layer shared by the SL, SI and CO
// parsers.
#pragma once

#include <cstdint>

#include "wapstack/push.h"

namespace wapstack::push {

// WBXML global tokens the parsers meet.
constexpr uint8_t kEnd = 0x01;
constexpr uint8_t kEntity = 0x02;
constexpr uint8_t kStrI = 0x03;
constexpr uint8_t kStrT = 0x83;
constexpr uint8_t kOpaque = 0xC3;

inline bool isTextToken(uint8_t t) { return t == kEntity || t == kStrI || t == kStrT; }

// The document prologue as the parsers read it: version, public identifier,
// charset, string table. `failedField` tells which read failed (1 public id,
// 2 charset, 3 string-table length, 4 a table leaving no byte for the body)
// so each parser can map it to its own result code.
struct Prologue {
  uint32_t charset = 0;
  const uint8_t* stringTable = nullptr;
  int32_t stringTableLength = 0;
};

// Reads the prologue after the version byte (the cursor is on the public
// identifier) and steps over the string table. 0 on success, else the number
// of the failed field as above. With `needByteAfterEach`, a read that leaves
// nothing behind it fails too (the SL and SI rule).
int readPrologue(const uint8_t** position, int32_t* remaining, bool needByteAfterEach, Prologue& out);

// Steps over a run of text tokens without building it. False when a piece of
// the run cannot be measured or converted (the cursor is then where it
// failed).
bool skipTextRun(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable,
                 int32_t stringTableLength, uint32_t charset);

// Copies text into a new malloc'ed string; null on failure.
char* copyText(const char* text);

}  // namespace wapstack::push
