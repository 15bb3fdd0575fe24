/*
 * Runs one client against the test gateway on a simulated clock by standing in for the client's
 * socket functions. A send is recorded and goes through the faults towards the gateway; the
 * gateway's output waits in a queue, ordered by due time, until a receive call takes it. Receive
 * calls, the seam's wait and idle() combine pump() with jumps to nextEvent(). Both client sockets
 * share that queue and are told apart by destination endpoint.
 */
#include "wapgw/sim_link.h"

#include <algorithm>
#include <cstring>

#include "wdp/wdp.h"
#include "wsp/client/client_types.h"

namespace wapgw {
namespace {

SimLink* of(void* ctx) { return static_cast<SimLink*>(ctx); }

}  // namespace

// Each direction draws from a seed of its own: seed 1 gives 3 and 4, seed 2 gives 5 and 6.
SimLink::SimLink(Gateway& gateway, uint32_t startMs, uint64_t seed)
    : SimWire(gateway, startMs), toGateway_(seed * 2 + 1), toClient_(seed * 2 + 2) {}

void SimLink::install(WspInstance* inst) {
  inst_ = inst;
  const WapIo io{this, seamNow, seamOpen, seamSend, seamRecv, seamClose, seamWait, seamOpenListener, seamRecvFrom};
  fnWDP_SetTransport(&inst->wdp, io);
}

Pacer SimLink::pacer() {
  return Pacer{[this] { return now_; }, [] {}};
}

void SimLink::fromGateway(std::vector<Datagram> out) {
  for (const Datagram& d : out) send(toClient_, toCl_, d);
}

bool SimLink::clientHasDatagram() const {
  for (auto it = toCl_.begin(); it != toCl_.end() && since(it->first.first, now_) <= 0; ++it)
    if (it->second.to == client_ || (listenerSocket_ && it->second.to == listener_)) return true;
  return false;
}

bool SimLink::dueFor(const int32_t* sockets, int32_t count) const {
  // A closed socket is 0 here, so a 0 in the list must not match it.
  auto watched = [&](int32_t s) { return s != 0 && std::find(sockets, sockets + count, s) != sockets + count; };
  for (auto it = toCl_.begin(); it != toCl_.end() && since(it->first.first, now_) <= 0; ++it) {
    const Endpoint& to = it->second.to;
    if ((to == client_ && watched(socket_)) || (to == listener_ && watched(listenerSocket_))) return true;
  }
  return false;
}

bool SimLink::takeDue(Endpoint to, Datagram& out) {
  for (auto it = toCl_.begin(); it != toCl_.end() && since(it->first.first, now_) <= 0;) {
    const Endpoint& d = it->second.to;
    if (d == to) {
      out = std::move(it->second);
      toCl_.erase(it);
      return true;
    }
    // client_ holds only the newest port, so after a reopen from 49152 to 49153 anything queued
    // for 49152 is discarded here.
    if (d != client_ && !(listenerSocket_ && d == listener_)) it = toCl_.erase(it);  // a socket since closed
    else ++it;
  }
  return false;
}

int32_t SimLink::hand(Datagram& d, uint8_t* buffer, int32_t length) {
  trace_.push_back(TraceRecord{now_, false, d.from, d.to, d.bytes});
  lastWasIdle_ = false;
  int32_t n = static_cast<int32_t>(d.bytes.size());
  // With 1500 bytes and a 1000-byte buffer, 1000 are copied and 1500 returned. An empty datagram
  // is used up and reads as -1.
  if (n > 0 && buffer && length > 0) std::memcpy(buffer, d.bytes.data(), static_cast<size_t>(std::min(n, length)));
  return n > 0 ? n : -1;
}

uint32_t SimLink::clientTickDue() const {
  if (!inst_ || !inst_->wdp.timerTick) return kNever;
  return now_ + fnWDP_MsUntilTick(&inst_->wdp);
}

// The next time anything happens, at least 1 ms and at most maxIdleStepMs
// from now.
uint32_t SimLink::nextEvent() const {
  // At least 1, so that a limit of 0 cannot freeze the loops that call this.
  uint32_t step = maxIdleStepMs ? maxIdleStepMs : 1;
  auto ahead = [&](uint32_t t) {
    if (t == kNever) return step;
    int32_t d = since(t, now_);
    return d <= 0 ? 1u : std::min(step, static_cast<uint32_t>(d));
  };
  // With a limit of 1000, a datagram 40 ms ahead and a gateway deadline 250 ms ahead, the result
  // is now_ + 40.
  uint32_t d = step;
  if (!toGw_.empty()) d = std::min(d, ahead(toGw_.begin()->first.first));
  if (!toCl_.empty()) d = std::min(d, ahead(toCl_.begin()->first.first));
  d = std::min(d, ahead(gateway_.nextDeadline()));
  // A tick already due gets this poll; the next one is a full interval on.
  uint32_t tick = clientTickDue();
  // An overdue tick is left out, since ahead() would turn it into steps of 1 ms.
  if (tick != kNever && since(tick, now_) > 0) d = std::min(d, ahead(tick));
  return now_ + d;
}

void SimLink::idle(uint32_t ms) {
  uint32_t until = now_ + ms;
  pump();
  while (since(until, now_) > 0) {
    uint32_t next = nextEvent();
    now_ = since(next, until) > 0 ? until : next;
    pump();
  }
}

void SimLink::injectToClient(Bytes bytes, uint32_t afterMs) {
  // Queued directly, so the toClient_ faults do not touch it; it is addressed to the client's port
  // at the time of the call.
  queue(toCl_, Datagram{peer_, client_, std::move(bytes)}, now_ + afterMs);
}

uint32_t SimLink::seamNow(void* ctx) { return of(ctx)->now_; }

int32_t SimLink::seamOpen(void* ctx, uint32_t ip, uint16_t port, int32_t* socket) {
  SimLink* l = of(ctx);
  // The first open gives port 49152 and socket 1001. The counter is shared with the listener and
  // only goes up, so a reopened socket gets a new port and late datagrams for the old one can be
  // told apart.
  l->opens_++;
  l->client_.port = static_cast<uint16_t>(49151 + l->opens_);
  l->peer_ = Endpoint{ip, port};
  l->socket_ = 1000 + l->opens_;
  *socket = l->socket_;
  return 0;
}

int32_t SimLink::seamSend(void* ctx, int32_t socket, const uint8_t* data, int32_t length) {
  SimLink* l = of(ctx);
  if (socket != l->socket_ || length <= 0) return -1;
  Datagram d{l->client_, l->peer_, Bytes(data, data + length)};
  // Recorded before the faults apply, so the trace shows what the client sent even if it is lost
  // on the way.
  l->trace_.push_back(TraceRecord{l->now_, true, d.from, d.to, d.bytes});
  l->send(l->toGateway_, l->toGw_, d);
  return length;
}

void SimLink::idleStep() {
  pump();
  // Nothing for the client: move on to the next event, unless the client's
  // tick is due (then this poll ticks) and this is the first idle poll at
  // this time (a client whose tick rule differs does not stall the clock).
  if (!clientHasDatagram()) {
    bool tickDue = clientTickDue() != kNever && since(clientTickDue(), now_) <= 0;
    bool again = lastWasIdle_ && lastIdleAt_ == now_;
    if (!tickDue || again) {
      now_ = nextEvent();
      pump();
    }
  }
  checkHang("a blocking call never returned");
}

int32_t SimLink::seamRecv(void* ctx, int32_t socket, uint8_t* buffer, int32_t length) {
  SimLink* l = of(ctx);
  l->recvCalls_++;
  if (socket != l->socket_) return -1;
  l->idleStep();
  Datagram d;
  if (l->takeDue(l->client_, d)) return l->hand(d, buffer, length);
  // Stamped after any jump, so the poll that jumped onto a tick counts as the first idle one there
  // and the next idle poll moves on.
  l->lastWasIdle_ = true;
  l->lastIdleAt_ = l->now_;
  return -1;
}

int32_t SimLink::seamOpenListener(void* ctx, uint32_t ip, uint16_t port, int32_t* socket, uint16_t* bound) {
  SimLink* l = of(ctx);
  l->opens_++;
  l->listener_ = Endpoint{ip ? ip : l->client_.ip, port ? port : static_cast<uint16_t>(40000 + l->opens_)};
  l->listenerSocket_ = 2000 + l->opens_;
  *socket = l->listenerSocket_;
  *bound = l->listener_.port;
  return 0;
}

int32_t SimLink::seamRecvFrom(void* ctx, int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip,
                              uint16_t* port) {
  SimLink* l = of(ctx);
  l->recvCalls_++;
  if (socket != l->listenerSocket_) return -1;
  // The session socket's receive, read first in the same poll, moved the
  // clock already; a listener alone moves it here.
  if (!l->socket_) l->idleStep();
  Datagram d;
  if (!l->takeDue(l->listener_, d)) {
    if (!l->socket_) {
      l->lastWasIdle_ = true;
      l->lastIdleAt_ = l->now_;
    }
    return -1;
  }
  *ip = d.from.ip;
  *port = d.from.port;
  return l->hand(d, buffer, length);
}

int32_t SimLink::seamClose(void* ctx, int32_t socket) {
  SimLink* l = of(ctx);
  if (socket == l->socket_) l->socket_ = 0;
  if (socket == l->listenerSocket_) l->listenerSocket_ = 0;
  return 0;
}

int32_t SimLink::seamWait(void* ctx, const int32_t* sockets, int32_t count, uint32_t timeoutMs) {
  SimLink* l = of(ctx);
  uint32_t until = l->now_ + timeoutMs;
  l->pump();
  while (!l->dueFor(sockets, count) && since(until, l->now_) > 0) {
    uint32_t next = l->nextEvent();
    l->now_ = since(next, until) > 0 ? until : next;
    l->pump();
  }
  // The loop may have ended on the deadline itself, so the queue is checked once more; the
  // datagram stays there for the receive call.
  return l->dueFor(sockets, count) ? 1 : 0;
}

}  // namespace wapgw
