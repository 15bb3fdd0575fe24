// Walking a reply header block: the summary fields of a WapResponse and a
// list of headers kept as text (the Basic challenge among them). Unknown
// headers are stepped over; the walk ends quietly at the first value it
// cannot step over, keeping what it built.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "common/time_text.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"

// On the handset (32-bit pointers) the records have their documented sizes.
static_assert(sizeof(void*) != 4 || sizeof(WapResponse) == 17 * 4, "WapResponse is seventeen words");
static_assert(sizeof(void*) != 4 || sizeof(WspHeaderItem) == 4 * 4, "WspHeaderItem head is four words");
static_assert(sizeof(void*) != 4 || sizeof(WspHeaderField) == 4 * 4, "WspHeaderField head is four words");
static_assert(sizeof(void*) != 4 || sizeof(WspParameter) == 3 * 4, "WspParameter head is three words");

namespace {

using wapstack::wsp::isTextStart;
using wapstack::wsp::writeDecimal;

// Read position in the header block, with the results gathered so far. p and left must move
// together. The functions below take a Walk with at least one byte left and return false to end
// the walk.
struct Walk {
  const uint8_t* p;
  int32_t left;
  // May be null; the fields that would go into the record are then kept in the list as text.
  WapResponse* response;
  WspHeaderItem* first = nullptr;
  WspHeaderItem* last = nullptr;

  // Does no bounds check of its own: callers compare n with left first.
  void skip(int32_t n) {
    p += n;
    left -= n;
  }
  // Size with NUL of a text starting at p within bound bytes; -1 if the
  // first byte does not start a text or the NUL is not there.
  int32_t text(int32_t bound) const {
    if (bound < 1 || !isTextStart(*p)) return -1;
    return fnHeader_strlenN(p, bound);
  }
  int32_t text() const { return text(left); }

