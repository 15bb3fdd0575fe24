// Service Indication (SI 1.0 token table).
#include <cstdlib>

#include "common/mem.h"
#include "push/wbxml_read.h"

using namespace wapstack::push;

namespace {

constexpr int32_t kMalformed = PUSH_ERR_SI_MALFORMED;

// The body after the si element token. Results: 1, -2 (content unreadable,
// no memory) or kMalformed.
int32_t parseBody(const uint8_t* p, int32_t n, const Prologue& pro, SINode* node) {
  uint8_t first = *p++;
  --n;
  int counter = ((first >> 7) & 1) + ((first >> 6) & 1);
  if (counter == 0) return kMalformed;
  while (counter != 0 && n > 0) {
    uint8_t t = *p;
    if (t == kEnd) {
      ++p, --n, --counter;
    } else if (isTextToken(t)) {
      if (!node->content) {
        node->content = SVC_pushcommon_getStrFromPdu(&p, &n, pro.stringTable, pro.stringTableLength, pro.charset);
        if (!node->content) return PUSH_ERR_NODE;
      } else if (!skipTextRun(&p, &n, pro.stringTable, pro.stringTableLength, pro.charset)) {
        // A later run is stepped over whole; the first one stays the content.
        return kMalformed;
      }
    } else if (t == 0xC6) {  // indication, with attributes and content
      if (PUSH_ParseSIIndication(&p, &n, pro.stringTable, pro.stringTableLength, node) != 1) return kMalformed;
    } else if (t == 0x07) {  // info, empty
      ++p, --n;
    } else {
      return kMalformed;
    }
  }
  return 1;
}

// Reads an href-like attribute value into *slot when text follows; -2/-3
// (failCode) when the text cannot be read; 1 otherwise (a value that is not
// text drops the attribute).
int32_t readUri(const uint8_t** p, int32_t* n, const uint8_t* st, int32_t stLen, int32_t prefix, uint32_t charset,
                char** slot, int32_t failCode) {
  if (*n < 1 || !isTextToken(**p)) return 1;
  // The table is known to be there; its length is the caller's.
  char* uri = stLen >= 0 ? uriAt(p, n, st, stLen, prefix, charset) : nullptr;
  if (!uri) return failCode;
  wapstack::memFree(*slot);
  *slot = uri;
  return 1;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t PUSH_ParseSI(const uint8_t* data, const int32_t* length, SINode** out) {
  auto body = [](Cursor c, const Prologue& pro, SINode* node) {
    int32_t result = parseBody(c.p, c.n, pro, node);
    // The defaults need memory for the si-id copy; running out of it is a
    // failure rather than a record silently missing its si-id.
    if (result == 1 && PUSH_SIDefaultProcess(node) != 1) result = PUSH_ERR_NODE;
    return result;
  };
  return parseDocument(data, length, out, kMalformed, body, PUSH_FreeSINode);
}

WAPSTACK_API int32_t PUSH_ParseSIIndication(const uint8_t** position, int32_t* remaining,
                                            const uint8_t* stringTable, int32_t stringTableLength,
                                            SINode* node) {
  if (!position || !*position || !remaining || !stringTable || !node || *remaining < 1) return PUSH_ERR_ARGUMENT;
  const uint8_t* p = *position;
  int32_t n = *remaining;
  uint8_t element = *p++;
  --n;
  int counter = (element & 0xC0) ? 1 : 0;
  int32_t result = 1;
  while (counter > 0 && (element & 0x80) && n > 0) {
    uint8_t t = *p;
    if (t == kEnd) {
      ++p, --n, --counter;
    } else if (t >= 0x05 && t <= 0x09) {  // action signal-none ... delete
      node->action = t;
      ++p, --n;
    } else if (t == 0x0A || t == 0x10) {  // created, si-expires
      ++p, --n;
      if (n < 1 || *p != kOpaque) continue;  // not OPAQUE: the attribute is dropped
      ++p, --n;
      uint32_t len = 0;
      int32_t r = readUintVar(&p, &n, &len);
      if (r != 1) {
        result = r;
        break;
      }
      if (len > static_cast<uint32_t>(n)) {
        result = PUSH_ERR_ARGUMENT;
        break;
      }
      uint32_t date = SVC_pushcommon_getOpaqueDateTime(&p, static_cast<int32_t>(len));
      n -= static_cast<int32_t>(len);
      (t == 0x0A ? node->created : node->expires) = date;
    } else if (t >= 0x0B && t <= 0x0F) {  // href with prefix index t - 0x0B
      ++p, --n;
      result = readUri(&p, &n, stringTable, stringTableLength, t - 0x0B, node->charset, &node->href, PUSH_ERR_SI_HREF);
      if (result != 1) break;
    } else if (t == 0x11) {  // si-id
      ++p, --n;
      result = readUri(&p, &n, stringTable, stringTableLength, 0, node->charset, &node->siId, PUSH_ERR_SI_ID);
      if (result != 1) break;
    } else {
      result = PUSH_ERR_ARGUMENT;
      break;
    }
  }
  *position = p;
  *remaining = n;
  return result;
}

WAPSTACK_API int32_t PUSH_SIDefaultProcess(SINode* node) {
  if (!node) return PUSH_ERR_ARGUMENT;
  if (node->action == 0) node->action = 7;  // signal-medium
  if (!node->siId && node->href) {
    node->siId = copyText(node->href);
    if (!node->siId) return PUSH_ERR_NODE;
  }
  return 1;
}

WAPSTACK_API void PUSH_FreeSINode(SINode* node) {
  if (!node) return;
  wapstack::memFree(node->href);
  wapstack::memFree(node->siId);
  wapstack::memFree(node->content);
  wapstack::memFree(node);
}

}  // extern "C"
