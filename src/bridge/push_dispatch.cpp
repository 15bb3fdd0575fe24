/*
 * Turns a received push into one self-contained block of puts for C callers. SVC_wsp_parsePush
 * picks the document type from the content type, has a DocumentPuts parse the body and hands the
 * resulting list to packPuts. That list only borrows its texts from the DocumentPuts, so packing
 * copies them before the object goes out of scope. putsOf goes the other way and yields a list
 * that points into the block.
 */
#include "bridge/push_dispatch.h"

#include <strings.h>

#include <cstddef>
#include <cstring>

#include "bridge/document_puts.h"
#include "common/mem.h"
#include "wapstack/push_receive.h"

namespace wapstack::bridge {

using push::Put;
using push::PutKind;

namespace {

// Rounds n up to a multiple of to, which must not be zero: roundUp(12, 8) is 19 / 8 * 8 = 16.
constexpr size_t roundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

size_t textSize(const char* t) { return t ? std::strlen(t) + 1 : 0; }

int32_t kindOf(PutKind k) {
  switch (k) {
    case PutKind::TextBytes: return WSP_PUT_TEXT_BYTES;
    case PutKind::String: return WSP_PUT_STRING;
    case PutKind::Long: break;
  }
  return WSP_PUT_LONG;
}

}  // namespace

Document documentOf(int32_t code, const char* text) {
  switch (code) {
    case 0x2E: return Document::Si;
    case 0x30: return Document::Sl;
    case 0x32: return Document::Co;
    default: break;
  }
  // The text counts only when the code is negative; a code of zero or more that matched no case
  // gives None even if the text names a known type.
  if (code >= 0 || !text) return Document::None;
  if (strcasecmp(text, "application/vnd.wap.sic") == 0) return Document::Si;
  if (strcasecmp(text, "application/vnd.wap.slc") == 0) return Document::Sl;
  if (strcasecmp(text, "application/vnd.wap.coc") == 0) return Document::Co;
  return Document::None;
}

void* packPuts(Document document, const PutList& puts) {
  // Head, then the items (aligned for their 64-bit numbers), then the texts.
  size_t itemsAt = roundUp(sizeof(WspPushPuts), alignof(WspPushPut));
  size_t textsAt = itemsAt + puts.count * sizeof(WspPushPut);
  size_t size = textsAt;
  // This pass must size the texts exactly as the second loop writes them, since copy checks no
  // bounds. A null text costs one byte for TextBytes, which stores an empty string, and nothing
  // for the other kinds, whose pointer stays null.
  for (size_t i = 0; i < puts.count; ++i) {
    const Put& p = puts.items[i];
    size += textSize(p.key) + (p.kind == PutKind::TextBytes ? textSize(p.text ? p.text : "") : textSize(p.text));
  }
  auto* block = static_cast<unsigned char*>(wapstack::memAlloc(size));
  if (!block) return nullptr;
  auto* head = reinterpret_cast<WspPushPuts*>(block);
  auto* items = reinterpret_cast<WspPushPut*>(block + itemsAt);
  char* w = reinterpret_cast<char*>(block + textsAt);
  auto copy = [&w](const char* t) -> const char* {
    if (!t) return nullptr;
    size_t n = std::strlen(t) + 1;
    std::memcpy(w, t, n);
    const char* at = w;
    w += n;
    return at;
  };
  for (size_t i = 0; i < puts.count; ++i) {
    const Put& p = puts.items[i];
    items[i].key = copy(p.key);
    items[i].kind = kindOf(p.kind);
    items[i].text = p.kind == PutKind::TextBytes ? copy(p.text ? p.text : "") : copy(p.text);
    items[i].number = p.number;
  }
  head->document = static_cast<int32_t>(document);
  head->count = static_cast<uint32_t>(puts.count);
  head->items = items;
  return block;
}

PutList putsOf(const void* block) {
  PutList out;
  const auto* p = static_cast<const WspPushPuts*>(block);
  for (uint32_t i = 0; p && i < p->count; ++i) {
    const WspPushPut& x = p->items[i];
    if (x.kind == WSP_PUT_LONG) out.number(x.key, x.number);
    else if (x.kind == WSP_PUT_STRING) out.string(x.key, x.text);
    else out.text(x.key, x.text);
  }
  return out;
}

}  // namespace wapstack::bridge

extern "C" WAPSTACK_API int32_t SVC_wsp_parsePush(const WspPushInfo* push, WspPushPuts** out) {
  using wapstack::bridge::Document;
  // Tested before *out is cleared; after that, every return except WSP_PUSH_PARSED leaves the
  // caller a null pointer.
  if (!out) return WSP_ERR_INVALID;
  *out = nullptr;
  if (!push || (!push->body && push->bodyLength)) return WSP_ERR_INVALID;
  Document doc = wapstack::bridge::documentOf(push->contentTypeCode, push->contentType);
  if (doc == Document::None) return WSP_PUSH_NOT_PARSED;
  wapstack::bridge::DocumentPuts parsed;
  auto length = static_cast<int32_t>(push->bodyLength);
  // Only CO takes the header block; for SI and SL the push's headers are ignored.
  bool ok = doc == Document::Si   ? parsed.parseSi(push->body, length)
            : doc == Document::Sl ? parsed.parseSl(push->body, length)
                                  : parsed.parseCo(push->headers, static_cast<int32_t>(push->headersLength),
                                                   push->body, length);
  if (!ok) return WSP_PUSH_UNREADABLE;
  *out = static_cast<WspPushPuts*>(wapstack::bridge::packPuts(doc, parsed.puts()));
  return *out ? WSP_PUSH_PARSED : WSP_PUSH_NO_MEMORY;
}
