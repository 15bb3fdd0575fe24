// Conversion between UTF-8 and any supported charset by way of the wide form,
// and the sniffers that name an encoding from the first bytes of a text.
#include <cstdlib>

#include "i18n/registry.h"
#include "i18n/unicode.h"
#include "wapstack/i18n.h"

namespace {

// A wide buffer of `count` characters, released when it goes out of scope.
// Not zeroed: the decoders fill exactly the characters that are then read.
struct WideBuffer {
  uint16_t* data;
  explicit WideBuffer(int32_t count)
      : data(static_cast<uint16_t*>(std::malloc(static_cast<size_t>(count) * sizeof(uint16_t)))) {}
  ~WideBuffer() { std::free(data); }
  WideBuffer(const WideBuffer&) = delete;
  WideBuffer& operator=(const WideBuffer&) = delete;
};

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_common_mbsToUtf8(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed) {
  if (!wapstack::i18n::isSupportedCharset(charsetId)) return 0;
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  const int32_t count = charsetId == 28591 ? len : i18n_mbsToWcs(charsetId, source, len, nullptr, 0, nullptr);
  if (count < 1) return 0;
  WideBuffer wide(count);
  if (!wide.data) return 0;
  int32_t filled = count;
  if (charsetId == 28591) {
    // ISO-8859-1 text is read as windows-1252, its superset in practice.
    for (int32_t i = 0; i < count; ++i) wide.data[i] = winlatin1ToWcsTable[source[i]];
    if (consumed) *consumed = count;
  } else {
    filled = i18n_mbsToWcs(charsetId, source, len, wide.data, count, consumed);
  }
  const int32_t written = i18n_wcsToMbs(65001, wide.data, filled, destination, size);
  // Callers terminate the text themselves: it must hold no zero byte.
  if (destination)
    for (int32_t i = 0; i < written; ++i)
      if (destination[i] == 0) destination[i] = wapstack::i18n::kQuestionMark;
  return written > 0 ? written : 0;
}

WAPSTACK_API int32_t SVC_common_utf8ToMbs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                          uint8_t* destination, int32_t size, int32_t* consumed) {
  if (!wapstack::i18n::isSupportedCharset(charsetId)) return 0;
  const int32_t count = i18n_mbsToWcs(65001, source, sourceLength, nullptr, 0, nullptr);
  if (count < 1) return 0;
  WideBuffer wide(count);
  if (!wide.data) return 0;
  const int32_t filled = i18n_mbsToWcs(65001, source, sourceLength, wide.data, count, consumed);
  const int32_t written = i18n_wcsToMbs(charsetId, wide.data, filled, destination, size);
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
