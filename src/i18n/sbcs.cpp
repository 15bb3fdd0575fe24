// The ISO-8859 charsets other than ISO-8859-1, and windows-1252.
#include "i18n/sbcs_tables.h"
#include "i18n/unicode.h"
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

// Upper halves (bytes 0xA1..0xFF) given by a rule rather than a table.

uint16_t upper8859_5(uint8_t b) {
  if (b == 0xAD) return 0x00AD;
  if (b == 0xF0) return 0x2116;
  if (b == 0xFD) return 0x00A7;
  return static_cast<uint16_t>(b + 0x360);
}

// The older form of ISO-8859-8: 0xAF is the overline, 0xDF the double low
// line, and there are no direction marks at 0xFD and 0xFE.
uint16_t upper8859_8(uint8_t b) {
  if (b >= 0xA2 && b <= 0xBE) {
    if (b == 0xAA) return 0x00D7;
    if (b == 0xAF) return 0x203E;
    if (b == 0xBA) return 0x00F7;
    return b;
  }
  if (b == 0xDF) return 0x2017;
  if (b >= 0xE0 && b <= 0xFA) return static_cast<uint16_t>(b + 0x4F0);
  return kReplacement;
}

uint16_t upper8859_9(uint8_t b) {
  switch (b) {
    case 0xD0: return 0x011E;
    case 0xDD: return 0x0130;
    case 0xDE: return 0x015E;
    case 0xF0: return 0x011F;
    case 0xFD: return 0x0131;
    case 0xFE: return 0x015F;
    default: return b;
  }
}

uint16_t upper8859_11(uint8_t b) {
  if (b <= 0xDA || (b >= 0xDF && b <= 0xFB)) return static_cast<uint16_t>(b + 0xD60);
  return kReplacement;
}

uint16_t upper8859_15(uint8_t b) {
  switch (b) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return b;
  }
}

// Common to every charset here: below 0x80 and 0xA0 are themselves, the C1
// range 0x80..0x9F is not text.
template <class Upper>
void decode(const uint8_t* s, int32_t n, uint16_t* d, Upper upper) {
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t b = s[i];
    if (b < 0x80)
      d[i] = b;
    else if (b <= 0xA0)
      d[i] = b == 0xA0 ? 0xA0 : kReplacement;
    else
      d[i] = upper(b);
  }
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
  switch (cs) {
    case kIso8859_5: decode(source, n, destination, upper8859_5); break;
    case kIso8859_8: decode(source, n, destination, upper8859_8); break;
    case kIso8859_9: decode(source, n, destination, upper8859_9); break;
    case kIso8859_11: decode(source, n, destination, upper8859_11); break;
    case kIso8859_15: decode(source, n, destination, upper8859_15); break;
    default: {
      const uint16_t* table = kSbcsUpper[cs];
      decode(source, n, destination, [table](uint8_t b) { return table[b - 0xA1]; });
    }
  }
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
