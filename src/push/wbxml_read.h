// Internal pieces of the WBXML reading layer shared by the SL, SI and CO
// parsers.
#pragma once

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/push.h"

namespace wapstack::push {

// WBXML global tokens the parsers meet.
constexpr uint8_t kEnd = 0x01;
constexpr uint8_t kEntity = 0x02;
constexpr uint8_t kStrI = 0x03;
constexpr uint8_t kStrT = 0x83;
constexpr uint8_t kOpaque = 0xC3;

// ENTITY, STR_I or STR_T (STR_T is STR_I with bit 7 set).
inline bool isTextToken(uint8_t t) { return t == kEntity || (t & 0x7F) == kStrI; }

// A reading position the parsers keep in locals: the next unread byte and
// the count of bytes left from it. Its address is never taken (calls that
// want a position by address get a copy, see throughCopy), so the compiler
// keeps it in registers: the position is the chain every read waits on.
struct Cursor {
  const uint8_t* p;
  int32_t n;

  void skip() { ++p, --n; }
};

// Runs f(&position, &remaining) on a copy of the cursor and takes the copy
// back.
template <typename F>
auto throughCopy(Cursor& c, F f) {
  const uint8_t* p = c.p;
  int32_t n = c.n;
  auto result = f(&p, &n);
  c = Cursor{p, n};
  return result;
}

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

inline int32_t readUintVar(Cursor& c, uint32_t* out) {
  if (c.n >= 1 && *c.p < 0x80) {
    *out = *c.p;
    c.skip();
    return 1;
  }
  return throughCopy(c, [out](const uint8_t** p, int32_t* n) { return SVC_pushcommon_decodeUintVar(p, n, out); });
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
inline int readPrologue(Cursor& c, bool needByteAfterEach, Prologue& out) {
  uint32_t value = 0;
  if (readUintVar(c, &value) != 1 || (needByteAfterEach && c.n < 1)) return 1;
  if (readUintVar(c, &out.charset) != 1 || (needByteAfterEach && c.n < 1)) return 2;
  if (readUintVar(c, &value) != 1 || (needByteAfterEach && c.n < 1)) return 3;
  // The table must leave at least one byte for the body. Compared unsigned:
  // a length of 2^31 or more must not pass as a negative count.
  if (c.n < 1 || value >= static_cast<uint32_t>(c.n)) return 4;
  out.stringTable = c.p;
  out.stringTableLength = static_cast<int32_t>(value);
  c.p += value;
  c.n -= static_cast<int32_t>(value);
  return 0;
}

// The frame SL and SI documents share: the version byte (not examined), the
// prologue, a zero-filled node carrying the document's charset, then the
// body. `body(cursor, prologue, node)` returns the parser's result; on any
// result but 1 the node is released, so the caller never holds a partly
// filled one. A prologue that does not read gives `malformed`.
template <typename Node, typename Body>
int32_t parseDocument(const uint8_t* data, const int32_t* length, Node** out, int32_t malformed, Body body,
                      void (*release)(Node*)) {
  if (out) *out = nullptr;
  if (!data || !length || !out || *length < 1) return PUSH_ERR_ARGUMENT;
  Cursor c{data + 1, *length - 1};
  if (c.n == 0) return malformed;
  Prologue pro;
  if (readPrologue(c, true, pro) != 0) return malformed;
  auto* node = newNode<Node>();
  if (!node) return PUSH_ERR_NODE;
  node->charset = pro.charset;
  int32_t result = body(c, pro, node);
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

// uriAt without the simple UTF-8 value's path below: runs of any length,
// any charset.
char* generalUri(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable, int32_t stringTableLength,
                 int32_t prefixIndex, uint32_t charset);

// Locates a zero-terminated UTF-8 string of at most `available` bytes; its
// length with the terminator, or 0 when it has none. The short strings of a
// push are looked at a word at a time, within the available bytes; a longer
// one is left to the library's memchr.
inline int32_t utf8Length(const uint8_t* text, int32_t available) {
  int32_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= available && i < 32; i += 8) {
      uint64_t w;
      std::memcpy(&w, text + i, 8);
      // The lowest byte flagged is the first zero byte: a flag above it may
      // be false, none below it is.
      uint64_t zeros = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
      if (zeros) return i + (std::countr_zero(zeros) >> 3) + 1;
    }
  }
  if (available - i < 8) {
    for (; i < available; ++i)
      if (text[i] == 0) return i + 1;
    return 0;
  }
  const void* zero = std::memchr(text + i, 0, static_cast<size_t>(available - i));
  return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - text) + 1 : 0;
}

// The URI value nearly every document holds, in a UTF-8 document: one inline
// string, optionally a suffix token and a second inline string.
struct SimpleUri {
  const uint8_t* first;
  int32_t firstSize;  // bytes without the terminator
  uint8_t suffix;     // 0x85 to 0x88, or 0 for none
  const uint8_t* second;
  int32_t secondSize;
};

// An inline UTF-8 string standing alone as a run: STR_I at q (m bytes from q,
// at least 2), and the byte after its terminator not a further text token.
// Its size without the terminator, or -1 when the run is not that simple (or
// does not read).
inline int32_t loneUtf8String(const uint8_t* q, int32_t m) {
  int32_t len = utf8Length(q + 1, m - 1);
  if (len < 1 || (m - 1 - len >= 1 && isTextToken(q[1 + len]))) return -1;
  return len - 1;
}

// Scans a simple value at the cursor and moves past it; false, with the
// cursor untouched, when the value is anything else.
inline bool scanSimpleUri(Cursor& c, SimpleUri& u) {
  Cursor q = c;
  if (q.n < 2 || *q.p != kStrI || (u.firstSize = loneUtf8String(q.p, q.n)) < 0) return false;
  u.first = q.p + 1;
  q.p += u.firstSize + 2, q.n -= u.firstSize + 2;
  u.suffix = 0;
  u.second = nullptr;
  u.secondSize = 0;
  if (q.n >= 1 && *q.p >= 0x85 && *q.p <= 0x88) {
    u.suffix = *q.p;
    q.skip();
    if (q.n >= 1 && *q.p == kStrI) {
      if (q.n < 2 || (u.secondSize = loneUtf8String(q.p, q.n)) < 0) return false;
      u.second = q.p + 1;
      q.p += u.secondSize + 2, q.n -= u.secondSize + 2;
    }
  }
  c = q;
  return true;
}

// The text of a scanned simple value: prefix, first string, suffix, second
// string. Null when it cannot be allocated.
char* buildSimpleUri(const SimpleUri& u, int32_t prefixIndex);

// uriAt on the parsers' own cursor: the simple value scanned in line.
inline char* readUri(Cursor& c, const uint8_t* stringTable, int32_t stringTableLength, int32_t prefixIndex,
                     uint32_t charset) {
  SimpleUri u;
  if (charset == 106 && scanSimpleUri(c, u)) return buildSimpleUri(u, prefixIndex);
  return throughCopy(c, [&](const uint8_t** p, int32_t* n) {
    return generalUri(p, n, stringTable, stringTableLength, prefixIndex, charset);
  });
}

// Copies text into a new malloc'ed string; null on failure.
char* copyText(const char* text);

}  // namespace wapstack::push
