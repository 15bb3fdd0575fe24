// Cache Operation (CO 1.0 token table).
#include <cstdlib>

#include "common/mem.h"
#include "push/wbxml_read.h"

using namespace wapstack::push;

namespace {

constexpr int32_t kMalformed = PUSH_ERR_CO_MALFORMED;

// PUSH_ParseCOElement after its argument checks.
inline int32_t parseElement(const uint8_t** position, int32_t* remaining, const uint8_t* stringTable,
                            int32_t stringTableLength, CONode* node) {
  const uint8_t* p = *position;
  int32_t n = *remaining;
  uint8_t element = *p++;
  --n;
  int counter = (element & 0xC0) ? 1 : 0;
  int32_t result = 1;
  while (counter >= 1 && n >= 1) {
    uint8_t t = *p;
    if (t == kEnd) {
      ++p, --n, --counter;
    } else if (t >= 0x05 && t <= 0x09) {  // uri with prefix index t - 5
      ++p, --n;
      if (n < 1 || !isTextToken(*p)) {
        result = PUSH_ERR_TEXT;
        break;
      }
      char* uri = stringTable && stringTableLength >= 0
                      ? uriAt(&p, &n, stringTable, stringTableLength, t - 0x05, node->charset)
                      : nullptr;
      if (!uri) {
        result = PUSH_ERR_ARGUMENT;
        break;
      }
      char** slot = (element & 0x3F) == 0x06 ? &node->objectUri : (element & 0x3F) == 0x07 ? &node->serviceUri : nullptr;
      if (!slot) {
        wapstack::memFree(uri);
        result = PUSH_ERR_ARGUMENT;
        break;
      }
      wapstack::memFree(*slot);
      *slot = uri;
    } else {
      result = PUSH_ERR_ARGUMENT;
      break;
    }
  }
  *position = p;
  *remaining = n;
  return result;
}

int32_t parseBody(const uint8_t*& p, int32_t& n, const Prologue& pro, CONode* node) {
  uint8_t first = *p++;
  --n;
  int counter = ((first >> 7) & 1) + ((first >> 6) & 1);
  if (counter < 1) return kMalformed;
  while (counter >= 1 && n >= 1) {
    uint8_t t = *p;
    if (t == kEnd) {
      ++p, --n, --counter;
    } else if (isTextToken(t)) {
      if (!node->content) {
        node->content = SVC_pushcommon_getStrFromPdu(&p, &n, pro.stringTable, pro.stringTableLength, pro.charset);
        if (!node->content) return PUSH_ERR_NODE;
      } else {
        ++p, --n;  // a later run: only its first byte is stepped over
      }
    } else if (t == 0x86 || t == 0x87 || t == 0xC6 || t == 0xC7) {
      if (t & 0x40) ++counter;  // the element's content closes with its own END
      if (parseElement(&p, &n, pro.stringTable, pro.stringTableLength, node) != 1) return kMalformed;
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
  const uint8_t* p = data + 1;  // the version byte is not examined
  int32_t n = *length - 1;
  Prologue pro;
  int32_t result = 1;
  switch (readPrologue(&p, &n, false, pro)) {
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
    result = parseBody(p, n, pro, node);
    if (result != 1) {
      SVC_co_free(node);
      node = nullptr;
    }
  }
  *length = n;
  *out = node;
  return result;
}

WAPSTACK_API int32_t PUSH_ParseCOElement(const uint8_t** position, int32_t* remaining,
                                         const uint8_t* stringTable, int32_t stringTableLength,
                                         CONode* node) {
  if (!node || !position || !*position || !remaining || *remaining < 1) return PUSH_ERR_ARGUMENT;
  return parseElement(position, remaining, stringTable, stringTableLength, node);
}

WAPSTACK_API void SVC_co_free(CONode* node) {
  if (!node) return;
  wapstack::memFree(node->content);
  wapstack::memFree(node->objectUri);
  wapstack::memFree(node->serviceUri);
  wapstack::memFree(node);
}

}  // extern "C"
