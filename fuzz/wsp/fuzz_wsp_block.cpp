// A reply header block from arbitrary bytes, with and without a response
// record; the Basic challenge is queried back from the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "wapstack/wsp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const int32_t len = static_cast<int32_t>(size);
  WapResponse r{};
  int32_t challenge = 0;
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(data, len, &r, &challenge);
  fnWSP_DestroyHeader(fnWSP_QueryHeader(list, "WWW-Authenticate", 0));
  fnWSP_DestroyHeader(list);
  for (char* s : {r.contentType, r.contentEncoding, r.charset, r.location, r.etag, r.contentLanguage, r.lastModified})
    std::free(s);
  list = fnWSP_DecodeHttpHeader(data, len, nullptr, &challenge);
  fnWSP_DestroyHeader(list);
  return 0;
}
