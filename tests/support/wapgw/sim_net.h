// Many client instances and the test gateway in one process, in simulated
// time, for programs that drive the instances from an event loop.
//
// Each installed instance gets sockets of its own on the client's side
// (127.0.0.1, a port per socket); they all share one clock, which moves only
// inside poll(): as poll(2) does for real descriptors, it waits, running the
// gateway meanwhile, until one of the descriptors it is given has a
// datagram to read or the timeout has passed, and then jumps the clock
// there. Receive calls never move it (SimLink, for one polling instance,
// moves it in them instead).
//
//   wapgw::Gateway gw;
//   wapgw::SimNet net(gw);
//   for each instance: net.install(inst); SVC_wsp_setParam(inst, net.gatewayAddress().c_str(), ...);
//   for (;;) { ... SVC_wsp_getFds, SVC_wsp_getTimeout ...; net.poll(fds, n, timeout); ... SVC_wsp_process ... }
//
// Faults sit between the clients and the gateway, one set per direction,
// and one more for the datagrams to the instances' push listeners.
#pragma once

#include <poll.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "wapgw/bytes.h"
#include "wapgw/faults.h"
#include "wapgw/gateway.h"
#include "wapgw/sim_wire.h"

struct WspInstance;

namespace wapgw {

class SimNet : public SimWire {
 public:
  explicit SimNet(Gateway& gateway, uint32_t startMs = 100000, uint64_t seed = 1);

  // The instance's transport is this network from now on (the network must
  // outlive the instance's use of it).
  void install(WspInstance* inst);
  static constexpr uint32_t kClientIp = ipv4(127, 0, 0, 1);

  Faults& toGateway() { return toGateway_; }
  Faults& toClients() { return toClients_; }
  Faults& toListeners() { return toListeners_; }

  // poll(2) in simulated time over the descriptors the instances gave
  // (POLLIN only): POLLIN in revents of those that have a datagram, and how
  // many do; 0 once timeoutMs (-1: no limit) have passed without one.
  // Beyond hangAfterMs in all, a wait for ever stops the process.
  int poll(pollfd* fds, size_t count, int timeoutMs);

 private:
  struct Socket {
    Endpoint self;
    Endpoint peer;  // a session socket's gateway
    bool listener = false;
  };

  static SimNet* of(void* ctx) { return static_cast<SimNet*>(ctx); }
  static uint32_t seamNow(void* ctx);
  static int32_t seamOpen(void* ctx, uint32_t ip, uint16_t port, int32_t* socket);
  static int32_t seamSend(void* ctx, int32_t socket, const uint8_t* data, int32_t length);
  static int32_t seamRecv(void* ctx, int32_t socket, uint8_t* buffer, int32_t length);
  static int32_t seamClose(void* ctx, int32_t socket);
  static int32_t seamWait(void* ctx, const int32_t* sockets, int32_t count, uint32_t timeoutMs);
  static int32_t seamOpenListener(void* ctx, uint32_t ip, uint16_t port, int32_t* socket, uint16_t* bound);
  static int32_t seamRecvFrom(void* ctx, int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip,
                              uint16_t* port);

  int32_t newSocket(Socket s);
  void fromGateway(std::vector<Datagram> out) override;
  bool due(int32_t socket) const;
  uint32_t nextEvent(uint32_t until) const;
  // Moves the clock on, running the gateway, until ready() or `until`.
  template <class Ready>
  bool advance(uint32_t until, Ready ready);
  bool take(int32_t socket, Datagram& out);

  Faults toGateway_;
  Faults toClients_;
  Faults toListeners_;
  std::map<int32_t, Socket> sockets_;
  int32_t nextSocket_ = 1000;
  uint16_t nextPort_ = 40000;
};

}  // namespace wapgw
