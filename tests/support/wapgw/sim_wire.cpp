/*
 * Carries datagrams between client and gateway on simulated time: send queues what the faults
 * deliver, and pump hands the gateway due datagrams first, then due timers, until nothing is due.
 */
#include "wapgw/sim_wire.h"

#include <cstdio>
#include <cstdlib>

namespace wapgw {

void SimWire::send(Faults& faults, Queue& q, const Datagram& d) {
  for (Faults::Delivery& f : faults.apply(d.bytes))
    queue(q, Datagram{d.from, d.to, std::move(f.bytes)}, now_ + latencyMs + f.delayMs);
}

void SimWire::pump() {
  for (;;) {
    if (!toGw_.empty() && since(toGw_.begin()->first.first, now_) <= 0) {
      Datagram d = std::move(toGw_.begin()->second);
      // The entry leaves the queue before the gateway runs, so whatever fromGateway queues cannot
      // disturb it.
      toGw_.erase(toGw_.begin());
      fromGateway(gateway_.onDatagram(d, now_));
      continue;
    }
    const uint32_t deadline = gateway_.nextDeadline();
    if (deadline != kNever && since(deadline, now_) <= 0) {
      fromGateway(gateway_.onTimer(now_));
      continue;
    }
    return;
  }
}

void SimWire::checkHang(const char* what) const {
  if (since(now_, start_) > static_cast<int32_t>(hangAfterMs)) {
    std::fprintf(stderr, "simulated time passed %u ms: %s\n", hangAfterMs, what);
    std::abort();
  }
}

}  // namespace wapgw
