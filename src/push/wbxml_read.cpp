// WBXML reading shared by the push parsers: multi-byte integers, the
// document prologue, text runs (inline strings, string-table references and
// character entities) turned into UTF-8, and URIs built from the well-known
// prefixes and suffixes.
//
// A run of text is read in two passes over the same tokens: the first checks
// every piece and sizes the UTF-8 result exactly, the second writes it into
// one allocation. Nothing else is allocated.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "push/wbxml_read.h"
#include "wapstack/i18n.h"

namespace wapstack::push {
namespace {

constexpr int32_t kUtf8Id = 65001;

// How a charset's strings end.
enum class Terminator { Byte, TwoBytesEven, FourBytes, None };

Terminator terminatorOf(uint32_t mib) {
  if ((mib >= 3 && mib <= 12) || mib == 106) return Terminator::Byte;
  if (mib == 1000 || (mib >= 1013 && mib <= 1015)) return Terminator::TwoBytesEven;
  if (mib == 1001) return Terminator::FourBytes;
  return Terminator::None;
}

int32_t measure(const uint8_t* text, int32_t available, uint32_t mib) {
  if (!text || available < 1) return PUSH_ERR_ARGUMENT;
  switch (terminatorOf(mib)) {
    case Terminator::Byte: {
      // STR_T references can make one document scan the same long table
      // string many times over, so the scan is the library's.
      const void* zero = std::memchr(text, 0, static_cast<size_t>(available));
      return zero ? static_cast<int32_t>(static_cast<const uint8_t*>(zero) - text) + 1 : PUSH_ERR_UNTERMINATED;
    }
    case Terminator::TwoBytesEven:
      for (int32_t i = 0; i + 1 < available; i += 2)
        if (text[i] == 0 && text[i + 1] == 0) return i + 2;
      return PUSH_ERR_UNTERMINATED;
    case Terminator::FourBytes:
      for (int32_t i = 0; i + 3 < available; ++i)
        if (text[i] == 0 && text[i + 1] == 0 && text[i + 2] == 0 && text[i + 3] == 0) return i + 4;
      return PUSH_ERR_UNTERMINATED;
    case Terminator::None:
      break;
  }
  return PUSH_ERR_UNTERMINATED;
}

// The converter of a MIBenum through the charset registry: its name in
// CharacterSetStr, then the CharsetId of that name; -1 when there is none.
int32_t converterOf(uint32_t mib) {
  for (int i = 0; i < WAPSTACK_CHARSET_TOKEN_COUNT; ++i)
    if (static_cast<uint32_t>(CharacterSetToken[i]) == mib) return SVC_common_getCharsetFromName(CharacterSetStr[i]);
  return -1;
}

// UTF-8 length of an entity's character code; surrogates and codes beyond
// U+10FFFF become U+FFFD.
int32_t entityLength(uint32_t code) {
  if (code < 0x80) return 1;
  if (code < 0x800) return 2;
  if (code < 0x10000 || code > 0x10FFFF) return 3;
  return 4;
}

uint8_t* writeEntity(uint32_t code, uint8_t* d) {
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) code = 0xFFFD;
  if (code < 0x80) {
    *d++ = static_cast<uint8_t>(code);
  } else if (code < 0x800) {
    *d++ = static_cast<uint8_t>(0xC0 | (code >> 6));
    *d++ = static_cast<uint8_t>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *d++ = static_cast<uint8_t>(0xE0 | (code >> 12));
    *d++ = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    *d++ = static_cast<uint8_t>(0x80 | (code & 0x3F));
  } else {
    *d++ = static_cast<uint8_t>(0xF0 | (code >> 18));
    *d++ = static_cast<uint8_t>(0x80 | ((code >> 12) & 0x3F));
    *d++ = static_cast<uint8_t>(0x80 | ((code >> 6) & 0x3F));
    *d++ = static_cast<uint8_t>(0x80 | (code & 0x3F));
  }
  return d;
}

// Everything a run needs besides the cursor. The converter is looked up once
// per run, on the first string that needs it.
struct RunContext {
  const uint8_t* stringTable;
  int32_t stringTableLength;
  uint32_t charset;
  int32_t converter = -2;  // -2: not looked up yet