  // Appends at the tail, so the list keeps the order of the block. When no item can be allocated,
  // this one header is left out and the walk goes on.
  void keep(uint8_t code, const char* value, size_t size) {
    WspHeaderItem* item = fnWSP_ResultosInit(1, static_cast<uint32_t>(size));
    if (!item) return;
    item->name[0] = code;
    std::memcpy(item->value, value, size);
    if (last)
      last->next = item;
    else
      first = item;
    last = item;
  }
  void keepText(uint8_t code, const char* text) { keep(code, text, std::strlen(text) + 1); }
  // The largest value, 4294967295, has ten digits and needs 11 bytes with its NUL, so 12 are
  // enough.
  void keepNumber(uint8_t code, uint32_t n) {
    char buf[12];
    keep(code, buf, static_cast<size_t>(writeDecimal(buf, n)) + 1);
  }
  // Without a response record the header goes to the list; with one, into
  // the record field (replacing, and releasing, an earlier value).
  void store(uint8_t code, char* WapResponse::*field, const char* text) {
    if (!response) {
      keepText(code, text);
      return;
    }
    // The old value is released before the new one is copied, so text must not point into the
    // field being replaced.
    wapstack::memFree(response->*field);
    response->*field = wsp_strdup(text);
  }
};

// A value length: 1..30, or 0x1F and a uintvar. The length must fit.
bool valueLength(Walk& w, uint32_t& length) {
  uint8_t b = *w.p;
  if (b >= 1 && b <= 30) {
    length = b;
    w.skip(1);
  } else if (b == 0x1F) {
    const uint8_t* q = w.p + 1;
    int32_t limit = w.left - 1;
    int32_t n = wsp_expandUintVar(&q, &limit, &length);
    if (n < 0) return false;
    w.skip(1 + n);
  } else {
    return false;
  }
  // left no longer counts the length bytes here. For 05 with six bytes left, five remain after the
  // skip and the value just fits. A length of 0 can come out of the 0x1F form, so callers that
  // read a first byte test for it.
  return length <= static_cast<uint32_t>(w.left);
}

bool acceptCharset(Walk& w) {
  uint8_t b = *w.p;
  const char* name = nullptr;
  // A zero byte is a complete value that names no charset: it is consumed and nothing is stored.
  if (b == 0) {
    w.skip(1);
    return true;
  }
  if (b == 0x1F) return false;
  if (b >= 0x20 && b < 0x80) {
    int32_t n = w.text();
    if (n < 0) return false;
    name = reinterpret_cast<const char*>(w.p);
    w.store(0x81, &WapResponse::charset, name);
    w.skip(n);
    return true;
  }
  uint32_t mib = 0;
  if (b >= 0x80) {
    mib = b & 0x7Fu;
    w.skip(1);
  } else {
    if (b > w.left - 1) return false;
    if (w.p[1] >= 0x20 && w.p[1] < 0x80 && fnHeader_strlenN(w.p + 1, b) > 0) {
      // A value length around a token ("81 05 'big5' 00"): the token.
      w.store(0x81, &WapResponse::charset, reinterpret_cast<const char*>(w.p + 1));
      w.skip(1 + b);
      return true;
    }
    // The bytes are read high byte first: 02 03 E8 gives 0x03E8, which is 1000.
    for (int i = 1; i <= b; ++i) mib = (mib << 8) | w.p[i];
    w.skip(1 + b);
  }
  // A number without a known name stores nothing, yet the walk goes on, since the value has
  // already been stepped over.
  name = mib <= 0x7FFFFFFFu ? SVC_wsp_decodeCharSet(static_cast<int32_t>(mib)) : nullptr;
  if (name) w.store(0x81, &WapResponse::charset, name);
  return true;
}

bool cacheControl(Walk& w) {
  uint8_t b = *w.p;
  if (b >= 0x80) {
    if (w.response) {
      if (b == 0x80) w.response->noCache = 1;
      if (b == 0x89 || b == 0x8A) w.response->mustRevalidate = 1;
    }
    w.skip(1);
    return true;
  }
  if (isTextStart(b)) {
    int32_t n = w.text();
    if (n < 0) return false;
    w.skip(n);
    return true;
  }
  uint32_t length = 0;
  // This form has results only for the record, so without one the walk ends here.
  if (!valueLength(w, length) || !w.response || length == 0) return false;
  uint8_t d = *w.p;
  // The set bits of 0x898 are 3, 4, 7 and 11, which stand for 0x83, 0x84, 0x87 and 0x8B. The range
  // test comes first and keeps the shift at 11 or less.
  if (d >= 0x80 && d <= 0x8B && ((0x898u >> (d - 0x80)) & 1u)) {
    // max-stale, min-fresh, private, s-maxage: not kept
  } else if (d == 0x82) {
    // Reads through a copy of the position, limited to this value, so that the skip at the end can
    // still step over the full length from its first byte.
    const uint8_t* q = w.p + 1;
    int32_t limit = static_cast<int32_t>(length) - 1;
    uint32_t seconds = 0;
    if (wsp_getIntValue(&q, &limit, &seconds) < 0) return false;
    w.response->maxAge = seconds;
  } else if (d == 0x80) {
    w.response->noCache = 1;
  } else {
    return false;
  }
  w.skip(static_cast<int32_t>(length));
  return true;
}

// Finds the media type and sets used to the bytes up to its end, which may be less than the whole
// value. A media code without a known name ends the walk.
bool contentType(Walk& w) {
  uint8_t b = *w.p;
  const char* media = nullptr;
  int32_t used = 0;
  if (b >= 0x80) {
    media = SVC_wsp_decodeContentType(b & 0x7F);
    used = 1;
  } else if (b == 0) {
    media = "application/octet-stream";
    used = 1;
  } else if (b <= 30 || b == 0x1F) {
    int32_t lengthBytes = 1;
    uint32_t length = b;
    if (b == 0x1F) {
      const uint8_t* q = w.p + 1;
      int32_t limit = w.left - 1;
      int32_t n = wsp_expandUintVar(&q, &limit, &length);
      if (n < 0) return false;
      lengthBytes += n;
    }
    if (length > static_cast<uint32_t>(w.left - lengthBytes) || length < 1) return false;
    const uint8_t* m = w.p + lengthBytes;
    if (*m >= 0x80) {
      if (b == 0x1F && length != 1) return false;
      media = SVC_wsp_decodeContentType(*m & 0x7F);
      // For 03, a media byte, 81 EA, used is 2. The main loop then takes 81 as a header code, and
      // acceptCharset turns EA into 0x6A, or 106, the number of UTF-8.
      used = lengthBytes + 1;
    } else if (isTextStart(*m)) {
      int32_t n = fnHeader_strlenN(m, static_cast<int32_t>(length));
      if (n < 0) return false;
      media = reinterpret_cast<const char*>(m);
      used = lengthBytes + n;
    } else {
      return false;
    }
    // Only the media is consumed: the parameters after it are read as
    // header fields, which lands the Charset parameter in `charset`.
  } else {
    int32_t n = w.text();
    if (n < 0) return false;
    media = reinterpret_cast<const char*>(w.p);
    used = n;
  }
  if (!media) return false;
  w.store(0x91, &WapResponse::contentType, media);
  w.skip(used);
  return true;
}

// Serves both 0xA0 and 0xAD, but keeps the realm under 0xAD in either case, so one lookup finds
// it. Other schemes are stepped over by their length.
bool authenticate(Walk& w, int32_t* basicChallenge) {
  uint32_t length = 0;
  if (!valueLength(w, length)) return false;
  if (length > 0 && *w.p == 0x80) {
    int32_t realmRoom = static_cast<int32_t>(length) - 1;
    if (realmRoom < 1) return false;
    int32_t n = fnHeader_strlenN(w.p + 1, realmRoom);
    if (n < 0) return false;
    // Set only once a realm with its NUL was found inside the value. The item itself can still be
    // missing if its allocation fails, so callers have to check for it.
    if (basicChallenge) *basicChallenge = 1;
    w.keep(0xAD, reinterpret_cast<const char*>(w.p + 1), static_cast<size_t>(n));
  }
  w.skip(static_cast<int32_t>(length));
  return true;
}

bool applicationId(Walk& w) {
  uint8_t b = *w.p;
  uint32_t id = 0;
  if (b >= 0x80) {
    id = b & 0x7Fu;
    w.skip(1);
  } else if (b >= 0x20 || b == 0) {
    if (b == 0) return false;  // n of 0
    int32_t n = w.text();
    if (n < 0) return false;
    w.keepText(0xAF, reinterpret_cast<const char*>(w.p));
    w.skip(n);
    return true;
  } else if (b <= 2) {
    if (b > w.left - 1) return false;
    // At most two bytes are taken: 02 01 05 gives 0x0105, which is 261.
    for (int i = 1; i <= b; ++i) id = (id << 8) | w.p[i];
    w.skip(1 + b);
  } else {
    return false;
  }
  const char* text = SVC_wsp_decodeAppId(static_cast<int32_t>(id));
  // Unlike an unknown charset or language, an id without a text ends the walk.
  if (!text) return false;
  w.keepText(0xAF, text);
  return true;
}

bool profileWarning(Walk& w) {
  uint8_t b = *w.p;
  uint32_t length = 1;
  if (b < 0x80) {
    // Value-length form: the warn code, then the warn target and an
    // optional date, stepped over with the value.
    if (!valueLength(w, length) || length < 1) return false;
    b = *w.p;
    if (b < 0x80) return false;
  }
  // The warn code replaces the status taken from the reply, so 0x92 leaves 0x12. A status that is
  // already 0x10 stays.
  if (w.response && w.response->status != 0x10) w.response->status = b & 0x7Fu;
  // In both forms p is on the warn code here: length is 1 for the single byte, or the value's
  // length once its length bytes are behind p.
  w.skip(static_cast<int32_t>(length));
  return true;
}

// Steps over a value by its encoded size.
bool stepOver(Walk& w) {
  int32_t n = GetParaValueLength(w.p, w.left);
  if (n < 0) return false;
  w.skip(n);
  return true;
}

bool wellKnown(Walk& w, uint8_t code, int32_t* basicChallenge) {
  // Moves from the header code to its value. A code that is the last byte of the block has no
  // value and ends the walk.
  w.skip(1);
  if (w.left < 1) return false;
  uint8_t b = *w.p;
  switch (code) {
    case 0x81:
      return acceptCharset(w);
    case 0x85: case 0x92: case 0x94: case 0x97: case 0x9B: case 0x9D: case 0xBF:
    case 0x8D: {
      uint32_t n = 0;
      // Works on p and left directly and moves them past the number, so no skip follows. With a
      // record, only 0x9D, 0x94 and 0x8D are stored; the other codes are just consumed.
      if (wsp_getIntValue(&w.p, &w.left, &n) < 0) return false;
      if (!w.response) {
        w.keepNumber(code, n);
      } else if (code == 0x9D) {
        char date[wapstack::kHttpDateSize];  // not the shared buffer of waptime_getGMTTimeStr
        wapstack::memFree(w.response->lastModified);
        w.response->lastModified = wsp_strdup(wapstack::formatHttpDate(static_cast<int32_t>(n), date));
      } else if (code == 0x94) {
        w.response->expires = n;
      } else if (code == 0x8D) {
        w.response->contentLength = n;
      }
      return true;
    }
    case 0x88: case 0xBD: case 0xC7:
      return cacheControl(w);
    case 0x89: {
      if (b == 0x80) {
        w.keepText(code, "Close");
        w.skip(1);
        return true;
      }
      int32_t n = w.text();
      if (n < 0) return false;
      w.keepText(code, reinterpret_cast<const char*>(w.p));
      w.skip(n);
      return true;
    }
    case 0x8B: {
      static const char* const kCodings[3] = {"Gzip", "Compress", "Deflate"};
      if (b >= 0x80) {
        // Keeps the index within the three names: 0x80 to 0x82 give 0 to 2, so 0x81 is "Compress".
        if (b > 0x82) return false;
        w.store(code, &WapResponse::contentEncoding, kCodings[b - 0x80]);
        w.skip(1);
        return true;
      }
      int32_t n = w.text();
      if (n < 0) return false;
      w.store(code, &WapResponse::contentEncoding, reinterpret_cast<const char*>(w.p));
      w.skip(n);
      return true;
    }
    case 0x8C: {
      if (b >= 0x1F && b < 0x80) {
        int32_t n = fnHeader_strlenN(w.p, w.left);
        if (n < 0) return false;
        w.store(code, &WapResponse::contentLanguage, reinterpret_cast<const char*>(w.p));
        w.skip(n);
        return true;
      }
      uint32_t lang = 0;
      if (b >= 0x80) {
        lang = b & 0x7Fu;
        w.skip(1);
      } else {
        w.skip(1);  // the length byte; the integer follows
        if (wsp_getIntValue(&w.p, &w.left, &lang) < 0) return false;
      }
      // An unknown language is dropped without ending the walk, because its bytes are already
      // consumed.
      const char* text = lang <= 0x8C ? SVC_wsp_decodeLanguage(static_cast<int32_t>(lang)) : nullptr;
      if (text) w.store(code, &WapResponse::contentLanguage, text);
      return true;
    }
    case 0x8E: case 0x9C: {
      int32_t n = w.text();
      if (n < 0) return false;
      w.store(code, &WapResponse::location, reinterpret_cast<const char*>(w.p));
      w.skip(n);
      return true;
    }
    // These have no field in the record, so they go to the list whether or not there is a
    // response.
    case 0xA4: case 0xB0: case 0xB1: case 0xB5:
    case 0x95: case 0x96: case 0xA6: case 0xAB: {
      int32_t n = w.text();
      if (n < 0) return false;
      w.keepText(code, reinterpret_cast<const char*>(w.p));
      w.skip(n);
      return true;
    }
    case 0x91:
      return contentType(w);
    case 0x93: {
      // The skip may use up the last byte; text() tests the bytes left before it looks at p, so
      // that case ends the walk.
      if (b == 0x1F) w.skip(1);
      int32_t n = w.text();
      if (n < 0) return false;
      w.store(code, &WapResponse::etag, reinterpret_cast<const char*>(w.p));
      w.skip(n);
      return true;
    }
    case 0xA0: case 0xAD:
      return authenticate(w, basicChallenge);
    case 0xAF:
      return applicationId(w);
    case 0xB7: case 0xC4:
      return profileWarning(w);
    default:
      return stepOver(w);
  }
}

}  // namespace

