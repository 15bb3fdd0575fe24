// The datagram tap rides on the transport seam of the client instance (the
// clock and socket functions every instance reads through): the real socket
// calls stay underneath, the observer sees their data.
#include "wire_tap.h"

#include <map>

#include "wdp/wdp.h"
#include "wsp/client/client_types.h"

namespace wap {

namespace {

struct Tap {
  WapIo inner;
  DatagramObserver* observer;
};

// One tap per instance, for the life of the process (a tool runs one fetch).
std::map<const void*, Tap>& taps() {
  static std::map<const void*, Tap> all;
  return all;
}

Tap& of(void* ctx) { return *static_cast<Tap*>(ctx); }

uint32_t now(void* ctx) { return of(ctx).inner.nowMs(of(ctx).inner.ctx); }

int32_t open(void* ctx, uint32_t ip, uint16_t port, int32_t* socket) {
  return of(ctx).inner.openSocket(of(ctx).inner.ctx, ip, port, socket);
}

int32_t send(void* ctx, int32_t socket, const uint8_t* data, int32_t length) {
  Tap& t = of(ctx);
  if (length > 0) t.observer->datagram(true, data, static_cast<size_t>(length));
  return t.inner.send(t.inner.ctx, socket, data, length);
}

int32_t recv(void* ctx, int32_t socket, uint8_t* buffer, int32_t length) {
  Tap& t = of(ctx);
  const int32_t n = t.inner.recv(t.inner.ctx, socket, buffer, length);
  if (n > 0) t.observer->datagram(false, buffer, static_cast<size_t>(n < length ? n : length));
  return n;
}

int32_t close(void* ctx, int32_t socket) { return of(ctx).inner.close(of(ctx).inner.ctx, socket); }

int32_t wait(void* ctx, const int32_t* sockets, int32_t count, uint32_t timeoutMs) {
  const Tap& t = of(ctx);
  return t.inner.wait ? t.inner.wait(t.inner.ctx, sockets, count, timeoutMs) : 0;
}

// The push listener's calls, passed through; its datagrams are seen as received.
int32_t openListener(void* ctx, uint32_t ip, uint16_t port, int32_t* socket, uint16_t* bound) {
  Tap& t = of(ctx);
  return t.inner.openListener ? t.inner.openListener(t.inner.ctx, ip, port, socket, bound) : -1;
}

int32_t recvFrom(void* ctx, int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip, uint16_t* port) {
  Tap& t = of(ctx);
  const int32_t n = t.inner.recvFrom ? t.inner.recvFrom(t.inner.ctx, socket, buffer, length, ip, port) : -1;
  if (n > 0) t.observer->datagram(false, buffer, static_cast<size_t>(n < length ? n : length));
  return n;
}

}  // namespace

void tapDatagrams(WspInstance* inst, DatagramObserver* observer) {
  Tap& t = taps()[inst];
  t.observer = observer;
  t.inner = fnWDP_SetTransport(&inst->wdp, WapIo{&t, now, open, send, recv, close, wait, openListener, recvFrom});
}

}  // namespace wap
