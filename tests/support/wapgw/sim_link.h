// The client and the test gateway in one process, in simulated time.
//
// install() puts the link into the client's transport seam (WapIo): the
// client's clock is the link's, its sends go through the client-to-gateway
// faults into the gateway, and the gateway's output comes back through the
// other direction's faults on the client's receive calls. Time moves only
// inside those receive calls, and only when neither side has anything to do
// now: the clock then jumps to the earliest of the next datagram, the
// gateway's next deadline, the client's next timer tick and `maxIdleStepMs`
// ahead. A run of tens of simulated seconds takes milliseconds.
//
//   wapgw::Gateway gw;
//   wapgw::SimLink link(gw);
//   WspInstance* c = SVC_wsp_createInstance(3, nullptr, 0);
//   link.install(c);
//   SVC_wsp_setParam(c, link.gatewayAddress().c_str(), 9201, 8000, 8000);
//   ... poll with SVC_wsp_peekReady / SVC_wsp_peekGetData (see drive.h)
//
// The client may also listen (its push listener, a second socket bound to
// an address and port): datagrams the gateway sends to that endpoint, such
// as connectionless pushes, arrive there, with their sender.
//
// The receive call returns a datagram's full length even when it is larger
// than the client's buffer, copying only what fits (as recv with MSG_TRUNC
// does). The client's tick deadline is the library's own
// (fnWDP_MsUntilTick); the idle step bounds how late anything else could be
// served.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "wapgw/bytes.h"
#include "wapgw/drive.h"
#include "wapgw/faults.h"
#include "wapgw/gateway.h"
#include "wapgw/sim_wire.h"
#include "wapgw/trace.h"

struct WspInstance;

namespace wapgw {

class SimLink : public SimWire {
 public:
  explicit SimLink(Gateway& gateway, uint32_t startMs = 100000, uint64_t seed = 1);

  // The instance's transport is this link from now on (until it is
  // destroyed; the link must outlive its use).
  void install(WspInstance* inst);

  Faults& toGateway() { return toGateway_; }
  Faults& toClient() { return toClient_; }
  Gateway& gateway() { return gateway_; }

  Pacer pacer();
  // Lets `ms` of simulated time pass without the client polling (its
  // datagrams wait in the link until it polls again).
  void idle(uint32_t ms);
  // A raw datagram to the client, from the gateway it talks to.
  void injectToClient(Bytes bytes, uint32_t afterMs = 0);

  const std::vector<TraceRecord>& trace() const { return trace_; }
  uint64_t recvCalls() const { return recvCalls_; }
  Endpoint clientEndpoint() const { return client_; }
  // Where the client's listener is bound (port 0 until it listens).
  Endpoint listenerEndpoint() const { return listener_; }

  // The longest the clock moves in one step while nothing is due (hangAfterMs
  // and latencyMs: SimWire).
  uint32_t maxIdleStepMs = 1000;

  // The seam's functions (ctx is the link).
  static uint32_t seamNow(void* ctx);
  static int32_t seamOpen(void* ctx, uint32_t ip, uint16_t port, int32_t* socket);
  static int32_t seamSend(void* ctx, int32_t socket, const uint8_t* data, int32_t length);
  static int32_t seamRecv(void* ctx, int32_t socket, uint8_t* buffer, int32_t length);
  static int32_t seamClose(void* ctx, int32_t socket);
  // The seam's wait: returns 1 when a datagram is due within timeoutMs for
  // one of the count sockets (the session socket, the listener; the clock
  // moved to it), else 0 with the clock moved on by timeoutMs.
  static int32_t seamWait(void* ctx, const int32_t* sockets, int32_t count, uint32_t timeoutMs);
  // The push listener: bound to ip (0: the client's address) and port (0:
  // one picked here); its receive gives the sender.
  static int32_t seamOpenListener(void* ctx, uint32_t ip, uint16_t port, int32_t* socket, uint16_t* bound);
  static int32_t seamRecvFrom(void* ctx, int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip,
                              uint16_t* port);

 private:
  void fromGateway(std::vector<Datagram> out) override;
  bool clientHasDatagram() const;
  // A datagram is due for the endpoint of one of these sockets.
  bool dueFor(const int32_t* sockets, int32_t count) const;
  // Moves the clock on when nothing is due for the client (a receive call).
  void idleStep();
  // The first datagram due for this endpoint, taken off the queue; false
  // when none is due. Datagrams for sockets since closed are dropped.
  bool takeDue(Endpoint to, Datagram& out);
  int32_t hand(Datagram& d, uint8_t* buffer, int32_t length);
  uint32_t nextEvent() const;
  uint32_t clientTickDue() const;

  Faults toGateway_;
  Faults toClient_;
  WspInstance* inst_ = nullptr;
  Endpoint client_{ipv4(127, 0, 0, 1), 0};
  Endpoint peer_;  // where the client's socket is connected
  int32_t socket_ = 0;
  int opens_ = 0;
  Endpoint listener_{0, 0};
  int32_t listenerSocket_ = 0;
  std::vector<TraceRecord> trace_;
  uint64_t recvCalls_ = 0;
  uint32_t lastIdleAt_ = 0;
  bool lastWasIdle_ = false;
};

}  // namespace wapgw
