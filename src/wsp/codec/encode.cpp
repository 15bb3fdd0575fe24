// Request header encoding: textual name/value pairs to WSP header items,
// written with the grammar's writers. Accept, Accept-Charset,
// Accept-Language, If-Modified-Since, User-Agent, Profile and Profile-Diff
// go out in binary form; every other header in the textual form. Also the HTTP date parser, the 7-bit URI check and the WSP
// to HTTP status mapping.
#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wapstack/waptime.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/grammar.h"

namespace {

using wapstack::wsp::Writer;

struct ItemList {
  WspHeaderItem* first = nullptr;
  WspHeaderItem* last = nullptr;
  bool failed = false;

  // Appends an item: the name bytes, then what value writes. False (and
  // the list ends) when the allocation fails.
  template <class Value>
  bool add(const void* name, uint32_t nameSize, Value&& value) {
    Writer probe;
    value(probe);
    WspHeaderItem* item = fnWSP_ResultosInit(nameSize, static_cast<uint32_t>(probe.n));
    if (!item) {
      failed = true;
      return false;
    }
    std::memcpy(item->name, name, nameSize);
    Writer w{item->value, probe.n, 0};
    value(w);
    if (last)
      last->next = item;
    else
      first = item;
    last = item;
    return true;
  }
  template <class Value>
  bool add(uint8_t code, Value&& value) {
    return add(&code, 1, value);
  }
};

const char* dropOneSpace(const char* value) { return value[0] == ' ' ? value + 1 : value; }

// A text as the caller wrote it, with its NUL (no quote: these are sent as given).
void rawText(Writer& w, const char* text, size_t n) {
  w.put(text, n);
  w.put(0);
}
void rawText(Writer& w, const char* text) { rawText(w, text, std::strlen(text)); }

// An entry of a list header: NUL-terminated (for the table lookups) in a
// copy of the header's value.
struct Entry {
  const char* p;
  size_t n;
};

void acceptEntry(ItemList& items, const Entry& e) {
  const int32_t type = SVC_wsp_encodeContentType(e.p);
  items.add(0x80, [&](Writer& w) {
    if (type >= 0)
      wapstack::wsp::writeShortInteger(w, static_cast<uint8_t>(type));
    else
      rawText(w, e.p, e.n);
  });
}

void charsetEntry(ItemList& items, const Entry& e) {
  const int32_t mib = SVC_wsp_encodeCharSet(e.p);
  items.add(0x81, [&](Writer& w) {
    if (mib >= 0 && mib <= 106) {
      wapstack::wsp::writeShortInteger(w, static_cast<uint8_t>(mib));
      return;
    }
    // MIBenum 1000 and 2026 travel as text too, in a value length.
    wapstack::wsp::writeValueLength(w, static_cast<uint32_t>(e.n) + 1);
    rawText(w, e.p, e.n);
  });
}

void languageEntry(ItemList& items, const Entry& e) {
  const int32_t lang = SVC_wsp_encodeLanguage(e.p);
  items.add(0x83, [&](Writer& w) {
    if (lang >= 0 && lang < 0x80) {
      wapstack::wsp::writeShortInteger(w, static_cast<uint8_t>(lang));
    } else if (lang >= 0x80) {
      w.put(0x02);  // a value length of 2 holding a one-byte long integer
      wapstack::wsp::writeLongInteger(w, static_cast<uint64_t>(lang));
    } else {
      rawText(w, e.p, e.n);
    }
  });
}

// Accept, Accept-Charset, Accept-Language: one item per comma-separated
// entry (entries are not trimmed; an empty entry gives code byte and NUL).
// The value is split in a copy: on the stack when it is short.
void encodeList(ItemList& items, const char* value, void (*entry)(ItemList&, const Entry&)) {
  const char* text = dropOneSpace(value);
  const size_t n = std::strlen(text);
  char local[256];
  char* copy = n < sizeof local ? local : static_cast<char*>(wapstack::wsp::codecMalloc(n + 1));
  if (!copy) {
    items.failed = true;
    return;
  }
  std::memcpy(copy, text, n + 1);
  for (char* start = copy;;) {
    char* comma = std::strchr(start, ',');
    if (comma) *comma = 0;
    entry(items, Entry{start, comma ? static_cast<size_t>(comma - start) : std::strlen(start)});
    if (items.failed || !comma) break;
    start = comma + 1;
  }
  if (copy != local) wapstack::memFree(copy);
}

struct Request {
  const char* name;
  const char* value;
  int32_t omitProfile;
};

using Encoder = void (*)(ItemList& items, const Request& r);

void accept(ItemList& items, const Request& r) { encodeList(items, r.value, acceptEntry); }
void acceptCharset(ItemList& items, const Request& r) { encodeList(items, r.value, charsetEntry); }
void acceptLanguage(ItemList& items, const Request& r) { encodeList(items, r.value, languageEntry); }

void ifModifiedSince(ItemList& items, const Request& r) {
  const uint32_t seconds = fnWSP_ParseHttpDate(r.value);
  if (seconds == 0) return;  // not a date: the header is dropped
  items.add(0x97, [&](Writer& w) { wapstack::wsp::writeLongInteger(w, seconds); });
}

void userAgent(ItemList& items, const Request& r) {
  items.add(0xA9, [&](Writer& w) { rawText(w, dropOneSpace(r.value)); });
}

void profile(ItemList& items, const Request& r) {
  if (!r.omitProfile) items.add(0xB5, [&](Writer& w) { rawText(w, dropOneSpace(r.value)); });
}

void profileDiff(ItemList& items, const Request& r) {
  items.add(0xB6, [&](Writer& w) {
    wapstack::wsp::writeValueLength(w, static_cast<uint32_t>(std::strlen(r.value)) + 1);
    rawText(w, r.value);
  });
}

// Every other header, X-Wap-Tod included: the name as written, the value.
void textual(ItemList& items, const Request& r) {
  items.add(r.name, static_cast<uint32_t>(std::strlen(r.name)) + 1,
            [&](Writer& w) { rawText(w, dropOneSpace(r.value)); });
}

// The headers this encoder sends in binary, by their code in WSP's page.
struct Binary {
  int32_t code;
  Encoder encode;
};
constexpr Binary kBinary[] = {
    {0x00, accept},           {0x01, acceptCharset}, {0x03, acceptLanguage}, {0x17, ifModifiedSince},
    {0x29, userAgent},        {0x35, profile},       {0x36, profileDiff},
};

Encoder encoderOf(int32_t code) {
  for (const Binary& b : kBinary)
    if (b.code == code) return b.encode;
  return textual;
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

WAPSTACK_API WspHeaderItem* fnWSP_ResultosInit(uint32_t nameSize, uint32_t valueSize) {
  size_t total = 0;
  if (!wapstack::wsp::recordSize(sizeof(WspHeaderItem), nameSize, valueSize, total)) return nullptr;
  auto* item = static_cast<WspHeaderItem*>(wapstack::wsp::codecMalloc(total));
  if (!item) return nullptr;
  item->name = reinterpret_cast<uint8_t*>(item + 1);
  item->value = item->name + nameSize;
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

WAPSTACK_API WspHeaderItem* fnWSP_EncodeHttpHeader(const char* const* pairs, int32_t count, int32_t omitProfile) {
  if (!pairs || count < 1) return nullptr;
  ItemList items;
  for (int32_t i = 0; i < count && !items.failed; i += 2) {
    const char* name = pairs[i];
    if (!name || i + 1 >= count) break;  // a name without value ends the set
    const char* value = pairs[i + 1];
    if (!value) continue;
    encoderOf(SVC_wsp_encodeHeader(name))(items, Request{name, value, omitProfile});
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
