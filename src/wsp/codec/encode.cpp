// Request header encoding: textual name/value pairs to WSP header items.
// Accept, Accept-Charset, Accept-Language, If-Modified-Since, User-Agent,
// Profile and Profile-Diff go out in binary form; every other header in the
// textual form. Also the HTTP date parser, the 7-bit URI check and the WSP
// to HTTP status mapping.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/waptime.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"

namespace {

using wapstack::wsp::codecMalloc;

// Builds the chain of items in order of arrival. Each item copies its bytes, so callers may pass
// temporaries. Once failed is set, encodeList and fnWSP_EncodeHttpHeader stop adding; the items
// already linked stay in the chain.
struct ItemList {
  WspHeaderItem* first = nullptr;
  WspHeaderItem* last = nullptr;
  bool failed = false;

  // Appends an item: the code byte, then the value bytes. False (and the
  // list ends) when the allocation fails.
  bool add(const uint8_t* name, uint32_t nameSize, const uint8_t* value, uint32_t valueSize) {
    WspHeaderItem* item = fnWSP_ResultosInit(nameSize, valueSize);
    if (!item) {
      failed = true;
      return false;
    }
    std::memcpy(item->name, name, nameSize);
    if (valueSize) std::memcpy(item->value, value, valueSize);
    if (last)
      last->next = item;
    else
      first = item;
    last = item;
    return true;
  }
  bool add(uint8_t code, const uint8_t* value, uint32_t valueSize) { return add(&code, 1, value, valueSize); }
  bool addText(uint8_t code, const char* text) {
    // The NUL is part of the value, so even an empty text takes one byte after the code.
    return add(code, reinterpret_cast<const uint8_t*>(text), static_cast<uint32_t>(std::strlen(text)) + 1);
  }
  // code, then (if the text is long) a value length, then the text and NUL.
  bool addLengthText(uint8_t code, const char* text) {
    uint32_t size = static_cast<uint32_t>(std::strlen(text)) + 1;
    // Six spare bytes cover the longest prefix: the 0x1F marker and a 32-bit uintvar of up to five
    // bytes.
    auto* buf = static_cast<uint8_t*>(codecMalloc(size + 6));
    if (!buf) {
      failed = true;
      return false;
    }
    uint32_t n = 0;
    // A length precedes the text in both branches, and it counts the NUL. "big5" has size 5 and
    // goes out as 05 'b' 'i' 'g' '5' 00; a size of 31 no longer fits the one-byte form and becomes
    // 1F 1F and the text.
    if (size <= 30) {
      buf[n++] = static_cast<uint8_t>(size);
    } else {
      buf[n++] = 0x1F;
      n += static_cast<uint32_t>(fnPUB_CompactUintVar(buf + n, static_cast<int32_t>(size)));
    }
    std::memcpy(buf + n, text, size);
    bool ok = add(code, buf, n + size);
    wapstack::memFree(buf);
    return ok;
  }
};

const char* dropOneSpace(const char* value) { return value[0] == ' ' ? value + 1 : value; }

// Accept, Accept-Charset, Accept-Language: one item per comma-separated
// entry (entries are not trimmed; an empty entry gives code byte and NUL).
void encodeList(ItemList& items, int32_t code, const char* value) {
  // The splitting below overwrites commas with NULs, so it works on a private copy and leaves the
  // caller's string unchanged.
  char* copy = wsp_strdup(dropOneSpace(value));
  if (!copy) {
    items.failed = true;
    return;
  }
  char* entry = copy;
  for (;;) {
    char* comma = std::strchr(entry, ',');
    if (comma) *comma = 0;
    bool ok = true;
    if (code == 0x00) {
      int32_t type = SVC_wsp_encodeContentType(entry);
      if (type >= 0) {
        // A known type goes out as one byte with the top bit set, which tells it from a text:
        // number 3 becomes 0x83.
        uint8_t v = static_cast<uint8_t>(0x80 | type);
        ok = items.add(0x80, &v, 1);
      } else {
        ok = items.addText(0x80, entry);
      }
    } else if (code == 0x01) {
      int32_t mib = SVC_wsp_encodeCharSet(entry);
      // Number 106 (utf-8) is the highest sent in one byte, as 0xEA. Above it, or for a name
      // without a number, the entry itself goes out as text behind a length.
      if (mib >= 0 && mib <= 106) {
        uint8_t v = static_cast<uint8_t>(0x80 | mib);
        ok = items.add(0x81, &v, 1);
      } else {
        ok = items.addLengthText(0x81, entry);
      }
    } else {
      int32_t lang = SVC_wsp_encodeLanguage(entry);
      if (lang >= 0 && lang < 0x80) {
        uint8_t v = static_cast<uint8_t>(0x80 | lang);
        ok = items.add(0x83, &v, 1);
      } else if (lang >= 0x80) {
        // Numbers from 0x80 do not fit in seven bits, so they take the long form: a value length
        // of 2, an integer length of 1, then the number. 0x8C gives 02 01 8C.
        const uint8_t v[3] = {0x02, 0x01, static_cast<uint8_t>(lang)};
        ok = items.add(0x83, v, 3);
      } else {
        ok = items.addText(0x83, entry);
      }
    }
    // The last entry has no comma after it. A failed allocation ends the loop too, and both ways
    // lead to the release of the copy.
    if (!ok || !comma) break;
    entry = comma + 1;
  }
  wapstack::memFree(copy);
}

// Decimal number with optional leading white space; stops at the first
// non-digit. Saturates instead of wrapping.
uint32_t readNumber(const char*& s) {
  while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\v' || *s == '\f') ++s;
  uint32_t v = 0;
  while (*s >= '0' && *s <= '9') {
    uint32_t d = static_cast<uint32_t>(*s - '0');
    // The test comes before the multiplication, so nothing wraps. With v = 429496729, a digit 5
    // still gives 4294967295, while a digit 6 saturates. Further digits leave the saturated value
    // as it is.
    v = v > (0xFFFFFFFFu - d) / 10 ? 0xFFFFFFFFu : v * 10 + d;
    ++s;
  }
  return v;
}

// Passes over one character, but never over the terminating NUL.
void skipOne(const char*& s) {
  if (*s) ++s;
}

}  // namespace

