// One thread drives many instances from one event loop, in simulated time
// (wapgw::SimNet): sessions fetching pages one after the other (a large
// segmented one among them), connectionless instances doing the same, and
// a push listener, all through one gateway and a link that loses datagrams
// both ways. The loop is the one client.h shows: every instance's
// descriptors and its timeout, one poll, and SVC_wsp_process for the
// instances whose descriptor is readable or whose timeout has passed. Every
// page must arrive exact, every push not lost on the way exactly once, and
// the loop must never spin at one instant.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rig.h"
#include "wapgw/sim_net.h"
#include "wapstack/push_receive.h"

using namespace scenario;
using wapgw::Bytes;

namespace {

struct Fetcher {
  WspInstance* inst = nullptr;
  uint32_t type = 9201;
  std::vector<std::string> paths;
  size_t next = 0;
  WapRequest* request = nullptr;
  std::vector<Bytes> bodies;
  int32_t failed = 0;  // the first negative result, if any
  bool done() const { return failed != 0 || bodies.size() == paths.size(); }
};

struct Pushes {
  std::map<uint32_t, Bytes> byTid;
  int repeats = 0;
};

void onPush(void* ctx, const WspPushInfo* p) {
  auto* seen = static_cast<Pushes*>(ctx);
  if (seen->byTid.count(p->tid)) seen->repeats++;
  seen->byTid[p->tid] = Bytes(p->body, p->body + p->bodyLength);
}

// Opens the next request, or takes the reply of the one open. Only the
// results are read here; the datagrams are the loop's.
void drive(Fetcher& f) {
  if (f.done()) return;
  if (!f.request) {
    if (f.type == 9201 && SVC_wsp_getSessionState(f.inst) != 2) return;  // Connected
    f.request = SVC_wsp_get(f.inst, Rig::url(f.paths[f.next]).c_str(), nullptr);
    return;
  }
  uint8_t* data = nullptr;
  const int32_t n = SVC_wsp_peekGetData(f.inst, f.request, &data);
  if (n == WSP_PENDING) return;
  if (n < 0 && n != WSP_DATA_READY) {
    f.failed = n;
  } else {
    f.bodies.emplace_back(data, data + (n > 0 ? n : 0));
    std::free(data);
  }
  SVC_wsp_delRequest(f.inst, f.request);
  f.request = nullptr;
  ++f.next;
}

}  // namespace