  int32_t converterId() {
    // UTF-8 documents, by far the most common, skip the registry lookup.
    if (converter == -2) converter = charset == 106 ? kUtf8Id : converterOf(charset);
    return converter;
  }
};

// UTF-8 size of one measured string of len bytes (terminator included), or -1
// when it cannot be converted.
int64_t pieceSize(RunContext& ctx, const uint8_t* text, int32_t len) {
  int32_t id = ctx.converterId();
  if (id < 0) return -1;
  if (id == kUtf8Id) return len - 1;
  if (len - 1 < 1) return -1;  // an empty string yields nothing to convert
  int32_t n = SVC_common_mbsToUtf8(id, text, len - 1, nullptr, 0, nullptr);
  return n < 1 ? -1 : n;
}

// Writes one string into d (room bytes available); the bytes written or -1.
int64_t writePiece(RunContext& ctx, const uint8_t* text, int32_t len, uint8_t* d, int64_t room) {
  int32_t id = ctx.converterId();
  if (id == kUtf8Id) {
    if (len - 1 > room) return -1;
    std::memcpy(d, text, static_cast<size_t>(len - 1));
    return len - 1;
  }
  int32_t n = SVC_common_mbsToUtf8(id, text, len - 1, d, static_cast<int32_t>(room), nullptr);
  return (n < 1 || n > room) ? -1 : n;
}

// One token of a run, located and measured, the cursor moved past it.
struct Piece {
  uint8_t token;
  const uint8_t* text;  // STR_I, STR_T
  int32_t length;       // bytes of the string with its terminator
  uint32_t code;        // ENTITY
};

// Reads the token at the cursor (which must be a text token with at least one
// byte remaining). False when it cannot be read.
bool nextPiece(const uint8_t** p, int32_t* n, const RunContext& ctx, Piece& piece) {
  piece.token = **p;
  ++*p;
  --*n;
  if (piece.token == kStrI) {
    int32_t len = measure(*p, *n, ctx.charset);
    if (len < 1) return false;
    piece.text = *p;
    piece.length = len;
    *p += len;
    *n -= len;
    return true;
  }
  uint32_t value = 0;
  if (readUintVar(p, n, &value) != 1) return false;
  if (piece.token == kEntity) {
    piece.code = value;
    return true;
  }
  if (value >= static_cast<uint32_t>(ctx.stringTableLength)) return false;
  int32_t len = measure(ctx.stringTable + value, ctx.stringTableLength - static_cast<int32_t>(value), ctx.charset);
  if (len < 1) return false;
  piece.text = ctx.stringTable + value;
  piece.length = len;
  return true;
}

// First pass: walks the run at the cursor, checking every piece. Gives the
// measure (source lengths with terminators, entity UTF-8 lengths) and, when
// `outSize` is given, the UTF-8 size of the result.
bool sizeRun(const uint8_t** p, int32_t* n, RunContext& ctx, int64_t& measured, int64_t* outSize) {
  measured = 0;
  int64_t size = 0;
  Piece piece{};
  while (*n >= 1 && isTextToken(**p)) {
    if (!nextPiece(p, n, ctx, piece)) return false;
    if (piece.token == kEntity) {
      measured += entityLength(piece.code);
      size += entityLength(piece.code);
      continue;
    }
    measured += piece.length;
    if (outSize) {
      int64_t s = pieceSize(ctx, piece.text, piece.length);
      if (s < 0) return false;
      size += s;
    }
  }
  if (outSize) *outSize = size;
  return true;
}

// Second pass over the tokens sized by sizeRun: writes at most room bytes.
bool writeRun(const uint8_t** p, int32_t* n, RunContext& ctx, uint8_t* d, int64_t room, int64_t& written) {
  uint8_t* start = d;
  Piece piece{};
  while (*n >= 1 && isTextToken(**p)) {
    if (!nextPiece(p, n, ctx, piece)) return false;
    if (piece.token == kEntity) {
      if (entityLength(piece.code) > room - (d - start)) return false;
      d = writeEntity(piece.code, d);
      continue;
    }
    int64_t w = writePiece(ctx, piece.text, piece.length, d, room - (d - start));
    if (w < 0) return false;
    d += w;
  }
  written = d - start;
  return true;
}

// A sized run, ready to be written. The pieces of a UTF-8 run (the common
// case) are kept, up to a few, so that writing it is a copy per piece.
struct SizedRun {
  static constexpr int kKept = 8;
  const uint8_t* start;
  int32_t remaining;
  int64_t size;
  int count;  // pieces kept; -1 when the run must be walked again
  Piece pieces[kKept];
};

// sizeRunAt for a UTF-8 document, where a string's size is its length without
// the terminator: the same checks and the same cursor movement in one loop.
bool sizeUtf8Run(const uint8_t** p, int32_t* n, const RunContext& ctx, SizedRun& run) {
  const uint8_t* q = *p;
  int32_t m = *n;
  int64_t size = 0;
  int count = 0;  // pieces met, counted up to one past what is kept
  bool ok = true;
  Piece piece{};
  while (m >= 1) {
    uint8_t t = *q;
    if (t == kStrI) {
      ++q, --m;
      int32_t len = utf8Length(q, m);
      if (len < 1) {
        ok = false;
        break;
      }
      piece.token = t;
      piece.text = q;
      piece.length = len;
      q += len;
      m -= len;
      size += len - 1;
    } else if (t == kStrT || t == kEntity) {
      ++q, --m;
      uint32_t value = 0;
      if (readUintVar(&q, &m, &value) != 1) {
        ok = false;
        break;
      }
      piece.token = t;
      if (t == kEntity) {
        piece.code = value;
        size += entityLength(value);
      } else {
        int32_t len = value < static_cast<uint32_t>(ctx.stringTableLength)
                          ? utf8Length(ctx.stringTable + value, ctx.stringTableLength - static_cast<int32_t>(value))
                          : 0;
        if (len < 1) {
          ok = false;
          break;
        }
        piece.text = ctx.stringTable + value;
        piece.length = len;
        size += len - 1;
      }
    } else {
      break;
    }
    // As below: the text must fit a 32-bit count.
    if (size > INT32_MAX) {
      ok = false;
      break;
    }
    if (count < SizedRun::kKept) run.pieces[count] = piece;
    if (count <= SizedRun::kKept) ++count;
  }
  *p = q;
  *n = m;
  run.size = size;
  run.count = count > SizedRun::kKept ? -1 : count;
  return ok && count >= 1;
}

[[gnu::noinline]] bool sizeRunSlow(const uint8_t** p, int32_t* n, RunContext& ctx, SizedRun& run) {
  if (ctx.charset == 106) return sizeUtf8Run(p, n, ctx, run);
  run.count = ctx.converterId() == kUtf8Id ? 0 : -1;
  int64_t measured = 0, size = 0;
  Piece piece{};
  while (*n >= 1 && isTextToken(**p)) {
    if (!nextPiece(p, n, ctx, piece)) return false;
    if (piece.token == kEntity) {
      measured += entityLength(piece.code);
      size += entityLength(piece.code);
    } else {
      measured += piece.length;
      int64_t s = pieceSize(ctx, piece.text, piece.length);
      if (s < 0) return false;
      size += s;
    }
    // The text is handed out as one C string: a run whose text would not fit
    // a 32-bit count (STR_T references may repeat one long table string
    // without end) fails rather than wrap a 32-bit size_t.
    if (size > INT32_MAX) return false;
    if (run.count >= 0) {
      if (run.count < SizedRun::kKept) run.pieces[run.count++] = piece;
      else run.count = -1;
    }
  }
  run.size = size;
  return measured >= 1;
}

// Sizes the run at the cursor. The run nearly every document holds, one
// inline UTF-8 string, is taken here; anything else by sizeRunSlow.
inline bool sizeRunAt(const uint8_t** p, int32_t* n, RunContext& ctx, SizedRun& run) {
  run.start = *p;
  run.remaining = *n;
  const uint8_t* q = *p;
  int32_t m = *n;
  if (ctx.charset == 106 && m >= 2 && *q == kStrI) {
    int32_t len = utf8Length(q + 1, m - 1);
    if (len >= 1 && (m - 1 - len < 1 || !isTextToken(q[1 + len]))) {
      run.count = 1;
      run.size = len - 1;
      run.pieces[0].token = kStrI;
      run.pieces[0].text = q + 1;
      run.pieces[0].length = len;
      *p = q + 1 + len;
      *n = m - 1 - len;
      return true;
    }
  }
  return sizeRunSlow(p, n, ctx, run);
}

inline bool writeSizedRun(const SizedRun& run, RunContext& ctx, uint8_t*& d) {
  if (run.count == 1 && run.pieces[0].token != kEntity) {
    std::memcpy(d, run.pieces[0].text, static_cast<size_t>(run.pieces[0].length - 1));
    d += run.pieces[0].length - 1;
    return true;
  }
  if (run.count >= 0) {
    for (int i = 0; i < run.count; ++i) {
      const Piece& piece = run.pieces[i];
      if (piece.token == kEntity) {
        d = writeEntity(piece.code, d);
      } else {
        std::memcpy(d, piece.text, static_cast<size_t>(piece.length - 1));
        d += piece.length - 1;
      }
    }
    return true;
  }
  const uint8_t* p = run.start;
  int32_t n = run.remaining;
  int64_t written = 0;
  if (!writeRun(&p, &n, ctx, d, run.size, written) || written != run.size) return false;
  d += written;
  return true;
}

}  // namespace