extern "C" WAPSTACK_API int32_t fnWSP_ParseMonth(const char** cursor) {
  if (!cursor || !*cursor) return 0;
  // A reference to the caller's pointer, so each step below moves the caller's cursor as well.
  const char*& s = *cursor;
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  while (*s && !((*s >= 'A' && *s <= 'Z') || (*s >= 'a' && *s <= 'z'))) ++s;
  // Fewer than three characters cannot hold a month name. The cursor goes to the NUL, where later
  // number reads give 0.
  if (!*s || !s[1] || !s[2]) {
    s += std::strlen(s);
    return 0;
  }
  const char* name = s;
  s += 3;
  // Months count from 0, so "Nov" gives 10 in upper or lower case. A name that matches none gives
  // 0.
  for (int32_t m = 0; m < 12; ++m)
    if (strncasecmp(name, kMonths[m], 3) == 0) return m;
  return 0;
}

namespace {

uint32_t parseMonth(const char*& s) { return static_cast<uint32_t>(fnWSP_ParseMonth(&s)); }

}  // namespace

extern "C" {

// Allocates one block holding the item, then its name bytes, then its value bytes, so a single
// memFree releases it all. The caller fills both areas; they are not cleared here. Null means the
// sizes are too large or memory ran out.
WAPSTACK_API WspHeaderItem* fnWSP_ResultosInit(uint32_t nameSize, uint32_t valueSize) {
  size_t total = 0;
  if (!wapstack::wsp::recordSize(sizeof(WspHeaderItem), nameSize, valueSize, total)) return nullptr;
  auto* item = static_cast<WspHeaderItem*>(codecMalloc(total));
  if (!item) return nullptr;
  item->name = reinterpret_cast<uint8_t*>(item + 1);
  item->value = item->name + nameSize;
  // Cannot wrap, because recordSize has already checked a larger sum against 32 bits.
  item->size = nameSize + valueSize;
  item->next = nullptr;
  return item;
}

// Releases this item alone and does not follow next; fnWSP_DestroyHeader takes a whole chain.
WAPSTACK_API int32_t fnWSP_ResultosExit(WspHeaderItem* item) {
  wapstack::memFree(item);
  return 0;
}

WAPSTACK_API void fnWSP_DestroyHeader(WspHeaderItem* first) {
  while (first) {
    // next lies inside the block about to be released, so it is read first.
    WspHeaderItem* next = first->next;
    wapstack::memFree(first);
    first = next;
  }
}

// Returns seconds since 1970, or 0 when the text is null, too short or out of range. A comma marks
// the two forms with a weekday and comma, a leading digit marks a count or an ISO style date, and
// the rest is read as the asctime form.
WAPSTACK_API uint32_t fnWSP_ParseHttpDate(const char* text) {
  if (!text) return 0;
  uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  const char* s = text;
  const char* comma = std::strchr(text, ',');
  if (comma) {
    s = comma + 1;
    while (*s == ' ') ++s;
    if (std::strchr(s, '-')) {  // Sunday, 06-Nov-94 08:49:37 GMT
      if (std::strlen(s) < 17) return 0;
      day = readNumber(s);
      // In "06-Nov-94" the day read stops at the first dash, which the month parser passes while
      // it looks for a letter. The dash after the month needs the skipOne below, since readNumber
      // passes only white space.
      month = parseMonth(s);
      skipOne(s);
      year = readNumber(s);
      if (year < 1900) year += 2000;
    } else {  // Sun, 06 Nov 1994 08:49:37 GMT
      if (std::strlen(s) < 20) return 0;
      day = readNumber(s);
      month = parseMonth(s);
      year = readNumber(s);
    }
    hour = readNumber(s);
    skipOne(s);
    minute = readNumber(s);
    skipOne(s);
    second = readNumber(s);
  } else if (*s >= '0' && *s <= '9') {
    if (!std::strchr(s, 'T')) return readNumber(s);  // a count of seconds
    while (*s == ' ') ++s;
    if (std::strlen(s) < 21) return 0;  // 1994-11-06T08:49:37 and two more
    year = readNumber(s);
    skipOne(s);
    month = readNumber(s) - 1;  // 0 wraps and fails the check below
    skipOne(s);
    day = readNumber(s);
    skipOne(s);
    hour = readNumber(s);
    skipOne(s);
    minute = readNumber(s);
    skipOne(s);
    second = readNumber(s);
  } else {  // Sun Nov  6 08:49:37 1994, then at least a line end
    if (std::strlen(s) < 25) return 0;
    // The weekday must be passed first, because the month parser would take its letters for the
    // month name.
    const char* space = std::strchr(s, ' ');
    if (!space) return 0;
    s = space;
    while (*s == ' ') ++s;
    month = parseMonth(s);
    day = readNumber(s);
    hour = readNumber(s);
    skipOne(s);
    minute = readNumber(s);
    skipOne(s);
    second = readNumber(s);
    year = readNumber(s);
  }
  // Days are checked only against 31, whatever the month. The bounds also keep every field within
  // 16 bits for the casts below.
  if (second > 59 || minute > 59 || hour > 23 || day < 1 || day > 31 || month > 11) return 0;
  if (year < 1970 || year > 2050) return 0;
  // Years count from 1900 and months from 0: 6 November 1994 starts with 94, 10, 6.
  const uint16_t fields[6] = {static_cast<uint16_t>(year - 1900), static_cast<uint16_t>(month),
                              static_cast<uint16_t>(day),         static_cast<uint16_t>(hour),
                              static_cast<uint16_t>(minute),      static_cast<uint16_t>(second)};
  return static_cast<uint32_t>(waptime_mkGMTTime(fields));
}

// pairs alternates names and values, and count is the number of strings, so four headers need a
// count of 8. The items keep the order of the pairs, and the caller releases the chain with
// fnWSP_DestroyHeader. If an allocation fails, the items made up to then are returned.
WAPSTACK_API WspHeaderItem* fnWSP_EncodeHttpHeader(const char* const* pairs, int32_t count, int32_t omitProfile) {
  if (!pairs || count < 1) return nullptr;
  ItemList items;
  for (int32_t i = 0; i < count && !items.failed; i += 2) {
    const char* name = pairs[i];
    if (!name || i + 1 >= count) break;  // a name without value ends the set
    const char* value = pairs[i + 1];
    if (!value) continue;
    int32_t code = SVC_wsp_encodeHeader(name);
    switch (code) {
      case 0x00: case 0x01: case 0x03:
        encodeList(items, code, value);
        break;
      case 0x17: {
        uint32_t seconds = fnWSP_ParseHttpDate(value);
        // A date that cannot be read drops this header, and the other headers still go out.
        if (seconds == 0) break;
        uint8_t buf[5];
        uint8_t* p = buf;
        // Small values are written directly as a length and one byte: 100 gives 01 64. Larger ones
        // move p past what was written, so p - buf is the value size in both cases. Five bytes
        // hold a length and four octets, as in 04 2E BC 98 A1 for 784111777.
        if (seconds < 128) {
          buf[0] = 1;
          buf[1] = static_cast<uint8_t>(seconds);
          p = buf + 2;
        } else {
          SVC_wsp_encodeLongInteger(&p, seconds);
        }
        items.add(0x97, buf, static_cast<uint32_t>(p - buf));
        break;
      }
      case 0x29:
        items.addText(0xA9, dropOneSpace(value));
        break;
      case 0x35:
        // omitProfile holds back this header only; Profile-Diff is still sent.
        if (!omitProfile) items.addText(0xB5, dropOneSpace(value));
        break;
      case 0x36:
        items.addLengthText(0xB6, value);
        break;
      default: {
        // Textual form (X-Wap-Tod included): the name as written, the value.
        const char* v = dropOneSpace(value);
        // Both texts keep their NULs, which separate name from value in the output.
        items.add(reinterpret_cast<const uint8_t*>(name), static_cast<uint32_t>(std::strlen(name)) + 1,
                  reinterpret_cast<const uint8_t*>(v), static_cast<uint32_t>(std::strlen(v)) + 1);
        break;
      }
    }
  }
  return items.first;
}

WAPSTACK_API int16_t fnWSP_EncodeUrl(const char* url) {
  if (!url) return -1;
  // Bytes are read as unsigned because plain char may be signed, and then the comparison with 0x80
  // would never hold.
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p; ++p)
    if (*p >= 0x80) return -1;
  return 0;
}

WAPSTACK_API int32_t fnWSP_WapStatus2HTTP(int32_t status) {
  int32_t high = (status >> 4) & 0xF, low = status & 0xF;
  if (status < 0 || status > 0xFF) return 0;
  // In these ranges the high half is the hundreds and the low half the rest: 0x44 gives 404 and
  // 0x4F gives 415.
  if (status == 0x10 || status == 0x11 || (status >= 0x20 && status <= 0x26) ||
      (status >= 0x30 && status <= 0x37) || (status >= 0x40 && status <= 0x4F))
    return high * 100 + low;
  // The low half ends at 15, so 416 and 417 continue at 0x50 and the 500 group moves to 0x60.
  // Codes outside the listed ranges give 0.
  if (status == 0x50 || status == 0x51) return 416 + (status - 0x50);
  if (status >= 0x60 && status <= 0x65) return 500 + (status - 0x60);
  return 0;
}

}  // extern "C"
