/*
 * Connects the sockets of many clients to the test gateway under one simulated clock. Sockets live
 * in a table by handle, and a datagram belongs to the socket whose own endpoint it is addressed
 * to. Sends go through faults to the gateway, and its output waits in one queue shared by all
 * sockets, ordered by due time. poll() and the seam's wait move the clock through advance();
 * receive calls only take what is already due.
 */
#include "wapgw/sim_net.h"

#include <algorithm>
#include <cstring>

#include "wdp/wdp.h"
#include "wsp/client/client_types.h"

namespace wapgw {

SimNet::SimNet(Gateway& gateway, uint32_t startMs, uint64_t seed)
    : SimWire(gateway, startMs), toGateway_(seed * 3 + 1), toClients_(seed * 3 + 2), toListeners_(seed * 3 + 3) {}

void SimNet::install(WspInstance* inst) {
  const WapIo io{this, seamNow, seamOpen, seamSend, seamRecv, seamClose, seamWait, seamOpenListener, seamRecvFrom};
  fnWDP_SetTransport(&inst->wdp, io);
}

// Handles count up from 1000 and are not reused, so a closed one finds nothing in the table.
int32_t SimNet::newSocket(Socket s) {
  const int32_t fd = nextSocket_++;
  sockets_[fd] = s;
  return fd;
}

void SimNet::fromGateway(std::vector<Datagram> out) {
  for (Datagram& d : out) {
    bool toListener = false;
    // Decided as the datagram leaves the gateway: with no listener open at its address, it gets
    // the toClients_ faults.
    for (const auto& [fd, s] : sockets_) toListener = toListener || (s.listener && s.self == d.to);
    send(toListener ? toListeners_ : toClients_, toCl_, d);
  }
}

bool SimNet::due(int32_t socket) const {
  auto s = sockets_.find(socket);
  if (s == sockets_.end()) return false;
  for (auto it = toCl_.begin(); it != toCl_.end() && since(it->first.first, now_) <= 0; ++it)
    if (it->second.to == s->second.self) return true;
  return false;
}

// The next time anything happens after now, at most `until`.
uint32_t SimNet::nextEvent(uint32_t until) const {
  uint32_t next = until;
  auto sooner = [&](uint32_t t) {
    if (since(t, now_) > 0 && since(t, next) < 0) next = t;
  };
  if (!toGw_.empty()) sooner(toGw_.begin()->first.first);
  // Datagrams already due may sit unread, so these are passed over. With now_ at 100000, one
  // unread from then and one due at 100040, the clock can go to 100040.
  for (const auto& [key, d] : toCl_) {
    if (since(key.first, now_) > 0) {
      sooner(key.first);
      break;
    }
  }
  if (gateway_.nextDeadline() != kNever) sooner(gateway_.nextDeadline());
  return next;
}

template <class Ready>
bool SimNet::advance(uint32_t until, Ready ready) {
  // Pumped before the first test, so a timeout of 0 still sees what is due now.
  pump();
  while (!ready() && since(until, now_) > 0) {
    now_ = nextEvent(until);
    pump();
  }
  checkHang("an event loop waits for ever");
  return ready();
}

int SimNet::poll(pollfd* fds, size_t count, int timeoutMs) {
  // A negative timeout becomes one that ends just past hangAfterMs, so that advance() reaches
  // checkHang() instead of looping without end.
  const uint32_t until = now_ + (timeoutMs < 0 ? hangAfterMs + 1 : static_cast<uint32_t>(timeoutMs));
  auto ready = [&] {
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
      fds[i].revents = (fds[i].events & POLLIN) && due(fds[i].fd) ? POLLIN : 0;
      n += fds[i].revents ? 1 : 0;
    }
    return n;
  };
  advance(until, [&] { return ready() > 0; });
  // Fills revents afresh for the final time; datagrams are not taken, so an unread one is reported
  // again by the next poll.
  return ready();
}

bool SimNet::take(int32_t socket, Datagram& out) {
  auto s = sockets_.find(socket);
  if (s == sockets_.end()) return false;
  for (auto it = toCl_.begin(); it != toCl_.end() && since(it->first.first, now_) <= 0; ++it) {
    if (it->second.to == s->second.self) {
      out = std::move(it->second);
      toCl_.erase(it);
      return true;
    }
  }
  return false;
}

uint32_t SimNet::seamNow(void* ctx) { return of(ctx)->now_; }

int32_t SimNet::seamOpen(void* ctx, uint32_t ip, uint16_t port, int32_t* socket) {
  SimNet* n = of(ctx);
  *socket = n->newSocket(Socket{Endpoint{kClientIp, n->nextPort_++}, Endpoint{ip, port}, false});
  return 0;
}

int32_t SimNet::seamSend(void* ctx, int32_t socket, const uint8_t* data, int32_t length) {
  SimNet* n = of(ctx);
  auto s = n->sockets_.find(socket);
  if (s == n->sockets_.end() || s->second.listener || length <= 0) return -1;
  n->send(n->toGateway_, n->toGw_, Datagram{s->second.self, s->second.peer, Bytes(data, data + length)});
  return length;
}

int32_t SimNet::seamRecv(void* ctx, int32_t socket, uint8_t* buffer, int32_t length) {
  Datagram d;
  // An empty datagram is removed from the queue and still reads as -1.
  if (!of(ctx)->take(socket, d) || d.bytes.empty()) return -1;
  // As recv with MSG_TRUNC: the full length, what fits copied.
  std::memcpy(buffer, d.bytes.data(), std::min(d.bytes.size(), static_cast<size_t>(length)));
  return static_cast<int32_t>(d.bytes.size());
}

int32_t SimNet::seamClose(void* ctx, int32_t socket) {
  of(ctx)->sockets_.erase(socket);
  return 0;
}

int32_t SimNet::seamWait(void* ctx, const int32_t* sockets, int32_t count, uint32_t timeoutMs) {
  SimNet* n = of(ctx);
  auto any = [&] {
    for (int32_t i = 0; i < count; ++i)
      if (n->due(sockets[i])) return true;
    return false;
  };
  // This moves the clock shared by all instances, not just the caller's.
  return n->advance(n->now_ + timeoutMs, any) ? 1 : 0;
}

int32_t SimNet::seamOpenListener(void* ctx, uint32_t ip, uint16_t port, int32_t* socket, uint16_t* bound) {
  SimNet* n = of(ctx);
  // A port is drawn from nextPort_ only when none was asked for.
  const Endpoint self{ip ? ip : kClientIp, port ? port : n->nextPort_++};
  *socket = n->newSocket(Socket{self, Endpoint{}, true});
  *bound = self.port;
  return 0;
}

int32_t SimNet::seamRecvFrom(void* ctx, int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip,
                             uint16_t* port) {
  Datagram d;
  // On -1 the sender's address is left unwritten.
  if (!of(ctx)->take(socket, d) || d.bytes.empty()) return -1;
  std::memcpy(buffer, d.bytes.data(), std::min(d.bytes.size(), static_cast<size_t>(length)));
  *ip = d.from.ip;
  *port = d.from.port;
  return static_cast<int32_t>(d.bytes.size());
}

}  // namespace wapgw