bool skipTextRun(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable,
                 int32_t stringTableLength, uint32_t charset) {
  // Measured only: text that is never kept need not convert.
  RunContext ctx{stringTable, stringTableLength, charset};
  int64_t measured = 0;
  return sizeRun(position, remaining, ctx, measured, nullptr) && measured >= 1;
}

char* copyText(const char* text) {
  size_t len = std::strlen(text) + 1;
  char* copy = static_cast<char*>(wapstack::memAlloc(len));
  if (copy) std::memcpy(copy, text, len);
  return copy;
}

}  // namespace wapstack::push

using namespace wapstack::push;

extern "C" {

const char* const SLHref[WAPSTACK_SLHREF_COUNT] = {
    "", "http://", "http://www.", "https://", "https://www.", ".com/", ".edu/", ".net/", ".org/"};

WAPSTACK_API int32_t SVC_pushcommon_decodeUintVar(const uint8_t** position, int32_t* remaining, uint32_t* out) {
  if (!out || !position || !*position || !remaining || *remaining < 1) return PUSH_ERR_ARGUMENT;
  uint32_t value = 0;
  int count = 0;
  while (*remaining >= 1) {
    uint8_t byte = **position;
    --*remaining;
    ++*position;
    value = (value << 7) | (byte & 0x7Fu);
    if (!(byte & 0x80)) {
      *out = value;
      return PUSH_OK;
    }
    if (++count == 5) return PUSH_ERR_UINTVAR;
  }
  return PUSH_ERR_UINTVAR;
}

WAPSTACK_API int32_t SVC_pushcommon_getLenOfCharset(const uint8_t* text, int32_t available, uint32_t charset) {
  return measure(text, available, charset);
}

WAPSTACK_API int32_t SVC_pushcommon_getLenOfContent(const uint8_t* position, int32_t remaining,
                                                    const uint8_t* stringTable, int32_t stringTableLength,
                                                    uint32_t charset) {
  if (!position || !stringTable || stringTableLength < 0 || remaining < 1) return PUSH_ERR_ARGUMENT;
  RunContext ctx{stringTable, stringTableLength, charset};
  int64_t measured = 0;
  if (!sizeRun(&position, &remaining, ctx, measured, nullptr)) return PUSH_ERR_TEXT;
  return measured > INT32_MAX ? PUSH_ERR_TEXT : static_cast<int32_t>(measured);
}

WAPSTACK_API char* SVC_pushcommon_getUtf8StrPdu(const uint8_t** position, int32_t* remaining, uint32_t charset) {
  if (!remaining || !position || !*position || *remaining < 1) return nullptr;
  int32_t len = measure(*position, *remaining, charset);
  if (len < 1) return nullptr;
  RunContext ctx{nullptr, 0, charset};
  int64_t size = pieceSize(ctx, *position, len);
  if (size < 0) return nullptr;
  auto* text = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(size) + 1));
  if (!text) return nullptr;
  int64_t written = writePiece(ctx, *position, len, text, size);
  if (written != size) {
    wapstack::memFree(text);
    return nullptr;
  }
  text[size] = 0;
  *position += len;
  *remaining -= len;
  return reinterpret_cast<char*>(text);
}

