// What the two simulated transports share (SimLink, one polling instance;
// SimNet, many instances in an event loop): the test gateway, one simulated
// clock, and the datagrams under way in each direction, in the order they
// arrive. How the clock moves, and which socket takes which datagram, is
// each transport's own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "wapgw/bytes.h"
#include "wapgw/faults.h"
#include "wapgw/gateway.h"

namespace wapgw {

class SimWire {
 public:
  SimWire(const SimWire&) = delete;
  SimWire& operator=(const SimWire&) = delete;

  std::string gatewayAddress() const { return dotted(gateway_.options().ip); }
  uint32_t now() const { return now_; }

  // Beyond this much simulated time in all, the client is taken to wait for
  // ever: the process stops with a message.
  uint32_t hangAfterMs = 30 * 60 * 1000;
  // Each datagram takes this long either way (so a request answered at once
  // still costs time, and a loop of them cannot stop the clock).
  uint32_t latencyMs = 1;

 protected:
  SimWire(Gateway& gateway, uint32_t startMs) : gateway_(gateway), now_(startMs), start_(startMs) {}
  virtual ~SimWire() = default;

  // Datagrams by arrival time, then by the order they were sent.
  using Queue = std::multimap<std::pair<uint32_t, uint64_t>, Datagram>;

  // a - b for two readings of a 32-bit clock that may wrap.
  static int32_t since(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
  void queue(Queue& q, Datagram d, uint32_t at) { q.emplace(std::make_pair(at, seq_++), std::move(d)); }
  // Puts d through the faults onto the queue: what they deliver arrives
  // latencyMs (and the fault's delay) from now.
  void send(Faults& faults, Queue& q, const Datagram& d);
  // Runs the gateway on every datagram for it and every timer of its that
  // are due now; what it sends goes to fromGateway.
  void pump();
  virtual void fromGateway(std::vector<Datagram> out) = 0;
  // Stops the process once the clock has passed hangAfterMs; `what` says
  // what waited.
  void checkHang(const char* what) const;

  Gateway& gateway_;
  uint32_t now_;
  uint32_t start_;
  uint64_t seq_ = 0;
  Queue toGw_;
  Queue toCl_;
};

}  // namespace wapgw
