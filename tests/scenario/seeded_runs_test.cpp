// Seeded fault runs in simulated time: a 30 KB segmented result and a 10 KB
// segmented invoke, each through loss, duplication and reordering of 10 to
// 30 % in both directions (the rates drawn from the seed). Every run must
// deliver exactly the bytes sent, or fail cleanly (a negative result)
// within the retransmission limits.
#include <cstdio>

#include "rig.h"

using namespace scenario;
using wapgw::GatewayOptions;
using wapgw::Response;

namespace {

constexpr uint32_t kTick = 4000;

// The longest a run may take: the gateway resends a result up to 8 times,
// 7 s apart, then aborts; the client's retransmission timer fires at most
// maxRcr + 1 times per transaction, each at most 3 ticks after it was
// armed, and a tick is at most one interval late while traffic flows.
uint32_t boundMs(const GatewayOptions& g, int32_t maxRcr) {
  uint32_t gateway = g.resendMs * static_cast<uint32_t>(g.maxResends + 1);
  uint32_t client = static_cast<uint32_t>(maxRcr + 1) * 3 * 2 * kTick;
  return gateway + client;
}

enum class Transfer { Result30KB, Invoke10KB };

struct Mix {
  const char* name;
  Transfer transfer;
  bool loss, duplication, reordering;
  bool gatewayWaitsForGroupAcks = true;
  bool mangling = false;  // truncation and corruption too: nothing can tell such bytes from sound ones
  friend void PrintTo(const Mix& m, std::ostream* os) { *os << m.name; }
};

struct Outcome {
  bool exact = false;      // the bytes sent, end to end
  bool clean = false;      // a negative result within the bound
  int32_t code = 0;
  uint32_t tookMs = 0;
  std::string faults;
};

wapgw::FaultRates ratesFor(const Mix& m, wapgw::Rng& rng) {
  auto rate = [&](bool on) { return on ? 0.10 + 0.20 * static_cast<double>(rng.below(1001)) / 1000.0 : 0.0; };
  wapgw::FaultRates r;
  r.drop = rate(m.loss);
  r.duplicate = rate(m.duplication);
  r.reorder = rate(m.reordering);
  r.truncate = r.corrupt = m.mangling ? 0.10 : 0.0;
  return r;
}

// Summary the origin answers a Post with, so the client's reply proves what
// the gateway reassembled.
wapgw::Bytes summaryOf(const wapgw::Bytes& b) {
  char s[48];
  std::snprintf(s, sizeof s, "len=%zu fnv=%08x", b.size(), wapgw::fnv1a(b));
  return wapgw::bytesOf(s);
}

Outcome runOnce(const Mix& mix, uint64_t seed) {
  GatewayOptions o;
  o.waitForGroupAck = mix.gatewayWaitsForGroupAcks;
  SimRig rig(o, seed);
  wapgw::Bytes body = wapgw::patternBody(mix.transfer == Transfer::Result30KB ? 30000 : 10240,
                                         static_cast<uint32_t>(seed));
  rig.gw.origin().serve("/big", Response::ok(body));
  rig.gw.origin().handle("/post", [](const wapgw::Request& q) { return Response::ok(summaryOf(q.body)); });
  WspInstance* c = rig.connected();
  Outcome run;
  if (SVC_wsp_getSessionState(c) != 2) return run;
  wapgw::Rng rng(seed);
  rig.link.toGateway().rates = ratesFor(mix, rng);
  rig.link.toClient().rates = ratesFor(mix, rng);
  WapRequest* r = mix.transfer == Transfer::Result30KB
                      ? SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr)
                      : SVC_wsp_post(c, Rig::url("/post").c_str(), body.data(), static_cast<uint32_t>(body.size()),
                                     nullptr, "application/octet-stream");
  uint32_t bound = boundMs(rig.gw.options(), SVC_wsp_getMaxRcr(c));
  auto f = rig.fetch(r, bound);
  run.code = f.code;
  run.tookMs = f.tookMs;
  run.faults = "to gateway " + rig.link.toGateway().summary() + "; to client " + rig.link.toClient().summary();
  run.clean = !f.ok() && !f.timedOut;
  if (mix.transfer == Transfer::Result30KB) {
    run.exact = f.ok() && f.body == body;
  } else {
    // Every Post the origin saw carried exactly the body, and the reply
    // says so.
    bool allExact = true;
    for (const auto& q : rig.gw.origin().requests()) allExact = allExact && q.body == body;
    run.exact = f.ok() && allExact && f.body == summaryOf(body);
  }
  return run;
}

class SeededRuns : public ::testing::TestWithParam<Mix> {
 protected:
  // Runs the seeds and reports the ones that neither delivered exactly nor
  // failed cleanly.
  void runSeeds(uint64_t first, int count) {
    int exact = 0, clean = 0, other = 0;
    std::string bad;
    for (uint64_t seed = first; seed < first + static_cast<uint64_t>(count); ++seed) {
      Outcome r = runOnce(GetParam(), seed);
      if (r.exact) {
        ++exact;
      } else if (r.clean) {
        ++clean;
      } else if (GetParam().mangling && r.code != WSP_PENDING) {
        ++other;
      } else {
        bad += "\n  seed " + std::to_string(seed) + ": code " + std::to_string(r.code) + " after " +
               std::to_string(r.tookMs) + " ms (" + r.faults + ")";
      }
    }
    std::printf("%s: %d runs, %d exact, %d failed cleanly, %d ended with other bytes\n", GetParam().name, count, exact,
                clean, other);
    EXPECT_TRUE(bad.empty()) << "runs that were neither exact nor a clean failure:" << bad;
  }
};

}  // namespace

TEST_P(SeededRuns, DeliverExactlyOrFailCleanly) { runSeeds(1, 150); }

INSTANTIATE_TEST_SUITE_P(Transfers, SeededRuns,
                         ::testing::Values(Mix{"Result30KB", Transfer::Result30KB, true, true, true},
                                           Mix{"Invoke10KB", Transfer::Invoke10KB, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// With datagrams also cut short and changed (WTP has no checksum, and the
// link bypasses UDP's), any body may come out: a run must only end, within
// the bound, without a crash.
INSTANTIATE_TEST_SUITE_P(Mangled, SeededRuns,
                         ::testing::Values(Mix{"Result30KB", Transfer::Result30KB, true, true, true, true, true},
                                           Mix{"Invoke10KB", Transfer::Invoke10KB, true, true, true, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Fault 8 (mended): from a gateway that sends its groups back to back,
// segments of the next group that overtook the current group's end were
// stored in its slots and reassembled twice (seeds 16, 26, 52, 108 and 113
// gave a 32800-byte body for the 30000 bytes sent).
INSTANTIATE_TEST_SUITE_P(Fault8_GatewayNotWaitingForGroupAcks, SeededRuns,
                         ::testing::Values(Mix{"Result30KBReordering", Transfer::Result30KB, false, false, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
