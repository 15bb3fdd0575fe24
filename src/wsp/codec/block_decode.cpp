// Walking a reply header block: the summary fields of a WapResponse and a
// list of headers kept as text (the Basic challenge among them). Values are
// read with the grammar of their field in WSP's code page; what is kept is
// this decoder's own, a rule per code below. Other headers are stepped over;
// the walk ends quietly at the first value it cannot step over, keeping what
// it built.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "common/time_text.h"
#include "wapstack/wsp.h"
#include "wsp/codec/codec_internal.h"
#include "wsp/codec/readers.h"

// On the handset (32-bit pointers) the records have their documented sizes.
static_assert(sizeof(void*) != 4 || sizeof(WapResponse) == 17 * 4, "WapResponse is seventeen words");
static_assert(sizeof(void*) != 4 || sizeof(WspHeaderItem) == 4 * 4, "WspHeaderItem head is four words");
static_assert(sizeof(void*) != 4 || sizeof(WspHeaderField) == 4 * 4, "WspHeaderField head is four words");
static_assert(sizeof(void*) != 4 || sizeof(WspParameter) == 3 * 4, "WspParameter head is three words");

namespace {

using wapstack::wsp::Cursor;
namespace readers = wapstack::wsp::readers;
using wapstack::wsp::isTextOctet;
using wapstack::wsp::Span;
using wapstack::wsp::Value;
using wapstack::wsp::writeDecimal;

struct Walk {
  Cursor c;
  // May be null; the fields that would go into the record are then kept in the list as text.
  WapResponse* response;
  WspHeaderItem* first = nullptr;
  WspHeaderItem* last = nullptr;

  // A text from the cursor to its NUL (a quote 0x7F kept), the NUL included;
  // -1 if the first byte does not start a text or the NUL is not there.
  int32_t text() const {
    if (!c.has(1) || !isTextOctet(c.peek())) return -1;
    return wapstack::wsp::textSize(c);
  }
  const char* here() const { return reinterpret_cast<const char*>(c.p); }

