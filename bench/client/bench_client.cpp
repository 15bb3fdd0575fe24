// The WAP client against the test gateway on loopback (wapgw::UdpGateway, a
// thread of this process), beside plain UDP between two sockets on loopback:
//
//   BM_PingPong/blocking, /busy   round trips with an echo thread, the answer
//                                 awaited in a blocking recv or by spinning
//                                 on a non-blocking one
//   BM_Session/1, /3              GETs of a small page over a WSP session,
//                                 1 or 3 in flight, each read with the
//                                 blocking SVC_wsp_getData and deleted
//   BM_Connectionless             the same on 9200, one at a time
//   BM_SegmentedResult            a 100 KB page over the session
//   BM_UdpBulk                    100 KB as 1,400-byte datagrams from one
//                                 socket to another, received and counted
//   BM_WaitCpu/getData, /ready    the thread's CPU time while SVC_wsp_getData
//                                 waits for a reply the origin delays, and
//                                 while SVC_wsp_ready waits for a Connect the
//                                 gateway receives that much later
//   BM_EventLoop                  100 sessions on one thread around poll,
//                                 each with one GET of the small page in
//                                 flight (event_loop.h), read with
//                                 SVC_wsp_peekGetData and opened again
//   BM_EventLoopIdle              100 connected sessions and a push listener
//                                 in that loop, nothing to do: the thread's
//                                 CPU share over the wait
//   BM_Heap/session, /steady      the client's heap in simulated time
//                                 (heap_runs.h)
//   BM_LossSoak                   50 KB pages through a link losing 5 % each
//                                 way, in simulated time (loss_soak.h): the
//                                 distribution of the page times
//   BM_Kannel                     a session GET through Kannel, when
//                                 WAP_GATEWAY and WAP_ORIGIN name one
//                                 (scripts/gateway.py sets them)
//
// scripts/bench_client.py runs it with repetitions in random interleaving
// and writes docs/perf/client.md. --wait_ms=N sets the waits of BM_WaitCpu
// (default 3000); a smoke run uses a short one.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/content.h"
#include "client/event_loop.h"
#include "client/heap_count.h"
#include "client/heap_runs.h"
#include "client/loss_soak.h"
#include "client/requests.h"
#include "client/udp_peers.h"
#include "wapgw/udp_gateway.h"
#include "wapgw/wsp_wire.h"
#include "wapgw/wtp_wire.h"
#include "wapstack/client.h"
#include "wapstack/log.h"
#include "wapstack/push_receive.h"

namespace {

constexpr size_t kPingBytes = 100;      // about a small Result
constexpr size_t kDatagramBytes = 1400; // the gateway's segment size
uint32_t gWaitMs = 3000;

// The calling thread's CPU time, user and system, to the nanosecond.
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

wapgw::GatewayOptions loopbackOptions() {
  wapgw::GatewayOptions o;
  o.recordWire = false;
  return o;
}

// A gateway of its own for each run of a benchmark (what it records of its
// exchanges goes with it) and a client instance pointed at it.
struct Loopback {
  wapgw::UdpGateway gw{loopbackOptions()};
  WspInstance* inst = nullptr;

  Loopback(uint32_t type, uint32_t slots, uint32_t sdu) {
    gw.with([](wapgw::Gateway& g) { content::serve(g.origin(), gWaitMs); });
    inst = SVC_wsp_createInstance(slots, nullptr, 0);
    if (inst) SVC_wsp_setParam(inst, gw.address().c_str(), type, sdu, sdu);
  }
  ~Loopback() { requests::release(inst); }
  Loopback(const Loopback&) = delete;
  Loopback& operator=(const Loopback&) = delete;

  // Begins the session and, for 9201, waits with SVC_wsp_ready.
  bool begin(uint32_t type) { return inst && SVC_wsp_begin(inst) == 1 && (type != 9201 || SVC_wsp_ready(inst) == 0); }
};

using requests::finish;

WapRequest* get(WspInstance* inst, const std::string& url) { return SVC_wsp_get(inst, url.c_str(), nullptr); }

void fail(benchmark::State& state, const char* what, int32_t code) {
  state.SkipWithError((std::string(what) + " failed with " + std::to_string(code)).c_str());
}

// The share of the run's wall time the client's thread spent on the CPU.
void reportCpuShare(benchmark::State& state, double cpu, double wall) {
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
}

// The client thread's CPU time per transaction, in microseconds.
void reportCpuPerTransaction(benchmark::State& state, double cpu) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["cpu_us_per_tx"] = n > 0 ? cpu * 1e6 / n : 0;
}

// ---- plain UDP -----------------------------------------------------------