WAPSTACK_API char* SVC_pushcommon_getStrFromPdu(const uint8_t** position, int32_t* remaining,
                                                const uint8_t* stringTable, int32_t stringTableLength,
                                                uint32_t charset) {
  if (!stringTable || !position || !*position || !remaining || *remaining < 1 || stringTableLength < 0)
    return nullptr;
  RunContext ctx{stringTable, stringTableLength, charset};
  SizedRun run;  // filled by sizeRunAt
  if (!sizeRunAt(position, remaining, ctx, run)) return nullptr;
  auto* text = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(run.size) + 1));
  if (!text) return nullptr;
  uint8_t* d = text;
  if (!writeSizedRun(run, ctx, d)) {
    wapstack::memFree(text);
    return nullptr;
  }
  *d = 0;
  return reinterpret_cast<char*>(text);
}

WAPSTACK_API char* SVC_pushcommon_getUri(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable,
                                         int32_t stringTableLength, int32_t prefixIndex, uint32_t charset) {
  if (!remaining || *remaining < 0 || !position || !*position || prefixIndex < 0 || prefixIndex > 4 ||
      !stringTable || stringTableLength < 0 || *remaining < 1)
    return nullptr;
  return uriAt(position, remaining, stringTable, stringTableLength, prefixIndex, charset);
}

}  // extern "C"

