// How every part of the benchmark uses a client instance.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "wapstack/client.h"

namespace requests {

// Reads a request with the blocking SVC_wsp_getData and deletes it: the
// body length or the negative code.
inline int32_t finish(WspInstance* inst, WapRequest* r) {
  if (!r) return WSP_ERR_INVALID;
  uint8_t* data = nullptr;
  const int32_t n = SVC_wsp_getData(inst, r, &data);
  if (n > 0) std::free(data);
  SVC_wsp_delRequest(inst, r);
  return n;
}

// Ends the session (if any) and releases the instance; null is ignored.
inline void release(WspInstance* inst) {
  if (!inst) return;
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
}

}  // namespace requests
