// A client instance and the test gateway, over either adapter: in-process
// simulated time (SimRig) or real UDP on 127.0.0.N (UdpRig). Scenario tests
// that must hold on both take a Rig; the others use SimRig directly.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "wapgw/drive.h"
#include "wapgw/gateway.h"
#include "wapgw/sim_link.h"
#include "wapgw/udp_gateway.h"
#include "wapstack/client.h"
#include "wapstack/log.h"

namespace scenario {

using wapgw::Bytes;

constexpr uint32_t kBigSdu = 150000;  // Client-SDU-Size for results above Kannel's 1400 default

class Rig {
 public:
  virtual ~Rig() = default;
  // Runs f on the gateway (under its lock where there is a thread).
  virtual void gateway(const std::function<void(wapgw::Gateway&)>& f) = 0;
  virtual wapgw::Pacer pacer() = 0;
  virtual std::string address() = 0;
  virtual const char* name() const = 0;
  // Lets time pass (without polling the client) until cond holds, at most ms.
  virtual bool waitFor(const std::function<bool()>& cond, uint32_t ms) = 0;
  bool exchangeEnded(const std::string& path, wapgw::Exchange::End end, uint32_t ms = 2000) {
    return waitFor(
        [&] {
          bool is = false;
          gateway([&](wapgw::Gateway& g) { is = g.lastFor(path) && g.lastFor(path)->end == end; });
          return is;
        },
        ms);
  }

  // A client of this type, begun (for 9201 the Connect is on its way).
  WspInstance* begin(uint32_t type = 9201, uint32_t sdu = kBigSdu, WspAuthCallback auth = nullptr) {
    inst = SVC_wsp_createInstance(3, auth, 0);
    attach(inst);
    SVC_wsp_setParam(inst, address().c_str(), type, sdu, sdu);
    EXPECT_EQ(SVC_wsp_begin(inst), 1);
    return inst;
  }
  // begin() and wait until the session is usable.
  WspInstance* connected(uint32_t type = 9201, uint32_t sdu = kBigSdu, WspAuthCallback auth = nullptr) {
    begin(type, sdu, auth);
    if (type == 9201) {
      EXPECT_EQ(wapgw::connect(pacer(), inst, 20000), 0) << name();
    }
    return inst;
  }
  wapgw::Fetch fetch(WapRequest* r, uint32_t limitMs = 60000) { return wapgw::fetch(pacer(), inst, r, limitMs); }
  static std::string url(const std::string& path) { return "http://origin.test" + path; }

  WspInstance* inst = nullptr;

 protected:
  virtual void attach(WspInstance*) {}
  // Derived rigs call this first in their destructors: the client may
  // still send (its Disconnect) while it ends.
  void closeClient() {
    if (!inst) return;
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
    inst = nullptr;
  }
};

class SimRig : public Rig {
 public:
  explicit SimRig(wapgw::GatewayOptions o = {}, uint64_t seed = 1) : gw(std::move(o)), link(gw, 100000, seed) {}
  ~SimRig() override { closeClient(); }
  bool waitFor(const std::function<bool()>& cond, uint32_t ms) override {
    for (uint32_t waited = 0; !cond(); waited += 10) {
      if (waited >= ms) return false;
      link.idle(10);
    }
    return true;
  }
  void gateway(const std::function<void(wapgw::Gateway&)>& f) override { f(gw); }
  wapgw::Pacer pacer() override { return link.pacer(); }
  std::string address() override { return link.gatewayAddress(); }
  const char* name() const override { return "simulated"; }

  wapgw::Gateway gw;
  wapgw::SimLink link;

 protected:
  void attach(WspInstance* i) override { link.install(i); }
};

class UdpRig : public Rig {
 public:
  explicit UdpRig(wapgw::GatewayOptions o = {}) : udp(std::move(o)) {}
  ~UdpRig() override { closeClient(); }
  bool waitFor(const std::function<bool()>& cond, uint32_t ms) override {
    uint32_t start = udp.pacer().now();
    while (!cond()) {
      if (udp.pacer().now() - start >= ms) return false;
      udp.pacer().pause();
    }
    return true;
  }
  void gateway(const std::function<void(wapgw::Gateway&)>& f) override {
    udp.with([&](wapgw::Gateway& g) { f(g); });
  }
  wapgw::Pacer pacer() override { return udp.pacer(); }
  std::string address() override { return udp.address(); }
  const char* name() const override { return "loopback"; }

  wapgw::UdpGateway udp;
};

inline std::unique_ptr<Rig> makeRig(const std::string& kind, wapgw::GatewayOptions o = {}) {
  if (kind == "loopback") return std::make_unique<UdpRig>(std::move(o));
  return std::make_unique<SimRig>(std::move(o));
}

inline std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Bodies compared with a readable message: sizes and the first difference.
inline ::testing::AssertionResult sameBody(const Bytes& got, const Bytes& want) {
  if (got == want) return ::testing::AssertionSuccess();
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                       << ", first difference at " << i;
}

// The library's diagnostic lines are not wanted in scenario output.
struct Quiet : ::testing::Environment {
  void SetUp() override { SVC_common_setLogSink(SVC_common_logDiscard, nullptr); }
  void TearDown() override { SVC_common_setLogSink(nullptr, nullptr); }
};
inline ::testing::Environment* const kQuiet = ::testing::AddGlobalTestEnvironment(new Quiet);

}  // namespace scenario
