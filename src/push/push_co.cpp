// Cache Operation (CO 1.0 token table).
#include <cstdlib>

#include "common/mem.h"
#include "push/wbxml_read.h"

using namespace wapstack::push;

namespace {

constexpr int32_t kMalformed = PUSH_ERR_CO_MALFORMED;

// PUSH_ParseCOElement after its argument checks.
inline int32_t parseElement(Cursor& c, const uint8_t* stringTable, int32_t stringTableLength, CONode* node) {
  uint8_t element = *c.p;
  c.skip();
  int counter = (element & 0xC0) ? 1 : 0;
  // Where the element's URIs go: invalidate-object, invalidate-service, or
  // nowhere (a URI read for another element is refused).
  char** slot = (element & 0x3F) == 0x06 ? &node->objectUri : (element & 0x3F) == 0x07 ? &node->serviceUri : nullptr;
  const uint32_t charset = node->charset;
  while (counter >= 1 && c.n >= 1) {
    uint8_t t = *c.p;
    if (t == kEnd) {
      c.skip();
      --counter;
    } else if (t >= 0x05 && t <= 0x09) {  // uri with prefix index t - 5
      c.skip();
      if (c.n < 1 || !isTextToken(*c.p)) return PUSH_ERR_TEXT;
      char* uri = stringTable && stringTableLength >= 0
                      ? readUri(c, stringTable, stringTableLength, t - 0x05, charset)
                      : nullptr;
      if (!uri) return PUSH_ERR_ARGUMENT;
      if (!slot) {
        wapstack::memFree(uri);
        return PUSH_ERR_ARGUMENT;
      }
      wapstack::memFree(*slot);
      *slot = uri;
    } else {
      return PUSH_ERR_ARGUMENT;
    }
  }
  return 1;
}

int32_t parseBody(Cursor& c, const Prologue& pro, CONode* node) {
  uint8_t first = *c.p;
  c.skip();
  int counter = ((first >> 7) & 1) + ((first >> 6) & 1);
  if (counter < 1) return kMalformed;
  while (counter >= 1 && c.n >= 1) {
    uint8_t t = *c.p;
    if (t == kEnd) {
      c.skip();
      --counter;
    } else if (isTextToken(t)) {
      if (!node->content) {
        node->content = throughCopy(c, [&pro](const uint8_t** p, int32_t* n) {
          return SVC_pushcommon_getStrFromPdu(p, n, pro.stringTable, pro.stringTableLength, pro.charset);
        });
        if (!node->content) return PUSH_ERR_NODE;
      } else {
        c.skip();  // a later run: only its first byte is stepped over
      }
    } else if (t == 0x86 || t == 0x87 || t == 0xC6 || t == 0xC7) {
      if (t & 0x40) ++counter;  // the element's content closes with its own END
      if (parseElement(c, pro.stringTable, pro.stringTableLength, node) != 1) return kMalformed;
    } else {
      return kMalformed;
    }
  }
  return 1;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t PUSH_ParseCO(const uint8_t* data, int32_t* length, CONode** out) {
  if (out) *out = nullptr;
  if (!data || !length || !out || *length < 0) return PUSH_ERR_ARGUMENT;
  if (*length == 0) return PUSH_ERR_NODE;  // no public identifier to read
  Cursor c{data + 1, *length - 1};  // the version byte is not examined
  Prologue pro;
  int32_t result = 1;
  switch (readPrologue(c, false, pro)) {
    case 0: break;
    case 1: result = PUSH_ERR_NODE; break;
    case 2: result = PUSH_ERR_CO_CHARSET; break;
    case 3: result = PUSH_ERR_CO_STRING_TABLE; break;
    default: result = kMalformed; break;
  }
  CONode* node = nullptr;
  if (result == 1) {
    node = newNode<CONode>();
    if (!node) result = PUSH_ERR_NODE;
  }
  if (node) {
    node->charset = pro.charset;
    result = parseBody(c, pro, node);
    if (result != 1) {
      SVC_co_free(node);
      node = nullptr;
    }
  }
  *length = c.n;
  *out = node;
  return result;
}

WAPSTACK_API int32_t PUSH_ParseCOElement(const uint8_t** position, int32_t* remaining,
                                         const uint8_t* stringTable, int32_t stringTableLength,
                                         CONode* node) {
  if (!node || !position || !*position || !remaining || *remaining < 1) return PUSH_ERR_ARGUMENT;
  Cursor c{*position, *remaining};
  int32_t result = parseElement(c, stringTable, stringTableLength, node);
  *position = c.p;
  *remaining = c.n;
  return result;
}

WAPSTACK_API void SVC_co_free(CONode* node) {
  if (!node) return;
  wapstack::memFree(node->content);
  wapstack::memFree(node->objectUri);
  wapstack::memFree(node->serviceUri);
  wapstack::memFree(node);
}

}  // extern "C"
