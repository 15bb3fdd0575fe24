// The ISO-8859 charsets other than ISO-8859-1, and windows-1252.
#include "i18n/sbcs_tables.h"
#include "wapstack/i18n.h"

namespace {

using namespace wapstack::i18n;

int sbcsIndex(int32_t charsetId) {
  switch (charsetId) {
    case 28592: return kIso8859_2;
    case 28593: return kIso8859_3;
    case 28594: return kIso8859_4;
    case 28595: return kIso8859_5;
    case 28596: return kIso8859_6;
    case 28597: return kIso8859_7;
    case 28598: return kIso8859_8;
    case 28599: return kIso8859_9;
    case 865: return kIso8859_10;
    case 874: return kIso8859_11;
    case 1257: return kIso8859_13;
    case 38598: return kIso8859_14;
    case 28605: return kIso8859_15;
    case 28606: return kIso8859_16;
    default: return -1;
  }
}

// One table read per byte, four at a time: the loads are independent.
void decode(const uint16_t* table, const uint8_t* s, int32_t n, uint16_t* d) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const uint16_t a = table[s[i]], b = table[s[i + 1]], c = table[s[i + 2]], e = table[s[i + 3]];
    d[i] = a;
    d[i + 1] = b;
    d[i + 2] = c;
    d[i + 3] = e;
  }
  for (; i < n; ++i) d[i] = table[s[i]];
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t iso8859xToWcs(int32_t charsetId, const uint8_t* source, int32_t sourceLength,
                                   uint16_t* destination, int32_t capacity, int32_t* consumed) {
  const int32_t len = (source && sourceLength > 0) ? sourceLength : 0;
  if (!destination) return len;  // one wide character per byte, whatever the id
  const int cs = sbcsIndex(charsetId);
  if (cs < 0 || capacity < 0) return 0;
  const int32_t n = len < capacity ? len : capacity;
  decode(kSbcsDecode[cs], source, n, destination);
  if (consumed) *consumed = n;
  return n;
}

WAPSTACK_API int32_t wcsToIso8859x(int32_t charsetId, const uint16_t* source, int32_t sourceCount,
                                   uint8_t* destination, int32_t size) {
  const int32_t count = (source && sourceCount > 0) ? sourceCount : 0;
  if (!destination) return count;  // one byte per character
  const int cs = sbcsIndex(charsetId);
  if (cs < 0 || size < 0) return 0;
  const int32_t n = count < size ? count : size;
  const uint8_t* row = kSbcsEncodeRows[cs];
  for (int32_t i = 0; i < n; ++i) destination[i] = sbcsEncode(row, source[i]);
  return n;
}

WAPSTACK_API uint16_t SVC_common_winlatin1CharToWcs(uint8_t byte) { return winlatin1ToWcsTable[byte]; }

}  // extern "C"
