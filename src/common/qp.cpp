// Quoted-printable: bytes outside the safe set become "=XX"; soft line breaks
// "=" CR LF keep the lines short.
#include <algorithm>
#include <cstdint>

#include "wapstack/textenc.h"

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Bytes written as they are: 33-60, 62-126, space, tab, CR and LF.
constexpr bool copied(uint8_t c) {
  return (c >= 33 && c <= 126 && c != '=') || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr int hexValue(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A line holds at most 75 characters before its soft break "=", so no line
// is longer than 76 (RFC 2045). q counts the characters written since the
// start of the output or the last soft break (hard line breaks from the
// input count as characters); a character that would take the line past 75
// goes to the next line.
constexpr int64_t kLineRoom = 75;
constexpr bool breakBefore(int64_t q, int64_t width) { return q + width > kLineRoom; }

// Runs the encoder over the input with `room` output bytes (out may be null
// to count). Returns the bytes written and stores the bytes consumed.
int64_t encode(uint8_t* out, int64_t room, const uint8_t* in, int64_t length, int64_t* consumed) {
  int64_t w = 0, q = 0, i = 0;
  int64_t breakW = -1, breakI = -1;  // just after the last soft break
  auto put = [&](uint8_t c) {
    if (out) out[w] = c;
    ++w;
  };
  for (; i < length; ++i) {
    const uint8_t c = in[i];
    const int64_t width = copied(c) ? 1 : 3;
    const bool before = breakBefore(q, width);
    if (w + (before ? 3 : 0) + width > room) break;
    if (before) {
      put('=');
      put('\r');
      put('\n');
      q = 0;
      breakW = w;
      breakI = i;
    }
    if (width == 1) {
      put(c);
    } else {
      put('=');
      put(static_cast<uint8_t>(kHex[c >> 4]));
      put(static_cast<uint8_t>(kHex[c & 15]));
    }
    q += width;
  }
  // A call that cannot take the rest ends after its last soft break, so the
  // next call starts a fresh line.
  if (i < length && breakW >= 0) {
    w = breakW;
    i = breakI;
  }
  *consumed = i;
  return w;
}

bool badArguments(int32_t outSize, const uint8_t* in, const int32_t* inLength) {
  return !in || !inLength || *inLength < 1 || outSize < 0;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_common_encodeQuotedPrintable(uint8_t* out, int32_t outSize, const uint8_t* in,
                                                      int32_t* inLength) {
  if (badArguments(outSize, in, inLength)) return -1;
  const int64_t length = *inLength;
  int64_t consumed = 0;
  if (!out || outSize == 0) {
    // The estimate (237 * L) / 76, raised to the true size where the input is
    // dense with encoded bytes, so the size asked for always suffices.
    const int64_t needed = encode(nullptr, INT64_MAX, in, length, &consumed);
    const int64_t estimate = std::max<int64_t>(237 * length / 76, needed);
    return estimate > INT32_MAX ? -1 : static_cast<int32_t>(estimate);
  }
  const int64_t written = encode(out, outSize, in, length, &consumed);
  *inLength = static_cast<int32_t>(consumed);
  return static_cast<int32_t>(written);
}

WAPSTACK_API int32_t SVC_common_decodeQuotedPrintable(uint8_t* out, int32_t outSize, const uint8_t* in,
                                                      int32_t* inLength) {
  if (badArguments(outSize, in, inLength)) return -1;
  const int64_t length = *inLength;
  if (!out || outSize == 0) return static_cast<int32_t>(length);

  int64_t w = 0, i = 0;
  while (i < length && w < outSize) {
    const uint8_t c = in[i];
    if (c != '=') {
      if (copied(c)) out[w++] = c;
      ++i;  // other bytes are dropped
      continue;
    }
    if (length - i < 3) {  // "=" too close to the end: the text ends here
      i = length;
      break;
    }
    // A soft line break, "=" CR LF, or "=" LF where the text has Unix line ends.
    if (in[i + 1] == '\n' || (in[i + 1] == '\r' && in[i + 2] == '\n')) {
      i += in[i + 1] == '\n' ? 2 : 3;
      continue;
    }
    const int hi = hexValue(in[i + 1]), lo = hexValue(in[i + 2]);
    if (hi < 0 || lo < 0) return -1;
    out[w++] = static_cast<uint8_t>(hi << 4 | lo);
    i += 3;
  }
  *inLength = static_cast<int32_t>(i);
  return static_cast<int32_t>(w);
}

}
