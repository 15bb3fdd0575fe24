/*
 * Blocking waits built on the client's polling calls: each loop polls once, checks the limit
 * against the pacer's clock and pauses, so the same code runs in simulated and in real time.
 */
#include "wapgw/drive.h"

#include <cstdlib>

#include "wapstack/client.h"

namespace wapgw {

Fetch fetch(const Pacer& pacer, WspInstance* inst, WapRequest* request, uint32_t limitMs) {
  Fetch f;
  uint32_t start = pacer.now();
  // A client that polls for ever at one instant of simulated time is stuck.
  for (uint64_t polls = 0;; ++polls) {
    uint8_t* data = nullptr;
    int32_t n = SVC_wsp_peekGetData(inst, request, &data);
    if (n > 0) {
      // Copied before the free, as the block belongs to the caller once the poll returns a length.
      f.body.assign(data, data + n);
      std::free(data);
      f.code = n;
      break;
    }
    if (n == WSP_DATA_READY) {  // answered with an empty body
      f.code = 0;
      break;
    }
    if (n != WSP_PENDING) {
      f.code = n;
      break;
    }
    // The unsigned difference stays right when the millisecond clock wraps between start and now.
    if (pacer.now() - start >= limitMs || polls > 10000000) {
      f.timedOut = true;
      break;
    }
    pacer.pause();
  }
  f.tookMs = pacer.now() - start;
  return f;
}

int32_t connect(const Pacer& pacer, WspInstance* inst, uint32_t limitMs) {
  uint32_t start = pacer.now();
  for (;;) {
    int32_t r = SVC_wsp_peekReady(inst);
    if (r != WSP_PENDING) return r;
    if (pacer.now() - start >= limitMs) return WSP_PENDING;
    pacer.pause();
  }
}

void pollFor(const Pacer& pacer, WspInstance* inst, WapRequest* request, uint32_t ms) {
  uint32_t start = pacer.now();
  while (pacer.now() - start < ms) {
    // Reset for each poll, so a block is freed only in the round that delivered it.
    uint8_t* data = nullptr;
    if (request) {
      int32_t n = SVC_wsp_peekGetData(inst, request, &data);
      if (n > 0) std::free(data);
    } else {
      SVC_wsp_peekReady(inst);
    }
    pacer.pause();
  }
}

}  // namespace wapgw
