// Internal pieces of the WBXML reading layer shared by the SL, SI and CO
// parsers.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "common/mem.h"
#include "wapstack/push.h"

namespace wapstack::push {

// WBXML global tokens the parsers meet.
constexpr uint8_t kEnd = 0x01;
constexpr uint8_t kEntity = 0x02;
constexpr uint8_t kStrI = 0x03;
constexpr uint8_t kStrT = 0x83;
constexpr uint8_t kOpaque = 0xC3;

inline bool isTextToken(uint8_t t) { return t == kEntity || t == kStrI || t == kStrT; }

// SVC_pushcommon_decodeUintVar with the one-byte value (nearly every value a
// push document holds) read in line; the cursor must be valid.
inline int32_t readUintVar(const uint8_t** p, int32_t* n, uint32_t* out) {
  if (*n >= 1 && **p < 0x80) {
    *out = **p;
    ++*p;
    --*n;
    return 1;
  }
  return SVC_pushcommon_decodeUintVar(p, n, out);
}

// A node with every field zero. glibc serves malloc, not calloc, from its
// per-thread cache, which makes this the cheaper block of a parse.
template <typename Node>
Node* newNode() {
  auto* node = static_cast<Node*>(wapstack::memAlloc(sizeof(Node)));
  if (node) *node = Node{};
  return node;
}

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
inline int readPrologue(const uint8_t** position, int32_t* remaining, bool needByteAfterEach, Prologue& out) {
  uint32_t value = 0;
  if (readUintVar(position, remaining, &value) != 1 || (needByteAfterEach && *remaining < 1))
    return 1;
  if (readUintVar(position, remaining, &out.charset) != 1 ||
      (needByteAfterEach && *remaining < 1))
    return 2;
  if (readUintVar(position, remaining, &value) != 1 || (needByteAfterEach && *remaining < 1))
    return 3;
  // The table must leave at least one byte for the body. Compared unsigned:
  // a length of 2^31 or more must not pass as a negative count.
  if (*remaining < 1 || value >= static_cast<uint32_t>(*remaining)) return 4;
  out.stringTable = *position;
  out.stringTableLength = static_cast<int32_t>(value);
  *position += value;
  *remaining -= static_cast<int32_t>(value);
  return 0;
}

// The frame SL and SI documents share: the version byte (not examined), the
// prologue, a zero-filled node carrying the document's charset, then the
// body. `body(p, n, prologue, node)` returns the parser's result; on any
// result but 1 the node is released, so the caller never holds a partly
// filled one. A prologue that does not read gives `malformed`.
template <typename Node, typename Body>
int32_t parseDocument(const uint8_t* data, const int32_t* length, Node** out, int32_t malformed, Body body,
                      void (*release)(Node*)) {
  if (out) *out = nullptr;
  if (!data || !length || !out || *length < 1) return -1;
  const uint8_t* p = data + 1;
  int32_t n = *length - 1;
  if (n == 0) return malformed;
  Prologue pro;
  if (readPrologue(&p, &n, true, pro) != 0) return malformed;
  auto* node = newNode<Node>();
  if (!node) return -2;
  node->charset = pro.charset;
  int32_t result = body(p, n, pro, node);
  if (result != 1) {
    release(node);
    return result;
  }
  *out = node;
  return 1;
}

// Steps over a run of text tokens without building or converting it. False
// when a piece of the run cannot be measured (the cursor is then where it
// failed).
bool skipTextRun(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable,
                 int32_t stringTableLength, uint32_t charset);

// SVC_pushcommon_getUri for a caller that has checked its arguments: a
// cursor with at least one byte, a string table (possibly empty) and a
// prefix index from 0 to 4.
char* uriAt(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable, int32_t stringTableLength,
            int32_t prefixIndex, uint32_t charset);

// Copies text into a new malloc'ed string; null on failure.
char* copyText(const char* text);

}  // namespace wapstack::push
