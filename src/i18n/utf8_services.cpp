// Conversion between UTF-8 and any supported charset by way of the wide form,
// and the sniffers that name an encoding from the first bytes of a text.
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/mem.h"
#include "i18n/registry.h"
#include "i18n/unicode.h"
#include "wapstack/i18n.h"

namespace {

using wapstack::i18n::kQuestionMark;

// A wide buffer of `count` characters, released when it goes out of scope.
// Not zeroed: the decoders fill exactly the characters that are then read.
struct WideBuffer {
  uint16_t* data;
  explicit WideBuffer(int32_t count)
      : data(static_cast<uint16_t*>(wapstack::memAlloc(static_cast<size_t>(count) * sizeof(uint16_t)))) {}
  ~WideBuffer() { wapstack::memFree(data); }
  WideBuffer(const WideBuffer&) = delete;
  WideBuffer& operator=(const WideBuffer&) = delete;
};

// The services convert piece by piece through a small wide buffer instead of
// counting the whole source and then decoding it into a buffer of its size.
// The result is the same: the decoders used here produce, piece after piece,
// exactly the characters of one whole decode (each step depends only on the
// bytes from the position reached and on the end of the source), and the
// encoding stops for good at the first character that does not fit.
constexpr int32_t kPiece = 512;

// Decodes the next piece from the rest of the source; 0 characters when
// nothing more decodes. Sets *used to the bytes taken.
int32_t decodePiece(int32_t charsetId, const uint8_t* s, int32_t len, uint16_t* d, int32_t* used) {
  if (charsetId == 28591) {
    // ISO-8859-1 text is read as windows-1252, its superset in practice.
    const int32_t n = len < kPiece ? len : kPiece;
    for (int32_t i = 0; i < n; ++i) d[i] = winlatin1ToWcsTable[s[i]];
    *used = n;
    return n;
  }
  *used = 0;
  return i18n_mbsToWcs(charsetId, s, len, d, kPiece, used);
}

// True for the charsets whose decoders are taken piece by piece here.
bool piecewise(int32_t charsetId) {
  return charsetId == 28591 || charsetId == 65001 || charsetId == 1200 || charsetId == 1201 ||
         wapstack::i18n::isIso8859x(charsetId);
}

int32_t utf8Length(uint16_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : 3; }

// Encodes count characters into the room left, as i18n_wcsToMbs does, and
// sets *taken to the number of characters that fit.
int32_t encodePiece(int32_t charsetId, const uint16_t* w, int32_t count, uint8_t* d, int32_t room, int32_t* taken) {
  namespace i18n = wapstack::i18n;
  int32_t (*encode)(uint16_t, uint8_t*, int32_t) = nullptr;
  switch (charsetId) {
    case 65001: return i18n::encodeUtf8(w, count, d, room, taken);
    case 1200: case 1201: {
      const int32_t written = i18n_wcsToMbs(charsetId, w, count, d, room);
      *taken = written / 2;
      return written;
    }
    case 936: encode = i18n_gbk_wcToGb; break;
    case 20936: encode = i18n_gb2312_wcToGb; break;
    case 950: encode = i18n_big5_wcToBig5; break;
    default: {  // one byte a character
      const int32_t written = i18n_wcsToMbs(charsetId, w, count, d, room);
      *taken = written;
      return written;
    }
  }
  int32_t i = 0, written = 0;
  for (; i < count && written < room; ++i) {
    const int32_t length = encode(w[i], d + written, room - written);
    if (length > room - written) break;
    written += length;
  }
  *taken = i;
  return written;
}

// Decodes the source in pieces and encodes each into the destination (or
// counts the bytes it needs with a null destination).
int32_t convertPiecewise(int32_t fromId, int32_t toId, bool noZero, const uint8_t* source, int32_t len,
                         uint8_t* destination, int32_t size, int32_t* consumed) {
  uint16_t piece[kPiece];
  int32_t pos = 0, produced = 0, written = 0;
  int64_t need = 0;
  bool stopped = false;
  while (pos < len) {
    int32_t used;
    const int32_t n = decodePiece(fromId, source + pos, len - pos, piece, &used);
    if (n <= 0) break;
    pos += used;
    produced += n;
    if (stopped) continue;  // only consumed is still to find
    // The text must hold no zero byte: in UTF-8 only the character U+0000
    // gives one, and a question mark takes its place.
    if (noZero)
      for (int32_t i = 0; i < n; ++i)
        if (piece[i] == 0) piece[i] = kQuestionMark;
    if (!destination) {
      if (toId == 65001)
        for (int32_t i = 0; i < n; ++i) need += utf8Length(piece[i]);
      else
        need += i18n_wcsToMbs(toId, piece, n, nullptr, 0);
      continue;
    }
    int32_t taken;
    written += encodePiece(toId, piece, n, destination + written, size - written, &taken);
    stopped = taken < n;
  }
  if (produced < 1) return 0;
  if (consumed) *consumed = pos;
  if (!destination)
    return need > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                       : static_cast<int32_t>(need);
  return written;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_common_mbsToUtf8(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed) {
  if (!wapstack::i18n::isSupportedCharset(charsetId)) return 0;
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  if (charsetId == 28591 || wapstack::i18n::isIso8859x(charsetId)) {
    // One character per byte: every byte is used.
    if (len < 1) return 0;
    if (consumed) *consumed = len;
    return wapstack::i18n::sbcsToUtf8(charsetId, source, len, destination, size);
  }
  if (piecewise(charsetId))
    return convertPiecewise(charsetId, 65001, true, source, len, destination, size, consumed);
  const int32_t count = i18n_mbsToWcs(charsetId, source, len, nullptr, 0, nullptr);
  if (count < 1) return 0;
  WideBuffer wide(count);
  if (!wide.data) return 0;
  const int32_t filled = i18n_mbsToWcs(charsetId, source, len, wide.data, count, consumed);
  const int32_t written = i18n_wcsToMbs(65001, wide.data, filled, destination, size);
  // Callers terminate the text themselves: it must hold no zero byte.
  if (destination)
    for (int32_t i = 0; i < written; ++i)
      if (destination[i] == 0) destination[i] = kQuestionMark;
  return written > 0 ? written : 0;
}

WAPSTACK_API int32_t SVC_common_utf8ToMbs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed) {
  if (!wapstack::i18n::isSupportedCharset(charsetId)) return 0;
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  const int32_t written = convertPiecewise(65001, charsetId, false, source, len, destination, size, consumed);
  return written > 0 ? written : 0;
}

WAPSTACK_API const char* SVC_common_i18nDetectCharEncodingByBOM(const uint8_t* data, int32_t length) {
  if (!data || length < 2) return nullptr;
  const uint8_t* d = data;
  if (length >= 4) {
    if (d[0] == 0x00 && d[1] == 0x00 && d[2] == 0xFE && d[3] == 0xFF) return "UCS4-1234";
    if (d[0] == 0xFF && d[1] == 0xFE && d[2] == 0x00 && d[3] == 0x00) return "UCS4-4321";
    if (d[0] == 0x00 && d[1] == 0x00 && d[2] == 0xFF && d[3] == 0xFE) return "UCS4_2143";
    if (d[0] == 0xFE && d[1] == 0xFF && d[2] == 0x00 && d[3] == 0x00) return "UCS4_3412";
  }
  if (length != 2 && d[0] == 0xEF && d[1] == 0xBB && d[2] == 0xBF) return "UTF-8";
  if (d[0] == 0xFE && d[1] == 0xFF) return "UTF-16BE";
  if (d[0] == 0xFF && d[1] == 0xFE) return "UTF-16LE";
  return nullptr;
}

// Looks for "<?" (an XML declaration) or "<h" (an HTML tag) in the first units.
WAPSTACK_API const char* SVC_common_i18nGuessCharEncoding(const uint8_t* data, int32_t length) {
  if (!data || length < 4) return nullptr;
  const uint8_t* d = data;
  if (length >= 8) {
    static const struct {
      uint8_t bytes[8];
      const char* name;
    } ucs4[] = {
        {{0x00, 0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x3F}, "UCS4-1234"},
        {{0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00}, "UCS4-4321"},
        {{0x00, 0x00, 0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00}, "UCS4_2143"},
        {{0x00, 0x3C, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00}, "UCS4_3412"},
    };
    for (const auto& form : ucs4) {
      int i = 0;
      while (i < 8 && d[i] == form.bytes[i]) ++i;
      if (i == 8) return form.name;
    }
  }
  if (d[0] == 0x00 && d[1] == 0x3C && d[2] == 0x00 && (d[3] == 0x68 || d[3] == 0x3F)) return "UTF-16BE";
  if (d[0] == 0x3C && d[1] == 0x00 && (d[2] == 0x68 || d[2] == 0x3F) && d[3] == 0x00) return "UTF-16LE";
  if (d[0] == 0x3C && d[1] == 0x3F && d[2] == 0x78 && d[3] == 0x6D) return "UTF-8";
  return nullptr;
}

}  // extern "C"