  void keep(uint8_t code, const void* value, size_t size) {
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
    wapstack::memFree(response->*field);
    response->*field = wsp_strdup(text);
  }
  // A text at the cursor kept or stored, the cursor moved past it.
  bool takeText(uint8_t code, char* WapResponse::*field = nullptr) {
    const int32_t n = text();
    if (n < 0) return false;
    if (field)
      store(code, field, here());
    else
      keepText(code, here());
    c.skip(static_cast<uint32_t>(n));
    return true;
  }
};

// ---- the rules, by value grammar ----

using Rule = bool (*)(Walk& w, uint8_t code, int32_t* basicChallenge);

bool acceptCharset(Walk& w, uint8_t, int32_t*) {
  const uint8_t b = w.c.peek();
  if (b == 0) {
    w.c.skip(1);
    return true;
  }
  if (b == 0x1F) return false;
  if (b >= 0x20 && b < 0x80) return w.takeText(0x81, &WapResponse::charset);
  Value v;
  if (!readers::readNumberOrText(w.c, v, 0)) return false;
  uint32_t mib = static_cast<uint32_t>(v.number);
  if (v.form == wapstack::wsp::kFormLength) {
    Cursor token{v.inner.p, v.inner.n};
    if (token.peek() >= 0x20 && token.peek() < 0x80 && wapstack::wsp::textSize(token) > 0) {
      // A value length around a token ("81 05 'big5' 00"): the token.
      w.store(0x81, &WapResponse::charset, reinterpret_cast<const char*>(v.inner.p));
      return true;
    }
    bool overflow = false;
    mib = static_cast<uint32_t>(wapstack::wsp::bigEndian(v.inner, overflow));
  }
  const char* name = mib <= 0x7FFFFFFFu ? SVC_wsp_decodeCharSet(static_cast<int32_t>(mib)) : nullptr;
  if (name) w.store(0x81, &WapResponse::charset, name);
  return true;
}

bool number(Walk& w, uint8_t code, int32_t*) {
  uint64_t number = 0;
  uint16_t notes = 0;
  if (!readers::integer(w.c, number, notes)) return false;  // an Integer-value
  const auto n = static_cast<uint32_t>(number);
  if (!w.response) {
    w.keepNumber(code, n);
  } else if (code == 0x9D) {
    char date[wapstack::kHttpDateSize];  // not the shared buffer of waptime_getGMTTimeStr
    wapstack::memFree(w.response->lastModified);
    w.response->lastModified = wsp_strdup(wapstack::formatHttpDate(n, date));
  } else if (code == 0x94) {
    w.response->expires = n;
  } else if (code == 0x8D) {
    w.response->contentLength = n;
  }
  return true;
}

bool cacheControl(Walk& w, uint8_t, int32_t*) {
  const uint8_t b = w.c.peek();
  if (b >= 0x80) {
    if (w.response) {
      if (b == 0x80) w.response->noCache = 1;
      if (b == 0x89 || b == 0x8A) w.response->mustRevalidate = 1;
    }
    w.c.skip(1);
    return true;
  }
  if (isTextOctet(b)) {
    const int32_t n = w.text();
    if (n < 0) return false;
    w.c.skip(static_cast<uint32_t>(n));
    return true;
  }
  Value v;
  if (!w.response || !readers::readCacheControl(w.c, v, 0)) return false;
  const uint8_t d = v.token;
  if (d >= 0x80 && d <= 0x8B && ((0x898u >> (d - 0x80)) & 1u)) {
    // max-stale, min-fresh, private, s-maxage: not kept
  } else if (d == 0x82) {
    if (v.notes & wapstack::wsp::kNoteInnerBad) return false;
    w.response->maxAge = static_cast<uint32_t>(v.number2);
  } else if (d == 0x80) {
    w.response->noCache = 1;
  } else {
    return false;  // another directive, or a cache extension
  }
  return true;
}

bool connection(Walk& w, uint8_t code, int32_t*) {
  if (w.c.peek() == 0x80) {
    w.keepText(code, "Close");
    w.c.skip(1);
    return true;
  }
  return w.takeText(code);
}

bool contentEncoding(Walk& w, uint8_t code, int32_t*) {
  static const char* const kCodings[3] = {"Gzip", "Compress", "Deflate"};
  const uint8_t b = w.c.peek();
  if (b >= 0x80) {
    if (b > 0x82) return false;
    w.store(code, &WapResponse::contentEncoding, kCodings[b - 0x80]);
    w.c.skip(1);
    return true;
  }
  return w.takeText(code, &WapResponse::contentEncoding);
}

bool contentLanguage(Walk& w, uint8_t code, int32_t*) {
  const uint8_t b = w.c.peek();
  if (b >= 0x1F && b < 0x80) {  // a text, also after a length quote
    const int32_t n = wapstack::wsp::textSize(w.c);
    if (n < 0) return false;
    w.store(code, &WapResponse::contentLanguage, w.here());
    w.c.skip(static_cast<uint32_t>(n));
    return true;
  }
  uint32_t lang = 0;
  if (b >= 0x80) {
    lang = b & 0x7Fu;
    w.c.skip(1);
  } else {
    w.c.skip(1);  // the length byte; the integer follows
    Value v;
    if (!w.c.has(1) || !readers::readInteger(w.c, v, 0)) return false;
    lang = static_cast<uint32_t>(v.number);
  }
  const char* text = lang <= 0x8C ? SVC_wsp_decodeLanguage(static_cast<int32_t>(lang)) : nullptr;
  if (text) w.store(code, &WapResponse::contentLanguage, text);
  return true;
}

bool location(Walk& w, uint8_t code, int32_t*) { return w.takeText(code, &WapResponse::location); }

bool keptText(Walk& w, uint8_t code, int32_t*) { return w.takeText(code); }

bool contentType(Walk& w, uint8_t, int32_t*) {
  const uint8_t b = w.c.peek();
  const Cursor start = w.c;
  Value v;
  if (b == 0) {
    w.store(0x91, &WapResponse::contentType, "application/octet-stream");
    w.c.skip(1);
    return true;
  }
  if (isTextOctet(b)) return w.takeText(0x91, &WapResponse::contentType);
  if (!readers::readMedia(w.c, v, 0)) return false;
  const char* media = nullptr;
  uint32_t used = 1;
  if (v.form == wapstack::wsp::kFormShort) {
    media = SVC_wsp_decodeContentType(static_cast<int32_t>(v.number));
  } else {
    const uint8_t m = v.inner.p[0];
    if (m >= 0x80) {
      if (b == 0x1F && v.inner.n != 1) return false;  // a short media is accepted only with length 1
      media = SVC_wsp_decodeContentType(m & 0x7F);
    } else if (isTextOctet(m)) {
      media = reinterpret_cast<const char*>(v.inner.p);
    } else {
      return false;
    }
    // Only the media is consumed: the parameters after it are read as
    // header fields, which lands the Charset parameter in `charset`.
    used = static_cast<uint32_t>(v.params.p - start.p);
  }
  w.c = start;
  if (!media) return false;
  w.store(0x91, &WapResponse::contentType, media);
  w.c.skip(used);
  return true;
}

bool etag(Walk& w, uint8_t code, int32_t*) {
  if (w.c.peek() == 0x1F) w.c.skip(1);
  return w.takeText(code, &WapResponse::etag);
}

bool authenticate(Walk& w, uint8_t, int32_t* basicChallenge) {
  Cursor in;
  if (w.c.peek() == 0 || !wapstack::wsp::readLength(w.c, in)) return false;
  if (in.left > 0 && in.peek() == 0x80) {
    in.skip(1);
    const int32_t n = wapstack::wsp::textSize(in);
    if (n < 0) return false;  // also an empty realm
    if (basicChallenge) *basicChallenge = 1;
    w.keep(0xAD, in.p, static_cast<size_t>(n));
  }
  return true;
}

bool applicationId(Walk& w, uint8_t, int32_t*) {
  const uint8_t b = w.c.peek();
  if (b == 0 || (b > 2 && b < 0x20)) return false;
  if (b >= 0x20 && b < 0x80) return w.takeText(0xAF);
  Value v;
  if (!readers::readApplicationId(w.c, v, 0)) return false;  // a short id, or one or two bytes of it
  const char* text = SVC_wsp_decodeAppId(static_cast<int32_t>(v.number));
  if (!text) return false;
  w.keepText(0xAF, text);
  return true;
}

bool profileWarning(Walk& w, uint8_t, int32_t*) {
  Value v;
  if (!readers::readWarnCode(w.c, v, 0)) return false;
  if (w.response && w.response->status != 0x10) w.response->status = static_cast<uint32_t>(v.number);
  return true;
}

// Steps over a value by its encoded size.
bool stepOver(Walk& w, uint8_t = 0, int32_t* = nullptr) {
  const int32_t n = wapstack::wsp::valueSize(w.c);
  if (n < 0) return false;
  w.c.skip(static_cast<uint32_t>(n));
  return true;
}

// The codes this decoder reads, each with its rule; the values of the
// others are stepped over.
constexpr wapstack::wsp::CodeRule<Rule> kDecoded[] = {
    {0x01, acceptCharset}, {0x05, number}, {0x08, cacheControl}, {0x09, connection}, {0x0B, contentEncoding},
    {0x0C, contentLanguage}, {0x0D, number}, {0x0E, location}, {0x11, contentType}, {0x12, number},
    {0x13, etag}, {0x14, number}, {0x15, keptText}, {0x16, keptText}, {0x17, number}, {0x1B, number},
    {0x1C, location}, {0x1D, number}, {0x20, authenticate}, {0x24, keptText}, {0x26, keptText},
    {0x2B, keptText}, {0x2D, authenticate}, {0x2F, applicationId}, {0x30, keptText}, {0x31, keptText},
    {0x35, keptText}, {0x37, profileWarning}, {0x3D, cacheControl}, {0x3F, number}, {0x44, profileWarning},
    {0x47, cacheControl},
};
constexpr auto kRules = wapstack::wsp::rulesByCode<72>(kDecoded);

bool wellKnown(Walk& w, uint8_t code, int32_t* basicChallenge) {
  w.c.skip(1);
  if (!w.c.has(1)) return false;
  const Rule rule = code >= 0x80 && code < 0xC8 ? kRules[code & 0x7F] : nullptr;
  return rule ? rule(w, code, basicChallenge) : stepOver(w);
}

}  // namespace

extern "C" {

WAPSTACK_API WspHeaderItem* fnWSP_DecodeHttpHeader(const uint8_t* buf, int32_t len, WapResponse* response,
                                                   int32_t* basicChallenge) {
  if (!buf || len < 1) return nullptr;
  Walk w{{buf, static_cast<uint32_t>(len)}, response};
  while (w.c.has(1)) {
    const uint8_t b = w.c.peek();
    bool more;
    if (b >= 0x01 && b <= 0x1F) {
      more = false;
    } else if (b < 0x80) {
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