void BM_PingPong(benchmark::State& state) {
  const bool busy = state.range(0) == 1;
  udppeers::Echo echo;
  const int s = echo.ok() ? udppeers::connectedTo(echo.address()) : -1;
  if (s < 0) {
    state.SkipWithError("no loopback sockets");
    return;
  }
  std::vector<uint8_t> buffer(kPingBytes, 0x5A);
  const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
  for (auto _ : state) {
    if (!(busy ? udppeers::roundTripBusy : udppeers::roundTripBlocking)(s, buffer.data(), buffer.size())) {
      state.SkipWithError("a round trip failed");
      break;
    }
  }
  reportCpuShare(state, threadCpuSeconds() - cpu0, wallSeconds() - wall0);
  state.SetItemsProcessed(state.iterations());
  ::close(s);
}
BENCHMARK(BM_PingPong)->Arg(0)->Arg(1)->ArgName("busy")->UseRealTime();

void BM_UdpBulk(benchmark::State& state) {
  const int to = udppeers::bindLoopback();
  const int from = to >= 0 ? udppeers::connectedTo(udppeers::addressOf(to)) : -1;
  if (from < 0) {
    state.SkipWithError("no loopback sockets");
    return;
  }
  std::vector<uint8_t> buffer(kDatagramBytes, 0x5A);
  for (auto _ : state) {
    if (!udppeers::bulk(from, to, content::kBigBytes, kDatagramBytes, buffer.data())) {
      state.SkipWithError("datagrams were lost");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content::kBigBytes));
  ::close(from);
  ::close(to);
}
BENCHMARK(BM_UdpBulk)->UseRealTime();

// ---- the client on loopback ------------------------------------------------

