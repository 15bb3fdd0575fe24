// Service Loading (SL 1.0 token table): one pass over the tokens with a
// nesting counter; element names are not checked.
#include <cstdlib>

#include "common/mem.h"
#include "push/wbxml_read.h"

using namespace wapstack::push;

namespace {

constexpr int32_t kMalformed = PUSH_ERR_SL_MALFORMED;

// The first byte can be read unchecked because readPrologue fails unless the string table leaves a
// byte for the body. On any result but 1, parseDocument releases the node with the strings set so
// far.
int32_t parseBody(Cursor c, const Prologue& pro, SLNode* node) {
  uint8_t first = *c.p;
  c.skip();
  // Bits 7 and 6 each add one END to wait for: 0xC5 gives 2, 0x85 gives 1.
  int counter = ((first >> 7) & 1) + ((first >> 6) & 1);
  if (counter == 0) return kMalformed;
  while (counter != 0 && c.n > 0) {
    uint8_t t = *c.p;
    if (t == kEnd) {
      c.skip();
      --counter;
    } else if (t >= 0x05 && t <= 0x07) {  // action execute-low, execute-high, cache
      node->action = t;
      c.skip();
    } else if (t >= 0x08 && t <= 0x0C) {  // href with prefix index t - 8
      c.skip();
      if (c.n < 1 || !isTextToken(*c.p)) return kMalformed;
      char* href = readUri(c, pro.stringTable, pro.stringTableLength, t - 0x08, pro.charset);
      if (!href) return kMalformed;
      // Freed only once the new value exists, so a repeated href replaces the earlier one without
      // leaking it.
      wapstack::memFree(node->href);
      node->href = href;
    } else if (isTextToken(t)) {
      char* text = throughCopy(c, [&pro](const uint8_t** p, int32_t* n) {
        return SVC_pushcommon_getStrFromPdu(p, n, pro.stringTable, pro.stringTableLength, pro.charset);
      });
      if (!text) return kMalformed;
      wapstack::memFree(node->content);
      node->content = text;
    } else {
      return kMalformed;
    }
  }
  // The node starts zeroed and action tokens start at 5, so 0 means none was met.
  if (node->action == 0) node->action = 5;
  return 1;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t PUSH_ParseSL(const uint8_t* data, const int32_t* length, SLNode** out) {
  return parseDocument(data, length, out, kMalformed, parseBody, PUSH_FreeSLNode);
}

WAPSTACK_API void PUSH_FreeSLNode(SLNode* node) {
  if (!node) return;
  wapstack::memFree(node->href);
  wapstack::memFree(node->content);
  wapstack::memFree(node);
}

}  // extern "C"
