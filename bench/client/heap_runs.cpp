#include "client/heap_runs.h"

#include <algorithm>

#include "client/content.h"
#include "client/heap_count.h"
#include "client/requests.h"
#include "wapgw/drive.h"
#include "wapgw/gateway.h"
#include "wapgw/sim_link.h"
#include "wapstack/client.h"

namespace heapruns {
namespace {

constexpr int kInFlight = 3;   // the instance's method slots
constexpr int kFinished = 50;  // transactions finished back to back, well within one tick

double slope(const std::vector<double>& x, const std::vector<double>& y) {
  const double n = static_cast<double>(x.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    sx += x[i];
    sy += y[i];
    sxx += x[i] * x[i];
    sxy += x[i] * y[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

wapgw::GatewayOptions quietGateway() {
  wapgw::GatewayOptions o;
  o.recordWire = false;  // thousands of requests
  return o;
}

// A client connected to the test gateway in simulated time; heap() is what
// the client holds beyond the thread's heap before the instance was made.
struct SimSession {
  wapgw::Gateway gw{quietGateway()};
  wapgw::SimLink link{gw};
  WspInstance* inst = nullptr;
  int64_t before = 0;
  std::string error;

  SimSession() {
    content::serve(gw.origin(), content::kHeldMs);
    before = heapcount::live().bytes;
    inst = SVC_wsp_createInstance(kInFlight, nullptr, 0);
    if (!inst) {
      error = "no instance";
      return;
    }
    link.install(inst);
    SVC_wsp_setParam(inst, link.gatewayAddress().c_str(), 9201, 8000, 8000);
    if (SVC_wsp_begin(inst) != 1 || wapgw::connect(link.pacer(), inst, 60000) != 0)
      error = "the session did not connect";
    settle();
  }
  ~SimSession() { requests::release(inst); }
  SimSession(const SimSession&) = delete;
  SimSession& operator=(const SimSession&) = delete;

  int64_t heap() const { return heapcount::live().bytes - before; }
  // Polls without traffic until every finished transaction is gone.
  void settle() { wapgw::pollFor(link.pacer(), inst, nullptr, kSettleMs); }
  // One request of the small page; true when all of it came.
  bool fetchSmall() {
    WapRequest* r = SVC_wsp_get(inst, content::url(content::kSmall).c_str(), nullptr);
    return requests::finish(inst, r) == static_cast<int32_t>(content::kSmallBytes);
  }
  // A first request and its wait, so that nothing made once shows as growth.
  void warmUp() {
    if (!fetchSmall()) error = "a request of the small page failed";
    settle();
  }
  size_t heldAtGateway() const {
    return static_cast<size_t>(std::count_if(gw.exchanges().begin(), gw.exchanges().end(), [](const auto& e) {
      return e.kind == wapgw::Exchange::Kind::Method && e.end == wapgw::Exchange::End::Open;
    }));
  }
};

// What the process makes once, on the first use of the stack, is nobody's
// per-instance heap: a throwaway session takes it before anything is counted.
void warmProcess() {
  SimSession once;
  once.warmUp();
}

}  // namespace

Session session() {
  warmProcess();
  Session out;
  SimSession s;
  out.idleConnected = s.heap();

  std::vector<double> count{0}, bytes{static_cast<double>(s.heap())};
  std::vector<WapRequest*> held;
  for (int i = 1; i <= kInFlight && s.error.empty(); ++i) {
    held.push_back(SVC_wsp_get(s.inst, content::url(content::kHeld).c_str(), nullptr));
    for (int polls = 0; s.heldAtGateway() < held.size() && polls < 100; ++polls) {
      uint8_t* data = nullptr;
      SVC_wsp_peekGetData(s.inst, held.back(), &data);
    }
    if (s.heldAtGateway() < held.size()) s.error = "a request did not reach the gateway";
    count.push_back(i);
    bytes.push_back(static_cast<double>(s.heap()));
  }
  out.perInFlight = slope(count, bytes);
  for (WapRequest* r : held) SVC_wsp_delRequest(s.inst, r);
  s.settle();

  s.warmUp();
  const int64_t base = s.heap();
  for (int i = 0; i < kFinished && s.error.empty(); ++i)
    if (!s.fetchSmall()) s.error = "a request of the small page failed";
  out.finished = kFinished;
  out.perFinished = static_cast<double>(s.heap() - base) / kFinished;
  s.settle();
  out.perFinishedAfter = static_cast<double>(s.heap() - base) / kFinished;
  out.error = s.error;
  return out;
}

Steady steady(uint32_t perSecond, uint32_t durationMs, uint32_t sampleMs) {
  warmProcess();
  Steady out;
  SimSession s;
  s.warmUp();
  const int64_t base = s.heap();
  const uint32_t start = s.link.now();
  uint32_t nextSample = 0;
  for (uint32_t i = 0; s.error.empty(); ++i) {
    const uint32_t due = i * 1000 / perSecond;  // since start
    while (nextSample <= std::min(due, durationMs)) {
      out.samples.push_back(Sample{nextSample, s.heap() - base, static_cast<int>(i)});
      nextSample += sampleMs;
    }
    if (due >= durationMs) break;
    if (s.link.now() - start < due) s.link.idle(due - (s.link.now() - start));
    if (!s.fetchSmall()) s.error = "a request of the small page failed";
  }
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (const Sample& x : out.samples)
    if (x.atMs >= kWaitMs + kTickMs) {
      low = std::min(low, x.bytes);
      high = std::max(high, x.bytes);
    }
  out.rangeAfterWait = high >= low ? high - low : 0;
  out.error = s.error;
  return out;
}

}  // namespace heapruns
