// A silent transport for the client fuzz targets: a fixed clock, sends
// swallowed, one datagram to receive (on the session socket, or on the push
// listener).
#pragma once

#include <cstdint>
#include <cstring>

#include "wsp/client/client_internal.h"

struct FuzzNet {
  const uint8_t* data = nullptr;
  int32_t size = -1;
  static uint32_t now(void*) { return 0; }
  static int32_t open(void*, uint32_t, uint16_t, int32_t* s) {
    *s = 1;
    return 0;
  }
  static int32_t send(void*, int32_t, const uint8_t*, int32_t n) { return n; }
  static int32_t recv(void* c, int32_t, uint8_t* b, int32_t n) {
    auto* f = static_cast<FuzzNet*>(c);
    if (f->size <= 0) return -1;
    int32_t k = f->size < n ? f->size : n;
    std::memcpy(b, f->data, static_cast<size_t>(k));
    int32_t whole = f->size;  // the seam gives the full length (MSG_TRUNC)
    f->size = -1;
    return whole;
  }
  static int32_t close(void*, int32_t) { return 0; }
  // The push listener: the datagram arrives there instead when `listened`
  // is set, from `sender`.
  bool listened = false;
  uint32_t sender = 0x7F000001u;
  static int32_t openListener(void*, uint32_t, uint16_t port, int32_t* s, uint16_t* bound) {
    *s = 2;
    *bound = port ? port : 2948;
    return 0;
  }
  static int32_t recvFrom(void* c, int32_t, uint8_t* b, int32_t n, uint32_t* ip, uint16_t* port) {
    auto* f = static_cast<FuzzNet*>(c);
    if (!f->listened) return -1;
    *ip = f->sender;
    *port = 9200;
    return recv(c, 0, b, n);
  }
  static int32_t recvSession(void* c, int32_t s, uint8_t* b, int32_t n) {
    return static_cast<FuzzNet*>(c)->listened ? -1 : recv(c, s, b, n);
  }
  void install(WspInstance* inst) {
    // No waiting: the clock stands still.
    fnWDP_SetTransport(&inst->wdp, WapIo{this, now, open, send, recvSession, close, nullptr, openListener, recvFrom});
  }
  // A few timer ticks on what the datagram left (the ticks a poll runs:
  // timers, finished records, release), then the instance ends.
  static void tickAndEnd(WspInstance* inst) {
    for (int i = 0; i < 5; ++i) inst->wdp.up->tick(inst->wdp.user);
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
};
