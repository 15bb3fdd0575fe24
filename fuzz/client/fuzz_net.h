// A silent transport for the client fuzz targets: a fixed clock, sends
// swallowed, one datagram to receive.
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
    f->size = -1;
    return k;
  }
  static int32_t close(void*, int32_t) { return 0; }
  void install(WspInstance* inst) {
    inst->io = WapIo{this, now, open, send, recv, close, nullptr, nullptr, nullptr};
  }
};