namespace wapstack::push {
namespace {

constexpr uint8_t kHrefLength[WAPSTACK_SLHREF_COUNT] = {0, 7, 11, 8, 12, 5, 5, 5, 5};

// Writes the prefix of index 0 to 4 with a copy of fixed size per prefix:
// a copy of variable length this short becomes `rep movsq` in line, whose
// start-up costs some processors more than the rest of the URI.
uint8_t* writePrefix(uint8_t* d, int32_t prefixIndex) {
  switch (prefixIndex) {
    case 1: std::memcpy(d, "http://", 7); break;
    case 2: std::memcpy(d, "http://www.", 11); break;
    case 3: std::memcpy(d, "https://", 8); break;
    case 4: std::memcpy(d, "https://www.", 12); break;
    default: break;
  }
  return d + kHrefLength[prefixIndex];
}

// Copies n bytes; the few bytes of a push string by overlapping word moves
// in line rather than by a call.
inline uint8_t* copyBytes(uint8_t* d, const uint8_t* s, int32_t n) {
  if (n >= 8 && n <= 16) {
    uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n > 0 && n < 4) {
    d[0] = s[0];
    d[n / 2] = s[n / 2];
    d[n - 1] = s[n - 1];
  } else if (n > 16) {
    std::memcpy(d, s, static_cast<size_t>(n));
  }
  return d + n;
}

}  // namespace

char* buildSimpleUri(const SimpleUri& u, int32_t prefixIndex) {
  int64_t total = int64_t{kHrefLength[prefixIndex]} + u.firstSize + (u.suffix ? 5 : 0) + u.secondSize;
  if (total > INT32_MAX) return nullptr;
  auto* text = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(total) + 1));
  if (!text) return nullptr;
  uint8_t* d = copyBytes(writePrefix(text, prefixIndex), u.first, u.firstSize);
  if (u.suffix) {
    std::memcpy(d, SLHref[u.suffix & 0x7F], 5);  // every suffix is five bytes
    d = copyBytes(d + 5, u.second, u.secondSize);
  }
  *d = 0;
  return reinterpret_cast<char*>(text);
}

char* generalUri(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable, int32_t stringTableLength,
                 int32_t prefixIndex, uint32_t charset) {
  RunContext ctx{stringTable, stringTableLength, charset};
  SizedRun first, second;  // filled by sizeRunAt
  if (!sizeRunAt(position, remaining, ctx, first)) return nullptr;
  const char* suffix = nullptr;
  bool hasSecond = false;
  if (*remaining >= 1 && **position >= 0x85 && **position <= 0x88) {
    suffix = SLHref[**position & 0x7F];
    ++*position;
    --*remaining;
    if (*remaining >= 1 && **position == kStrI) {
      if (!sizeRunAt(position, remaining, ctx, second)) return nullptr;
      hasSecond = true;
    }
  }
  size_t suffixLen = suffix ? 5 : 0;
  int64_t total = static_cast<int64_t>(kHrefLength[prefixIndex] + suffixLen) + first.size +
                  (hasSecond ? second.size : 0);
  if (total > INT32_MAX) return nullptr;
  auto* text = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(total) + 1));
  if (!text) return nullptr;
  uint8_t* d = writePrefix(text, prefixIndex);
  bool ok = writeSizedRun(first, ctx, d);
  if (ok && suffix) {
    std::memcpy(d, suffix, 5);  // every suffix is five bytes
    d += 5;
  }
  if (ok && hasSecond) ok = writeSizedRun(second, ctx, d);
  if (!ok) {
    wapstack::memFree(text);
    return nullptr;
  }
  *d = 0;
  return reinterpret_cast<char*>(text);
}

char* uriAt(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable, int32_t stringTableLength,
            int32_t prefixIndex, uint32_t charset) {
  Cursor c{*position, *remaining};
  char* uri = readUri(c, stringTable, stringTableLength, prefixIndex, charset);
  *position = c.p;
  *remaining = c.n;
  return uri;
}

}  // namespace wapstack::push
