// The test gateway on real UDP: a thread serving 127.0.0.N on ports 9200
// and 9201 (and holding 2948 there, where its connectionless pushes go by
// default). N is chosen by trying to bind, under the same lock as
// scripts/gateway.py, so tests in other processes and worktrees never
// collide. Point the client at it with
//   SVC_wsp_setParam(inst, gw.address().c_str(), 9201 /* or 9200 */, ...);
// Everything that touches the gateway or the faults runs under its lock:
//   gw.with([](wapgw::Gateway& g) { g.origin().serve(...); });
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "wapgw/drive.h"
#include "wapgw/faults.h"
#include "wapgw/gateway.h"
#include "wapgw/trace.h"

namespace wapgw {

class UdpGateway {
 public:
  // Binds and starts serving; throws std::runtime_error when no address is free.
  explicit UdpGateway(GatewayOptions options = {}, uint64_t seed = 1);
  ~UdpGateway();
  UdpGateway(const UdpGateway&) = delete;
  UdpGateway& operator=(const UdpGateway&) = delete;

  uint32_t ip() const { return ip_; }
  std::string address() const { return dotted(ip_); }

  template <class F>
  auto with(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(gateway_);
  }
  template <class F>
  auto withFaults(F f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(toGateway_, toClient_);
  }

  // Real milliseconds, and a pause of about one between polls.
  Pacer pacer() const;
  // The datagrams as they crossed the gateway's sockets.
  std::vector<TraceRecord> trace();
  // A datagram that arrived on 127.0.0.N:2948 (a connectionless push), or
  // nothing within timeoutMs.
  std::optional<Bytes> receivePush(uint32_t timeoutMs);

 private:
  void run();
  uint32_t clock() const;
  void sendOut(const Datagram& d);

  Gateway gateway_;
  Faults toGateway_;
  Faults toClient_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  uint32_t ip_ = 0;
  int wsp_ = -1;
  int wtp_ = -1;
  int push_ = -1;
  uint64_t startNs_ = 0;
  std::vector<TraceRecord> trace_;
  std::vector<std::pair<uint32_t, Datagram>> toClientLater_;
  std::vector<std::pair<uint32_t, Datagram>> toGatewayLater_;
};

}  // namespace wapgw