extern "C" {

// The caller owns the returned list and releases it with fnWSP_DestroyHeader. Null also comes back
// when no header was kept, as when all of them went into the response. basicChallenge may be null;
// it is set to 1 on a Basic challenge and otherwise left as it was.
WAPSTACK_API WspHeaderItem* fnWSP_DecodeHttpHeader(const uint8_t* buf, int32_t len, WapResponse* response,
                                                   int32_t* basicChallenge) {
  if (!buf || len < 1) return nullptr;
  Walk w{buf, len, response};
  while (w.left >= 1) {
    uint8_t b = *w.p;
    bool more;
    if (b >= 0x01 && b <= 0x1F) {
      more = false;
    } else if (b < 0x80) {
      // The second call runs only if the name could be stepped over; otherwise p would not be at a
      // value.
      more = stepOver(w) && stepOver(w);  // a header named by text, and its value
    } else {
      more = wellKnown(w, b, basicChallenge);
    }
    if (!more) break;
  }
  return w.first;
}

// Returns a copy of the first match, which the caller releases separately from the list. The name
// is compared with its case, so it must be spelled as SVC_wsp_decodeHeader gives it.
WAPSTACK_API WspHeaderItem* fnWSP_QueryHeader(const WspHeaderItem* list, const char* name, int32_t flag) {
  (void)flag;
  if (!name) return nullptr;
  for (const WspHeaderItem* item = list; item; item = item->next) {
    // An item without a name byte of its own, or an empty one, ends the search instead of being
    // passed over.
    if (item->value == item->name || item->size < 1) return nullptr;
    const char* header = SVC_wsp_decodeHeader(item->name[0] & 0x7F);
    if (!header || std::strcmp(header, name) != 0) continue;
    // size counts the name byte as well: a kept realm "wap" has four value bytes with its NUL and
    // a size of 5, so 4 is asked for here and 5 bytes are copied from name on.
    WspHeaderItem* copy = fnWSP_ResultosInit(1, item->size - 1);
    if (!copy) return nullptr;
    std::memcpy(copy->name, item->name, item->size);
    return copy;
  }
  return nullptr;
}

}  // extern "C"