void BM_Session(benchmark::State& state) {
  const auto inFlight = static_cast<size_t>(state.range(0));
  Loopback lb(9201, static_cast<uint32_t>(inFlight), 8000);
  if (!lb.begin(9201)) {
    state.SkipWithError("the session did not connect");
    return;
  }
  const std::string url = content::url(content::kSmall);
  std::deque<WapRequest*> open;
  while (open.size() < inFlight) open.push_back(get(lb.inst, url));
  const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
  for (auto _ : state) {
    // The oldest is read; the others' replies are taken in by the same polls.
    WapRequest* r = open.front();
    open.pop_front();
    const int32_t n = finish(lb.inst, r);
    if (n != static_cast<int32_t>(content::kSmallBytes)) {
      fail(state, "a session GET", n);
      break;
    }
    open.push_back(get(lb.inst, url));
  }
  reportCpuShare(state, threadCpuSeconds() - cpu0, wallSeconds() - wall0);
  reportCpuPerTransaction(state, threadCpuSeconds() - cpu0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Session)->Arg(1)->Arg(3)->ArgName("in_flight")->UseRealTime();

void BM_Connectionless(benchmark::State& state) {
  Loopback lb(9200, 1, 8000);
  if (!lb.begin(9200)) {
    state.SkipWithError("no connectionless session");
    return;
  }
  const std::string url = content::url(content::kSmall);
  const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
  for (auto _ : state) {
    const int32_t n = finish(lb.inst, get(lb.inst, url));
    if (n != static_cast<int32_t>(content::kSmallBytes)) {
      fail(state, "a connectionless GET", n);
      break;
    }
  }
  reportCpuShare(state, threadCpuSeconds() - cpu0, wallSeconds() - wall0);
  reportCpuPerTransaction(state, threadCpuSeconds() - cpu0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Connectionless)->UseRealTime();

void BM_SegmentedResult(benchmark::State& state) {
  Loopback lb(9201, 1, content::kBigSdu);
  if (!lb.begin(9201)) {
    state.SkipWithError("the session did not connect");
    return;
  }
  const std::string url = content::url(content::kBig);
  for (auto _ : state) {
    const int32_t n = finish(lb.inst, get(lb.inst, url));
    if (n != static_cast<int32_t>(content::kBigBytes)) {
      fail(state, "the 100 KB GET", n);
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content::kBigBytes));
}
BENCHMARK(BM_SegmentedResult)->UseRealTime();

// ---- CPU while waiting -------------------------------------------------------

bool isConnect(const wapgw::Bytes& datagram) {
  const auto pdu = wapgw::wtp::parse(datagram);
  return pdu && pdu->type == wapgw::wtp::kInvoke && !pdu->data.empty() && pdu->data[0] == wapgw::wsp::kConnect;
}

void reportWait(benchmark::State& state, double cpu, double wall) {
  state.counters["cpu_s"] = cpu;
  state.counters["wall_s"] = wall;
  reportCpuShare(state, cpu, wall);
}

void BM_WaitCpu(benchmark::State& state) {
  const bool ready = state.range(0) == 1;
  Loopback lb(9201, 1, 8000);
  if (ready)
    lb.gw.withFaults([](wapgw::Faults& toGateway, wapgw::Faults&) { toGateway.delayNext(isConnect, gWaitMs); });
  // For the ready case only the Connect goes out here; SVC_wsp_ready is timed.
  const bool begun = ready ? lb.inst && SVC_wsp_begin(lb.inst) == 1 : lb.begin(9201);
  if (!begun) {
    state.SkipWithError("the session did not begin");
    return;
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    WapRequest* r = ready ? nullptr : get(lb.inst, content::url(content::kSlow));
    const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
    const int32_t n = ready ? SVC_wsp_ready(lb.inst) : finish(lb.inst, r);
    cpu = threadCpuSeconds() - cpu0;
    wall = wallSeconds() - wall0;
    const int32_t want = ready ? 0 : static_cast<int32_t>(content::kSmallBytes);
    if (n != want) {
      fail(state, ready ? "SVC_wsp_ready" : "the slow GET", n);
      break;
    }
  }
  reportWait(state, cpu, wall);
}
BENCHMARK(BM_WaitCpu)->Arg(0)->Arg(1)->ArgName("ready")->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// ---- many instances in one event loop ----------------------------------------

constexpr size_t kLoopInstances = 100;

// A gateway of its own and kLoopInstances connected sessions with it.
struct Many {
  wapgw::UdpGateway gw{loopbackOptions()};
  std::vector<WspInstance*> all;
  Many() {
    gw.with([](wapgw::Gateway& g) { content::serve(g.origin(), gWaitMs); });
    all = eventloop::connectSessions(gw.address(), kLoopInstances, 1);
  }
  ~Many() {
    for (WspInstance* w : all) requests::release(w);
  }
  Many(const Many&) = delete;
  Many& operator=(const Many&) = delete;
};

void BM_EventLoop(benchmark::State& state) {
  Many many;
  if (many.all.empty()) {
    state.SkipWithError("the sessions did not connect");
    return;
  }
  const std::string url = content::url(content::kSmall);
  std::vector<WapRequest*> open;
  for (WspInstance* w : many.all) open.push_back(get(w, url));
  eventloop::Loop loop(many.all);
  size_t completed = 0;  // finished by the last turn, not yet counted as iterations
  const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
  for (auto _ : state) {
    while (completed == 0) {
      for (size_t i : loop.turn(1000)) {
        uint8_t* data = nullptr;
        const int32_t n = SVC_wsp_peekGetData(many.all[i], open[i], &data);
        if (n == WSP_PENDING) continue;
        std::free(data);
        SVC_wsp_delRequest(many.all[i], open[i]);
        if (n != static_cast<int32_t>(content::kSmallBytes)) {
          fail(state, "a session GET in the loop", n);
          return;
        }
        open[i] = get(many.all[i], url);
        ++completed;
      }
    }
    --completed;
  }
  reportCpuShare(state, threadCpuSeconds() - cpu0, wallSeconds() - wall0);
  reportCpuPerTransaction(state, threadCpuSeconds() - cpu0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EventLoop)->UseRealTime();

void BM_EventLoopIdle(benchmark::State& state) {
  Many many;
  WspInstance* listener = SVC_wsp_createInstance(1, nullptr, 0);
  if (many.all.empty() || !listener) {
    state.SkipWithError("the sessions did not connect");
    requests::release(listener);
    return;
  }
  SVC_wsp_setParam(listener, many.gw.address().c_str(), 2948, 8000, 8000);
  if (SVC_wsp_listenPush(listener, "127.0.0.1", 0) != 1 || SVC_wsp_begin(listener) != 1) {
    state.SkipWithError("the listener did not begin");
    requests::release(listener);
    return;
  }
  std::vector<WspInstance*> all = many.all;
  all.push_back(listener);
  eventloop::Loop loop(all);
  // The Connects' finished transactions wait out their 4 ticks first (the
  // instances tick meanwhile); then nothing is left to do. A smoke run with
  // short waits does not wait for them.
  const double settleS = gWaitMs >= 1000 ? 4 * 4.0 + 1 : 0;
  for (const double start = wallSeconds(); wallSeconds() - start < settleS;) loop.turn(1000);
  double cpu = 0, wall = 0, turns = 0;
  for (auto _ : state) {
    const double cpu0 = threadCpuSeconds(), wall0 = wallSeconds();
    while (wallSeconds() - wall0 < gWaitMs / 1000.0) {
      const int left = static_cast<int>((gWaitMs / 1000.0 - (wallSeconds() - wall0)) * 1000) + 1;
      loop.turn(left);
      ++turns;
    }
    cpu = threadCpuSeconds() - cpu0;
    wall = wallSeconds() - wall0;
  }
  state.counters["turns"] = turns;
  reportWait(state, cpu, wall);
  requests::release(listener);
}
BENCHMARK(BM_EventLoopIdle)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// ---- heap, in simulated time ---------------------------------------------------

void BM_HeapSession(benchmark::State& state) {
  if (!heapcount::active()) {
    state.SkipWithError("the allocation wrappers are not linked in");
    return;
  }
  heapruns::Session h;
  for (auto _ : state) h = heapruns::session();
  if (!h.error.empty()) state.SkipWithError(h.error.c_str());
  state.counters["idle_connected_bytes"] = static_cast<double>(h.idleConnected);
  state.counters["per_in_flight_bytes"] = h.perInFlight;
  state.counters["per_finished_bytes"] = h.perFinished;
  state.counters["per_finished_after_wait_bytes"] = h.perFinishedAfter;
  state.counters["finished"] = h.finished;
}
BENCHMARK(BM_HeapSession)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

void BM_HeapSteady(benchmark::State& state) {
  if (!heapcount::active()) {
    state.SkipWithError("the allocation wrappers are not linked in");
    return;
  }
  heapruns::Steady h;
  for (auto _ : state) h = heapruns::steady(50, 60000, 5000);
  if (!h.error.empty()) state.SkipWithError(h.error.c_str());
  char name[32];
  for (const heapruns::Sample& x : h.samples) {
    std::snprintf(name, sizeof name, "at_%02us_bytes", x.atMs / 1000);
    state.counters[name] = static_cast<double>(x.bytes);
  }
  state.counters["range_after_wait_bytes"] = static_cast<double>(h.rangeAfterWait);
  state.counters["requests"] = h.samples.empty() ? 0 : h.samples.back().requests;
}
BENCHMARK(BM_HeapSteady)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// ---- pages through loss, in simulated time --------------------------------------

void BM_LossSoak(benchmark::State& state) {
  losssoak::Soak s;
  for (auto _ : state) s = losssoak::run(50 * 1024, gWaitMs >= 1000 ? 200 : 5, 0.05, 11);
  if (!s.error.empty()) state.SkipWithError(s.error.c_str());
  std::vector<uint32_t> ms = s.pageMs;
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) {
    return ms.empty() ? 0.0 : ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))];
  };
  state.counters["pages"] = static_cast<double>(ms.size());
  state.counters["failed"] = s.failed;
  state.counters["dropped"] = s.dropped;
  state.counters["min_ms"] = at(0);
  state.counters["p50_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = at(1);
  double mean = 0;
  for (uint32_t x : ms) mean += x;
  state.counters["mean_ms"] = ms.empty() ? 0 : mean / static_cast<double>(ms.size());
  // How many pages took no retransmission wait at all (under a tick).
  state.counters["under_4s"] =
      static_cast<double>(std::count_if(ms.begin(), ms.end(), [](uint32_t x) { return x < 4000; }));
}
BENCHMARK(BM_LossSoak)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// ---- through Kannel ----------------------------------------------------------------

