// Driving the client with its polling calls until something happens or a
// time limit passes, on either adapter: the pacer says what time it is and
// how to wait between polls (nothing in simulated time, where each poll
// moves the clock; a millisecond on loopback).
#pragma once

#include <cstdint>
#include <functional>

#include "wapgw/bytes.h"

struct WspInstance;
struct WapRequest;

namespace wapgw {

struct Pacer {
  std::function<uint32_t()> now;
  std::function<void()> pause;
};

// How a request ended.
struct Fetch {
  int32_t code = -10;  // the body length (0 for an empty body), or the negative code
  Bytes body;
  uint32_t tookMs = 0;
  bool timedOut = false;  // still nothing (-10) when the limit came
  bool ok() const { return code >= 0; }
};

// Polls SVC_wsp_peekGetData until the request has data or an error, for at
// most limitMs. The body is the caller's copy (the library's block is freed).
Fetch fetch(const Pacer& pacer, WspInstance* inst, WapRequest* request, uint32_t limitMs);

// Polls SVC_wsp_peekReady until the session is usable (0) or an error comes;
// -10 when limitMs pass first.
int32_t connect(const Pacer& pacer, WspInstance* inst, uint32_t limitMs);

// Polls (SVC_wsp_peekGetData on `request`, results ignored) for ms.
void pollFor(const Pacer& pacer, WspInstance* inst, WapRequest* request, uint32_t ms);

}  // namespace wapgw