void runLoop(uint64_t seed) {
  wapgw::Gateway gw;
  std::map<std::string, Bytes> pages;
  for (int i = 0; i < 6; ++i) pages["/page/" + std::to_string(i)] = wapgw::patternBody(200 + 900 * i, i);
  pages["/big"] = wapgw::patternBody(30000, 99);  // 22 segments in groups of 3
  for (const auto& [path, body] : pages) gw.origin().serve(path, wapgw::Response::ok(body));
  wapgw::SimNet net(gw, 100000, seed);
  net.toGateway().rates.drop = 0.05;
  net.toClients().rates.drop = 0.05;
  net.toClients().rates.duplicate = 0.02;

  std::vector<Fetcher> fetchers;
  constexpr size_t kSessions = 12, kConnectionless = 4;
  for (size_t i = 0; i < kSessions; ++i) {  // three pages each, the large one among them on half of them
    Fetcher f;
    f.paths = {"/page/" + std::to_string(i % 6), i % 2 ? "/big" : "/page/5", "/page/" + std::to_string((i + 1) % 6)};
    fetchers.push_back(f);
  }
  for (size_t i = 0; i < kConnectionless; ++i) {  // connectionless: three small pages each
    Fetcher f;
    f.paths = {"/page/" + std::to_string(i), "/page/" + std::to_string(i + 1), "/page/0"};
    fetchers.push_back(f);
  }
  std::vector<WspInstance*> all;
  for (size_t i = 0; i < fetchers.size(); ++i) {
    const uint32_t type = i < kSessions ? 9201 : 9200;
    WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
    net.install(inst);
    SVC_wsp_setParam(inst, net.gatewayAddress().c_str(), type, kBigSdu, kBigSdu);
    ASSERT_EQ(SVC_wsp_begin(inst), 1);
    fetchers[i].inst = inst;
    fetchers[i].type = type;
    all.push_back(inst);
  }
  Pushes pushes;
  WspInstance* listener = SVC_wsp_createInstance(1, nullptr, 0);
  net.install(listener);
  SVC_wsp_setParam(listener, net.gatewayAddress().c_str(), 2948, 8000, 8000);
  SVC_wsp_setPushCallback(listener, onPush, &pushes);
  ASSERT_EQ(SVC_wsp_listenPush(listener, nullptr, 0), 1);
  ASSERT_EQ(SVC_wsp_begin(listener), 1);
  all.push_back(listener);
  // Ten pushes from the gateway; two of them lost on the way (connectionless
  // push is not sent again).
  const wapgw::Endpoint to{wapgw::SimNet::kClientIp, static_cast<uint16_t>(SVC_wsp_getPushPort(listener))};
  std::map<uint32_t, Bytes> sent;
  for (uint8_t tid = 1; tid <= 10; ++tid) {
    sent[tid] = wapgw::patternBody(40 + tid, tid);
    gw.connectionlessPush(to, "application/vnd.wap.sic", {}, sent[tid], tid);
  }
  for (uint8_t lost : {3, 7}) {
    net.toListeners().dropNext([lost](const Bytes& d) { return !d.empty() && d[0] == lost; });
    sent.erase(lost);
  }

  const uint32_t start = net.now();
  int spins = 0, longestSpin = 0;
  auto allDone = [&] {
    return std::all_of(fetchers.begin(), fetchers.end(), [](const Fetcher& f) { return f.done(); });
  };
  while (!allDone() && net.now() - start < 20 * 60 * 1000) {
    std::vector<pollfd> fds;
    std::vector<WspInstance*> owner;
    std::vector<int32_t> timeouts;
    int timeout = -1;
    for (WspInstance* w : all) {
      WspPollFd f[WSP_MAX_FDS];
      const int32_t k = SVC_wsp_getFds(w, f, WSP_MAX_FDS);
      for (int32_t i = 0; i < k; ++i) {
        fds.push_back(pollfd{f[i].fd, f[i].events, 0});
        owner.push_back(w);
      }
      const int32_t t = SVC_wsp_getTimeout(w);
      timeouts.push_back(t);
      if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
    }
    const uint32_t polledAt = net.now();
    const int ready = net.poll(fds.data(), fds.size(), timeout);
    std::set<WspInstance*> due;
    for (size_t i = 0; i < fds.size(); ++i)
      if (fds[i].revents & POLLIN) due.insert(owner[i]);
    for (size_t i = 0; i < all.size(); ++i)
      if (timeouts[i] >= 0 && net.now() - polledAt >= static_cast<uint32_t>(timeouts[i])) due.insert(all[i]);
    for (WspInstance* w : due) SVC_wsp_process(w);
    for (Fetcher& f : fetchers) drive(f);
    // Nothing read and no time passed: the loop came back at once for nothing.
    spins = ready == 0 && net.now() == polledAt ? spins + 1 : 0;
    longestSpin = std::max(longestSpin, spins);
  }

  for (const Fetcher& f : fetchers) {
    SCOPED_TRACE(f.paths[0] + (f.type == 9201 ? " session" : " connectionless"));
    EXPECT_EQ(f.failed, 0);
    ASSERT_EQ(f.bodies.size(), f.paths.size());
    for (size_t i = 0; i < f.paths.size(); ++i) EXPECT_TRUE(sameBody(f.bodies[i], pages.at(f.paths[i]))) << i;
  }
  EXPECT_EQ(pushes.byTid, sent);
  EXPECT_EQ(pushes.repeats, 0);
  EXPECT_LE(longestSpin, 2);
  EXPECT_GT(net.toGateway().counts().dropped + net.toClients().counts().dropped, 0);
  for (WspInstance* w : all) {
    SVC_wsp_exit(w);
    SVC_wsp_destroyInstance(w);
  }
}

TEST(EventLoopScenario, OneThreadDrivesSessionsConnectionlessAndAListenerThroughLoss) {
  for (uint64_t seed : {1, 2, 3, 4, 5}) {
    SCOPED_TRACE(seed);
    runLoop(seed);
  }
}