void BM_Kannel(benchmark::State& state, std::string gateway, std::string origin) {
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  if (inst) SVC_wsp_setParam(inst, gateway.c_str(), 9201, 8000, 8000);
  if (!inst || SVC_wsp_begin(inst) != 1 || SVC_wsp_ready(inst) != 0) {
    state.SkipWithError("no session with Kannel");
    requests::release(inst);
    return;
  }
  const std::string url = origin + "/big/" + std::to_string(content::kSmallBytes);
  std::vector<double> ms;
  for (auto _ : state) {
    const double t0 = wallSeconds();
    const int32_t n = finish(inst, get(inst, url));
    ms.push_back((wallSeconds() - t0) * 1000);
    if (n != static_cast<int32_t>(content::kSmallBytes)) {
      fail(state, "a GET through Kannel", n);
      break;
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms.empty() ? 0 : ms[ms.size() / 2];
  state.counters["min_ms"] = ms.empty() ? 0 : ms.front();
  state.counters["max_ms"] = ms.empty() ? 0 : ms.back();
  requests::release(inst);
}

}  // namespace

int main(int argc, char** argv) {
  // Our own flag first; Google Benchmark refuses what it does not know.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--wait_ms=", 10) == 0) gWaitMs = static_cast<uint32_t>(std::atoi(argv[i] + 10));
    else argv[kept++] = argv[i];
  }
  argc = kept;
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  const char* gateway = std::getenv("WAP_GATEWAY");
  const char* origin = std::getenv("WAP_ORIGIN");
  if (gateway && *gateway && origin && *origin)
    benchmark::RegisterBenchmark("BM_Kannel", BM_Kannel, std::string(gateway), std::string(origin))
        ->Iterations(9)
        ->Repetitions(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
