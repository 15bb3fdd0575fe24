// Faults the client had, each provoked through the test gateway, with what
// the mended client does. Each FaultN_ test failed on the client before the
// mend of fault N; the old behaviour that is kept on purpose (no limit by
// default) has a test of its own.
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "match.h"
#include "rig.h"
#include "common/mem.h"
#include "wdp/wdp.h"
#include "wsp/client/client_types.h"

using namespace scenario;
using wapgw::Exchange;
using wapgw::GatewayOptions;
using wapgw::Response;

namespace {

constexpr uint32_t kTick = 4000;

const Exchange* last(SimRig& rig, const std::string& path) { return rig.gw.lastFor(path); }

// Control blocks the session still holds, and the records of finished
// transactions waiting out their wait timers (read from the client's
// session record: nothing on the wire shows them).
size_t liveTransactions(WspInstance* inst) {
  size_t n = 0;
  for (T_WAP_MCB* m = inst->session ? inst->session->transactions : nullptr; m; m = m->next) ++n;
  return n;
}
size_t finishedTransactions(WspInstance* inst) {
  size_t n = 0;
  for (WtpFinished* f = inst->session ? inst->session->finished : nullptr; f; f = f->next) ++n;
  return n;
}

// Under traffic a tick comes at the latest two intervals after the last;
// the wait timer of a finished transaction runs 4 ticks.
constexpr uint32_t kLongestWaitMs = 4 * 2 * kTick;

}  // namespace

// ---- 1: a datagram longer than the 10240-byte receive buffer ----

TEST(Faults, Fault1_OversizedConnectionlessReplyFailsInsteadOfBeingCut) {
  SimRig rig;
  rig.gw.origin().serve("/big", Response::ok(wapgw::patternBody(20000)));
  WspInstance* c = rig.connected(9200);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr), 10000);
  // Never the first 10 KB as if they were the body; the request fails where
  // the caller sees it.
  EXPECT_EQ(f.code, WSP_ERR_TOO_LARGE) << "delivered " << f.code << " bytes";
  // The method slot is free again: the next request goes out and completes.
  rig.gw.origin().serve("/small", Response::ok(wapgw::bytesOf("ok")));
  EXPECT_EQ(rig.fetch(SVC_wsp_get(c, Rig::url("/small").c_str(), nullptr), 10000).code, 2);
}

TEST(Faults, Fault1_OversizedResultDatagramIsNeverAcknowledged) {
  GatewayOptions o;
  o.segmentSize = 0;  // the whole result in one datagram, as Kannel does for an Invoke without SAR
  o.maxResends = 2;
  SimRig rig(o);
  rig.gw.origin().serve("/big", Response::ok(wapgw::patternBody(20000)));
  WspInstance* c = rig.connected();
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr), 60000);
  EXPECT_EQ(f.code, WSP_ERR_TOO_LARGE) << "delivered " << f.code << " bytes";
  // Aborted at once (provider, MESSAGETOOLARGE), so the gateway stops resending.
  EXPECT_TRUE(rig.exchangeEnded("/big", Exchange::End::AbortedByClient, 1000));
  const Exchange* e = last(rig, "/big");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->abortType, 0);
  EXPECT_EQ(e->abortReason, 9);
  EXPECT_EQ(e->timerResends, 0);
  EXPECT_EQ(rig.gw.countFromClient(wapgw::wtp::kAck, [&](const wapgw::wtp::Pdu& p) {
              return p.tid == e->tid;
            }), 0u);
}

// ---- 2: connectionless replies matched by the low 8 bits of the TID ----

TEST(Faults, Fault2_ConnectionlessReplyMatchesOnlyRequestInFlight) {
  SimRig rig;
  rig.gw.origin().handle("/n", [](const wapgw::Request& q) { return Response::ok(wapgw::bytesOf(q.uri)); });
  WspInstance* c = rig.connected(9200);
  // A request answered and read, then one answered and kept unread.
  WapRequest* polled = SVC_wsp_get(c, Rig::url("/n?0").c_str(), nullptr);
  ASSERT_EQ(rig.fetch(polled).code, static_cast<int32_t>(Rig::url("/n?0").size()));
  WapRequest* kept = SVC_wsp_get(c, Rig::url("/n?kept").c_str(), nullptr);
  ASSERT_TRUE(rig.waitFor([&] { return rig.gw.lastFor("/n?kept") != nullptr; }, 1000));
  EXPECT_EQ(rig.fetch(polled, 100).code, 0);  // polls; the kept one's reply arrives
  SVC_wsp_delRequest(c, polled);
  // 255 more requests, so the next TID has the kept one's low 8 bits.
  for (int i = 1; i <= 255; ++i) {
    WapRequest* r = SVC_wsp_get(c, Rig::url("/n?" + std::to_string(i)).c_str(), nullptr);
    ASSERT_TRUE(rig.fetch(r).ok()) << i;
    SVC_wsp_delRequest(c, r);
  }
  WapRequest* same = SVC_wsp_get(c, Rig::url("/n?same-tid-byte").c_str(), nullptr);
  ASSERT_EQ(static_cast<uint8_t>(same->tid), static_cast<uint8_t>(kept->tid));
  auto f = rig.fetch(same, 10000);
  EXPECT_EQ(text(f.body), Rig::url("/n?same-tid-byte"));
  EXPECT_EQ(text(rig.fetch(kept).body), Rig::url("/n?kept"));
}

class OnlyReplyAnswers : public ::testing::TestWithParam<uint8_t> {};

TEST_P(OnlyReplyAnswers, Fault2_PduOtherThanReplyWithTheTidByteIsNoAnswer) {
  SimRig rig;
  uint8_t decoy = GetParam();
  rig.gw.origin().serve("/x", Response::ok(wapgw::bytesOf("the reply")));
  // Before the Reply, a datagram with the request's TID byte and another
  // PDU: a Push (text content type, so its bytes also read as a Reply), or
  // the client's own Get reflected back.
  rig.gw.options().intercept = [decoy](const wapgw::Datagram& in, std::vector<wapgw::Datagram>& out, uint32_t) {
    if (in.to.port != wapgw::kPortWsp) return false;
    wapgw::Bytes d = in.bytes;
    if (decoy == wapgw::wsp::kPush) {
      wapgw::Bytes push = wapgw::wsp::push(wapgw::wsp::kPush, wapgw::wsp::contentType("application/x-decoy"), {},
                                           wapgw::patternBody(200));
      d.resize(1);
      d.insert(d.end(), push.begin(), push.end());
    }
    out.push_back(wapgw::Datagram{in.to, in.from, d});
    return false;  // and the gateway answers as usual
  };
  WspInstance* c = rig.connected(9200);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/x").c_str(), nullptr), 10000);
  EXPECT_EQ(text(f.body), "the reply");
}

INSTANTIATE_TEST_SUITE_P(Faults, OnlyReplyAnswers, ::testing::Values(wapgw::wsp::kPush, wapgw::wsp::kGet),
                         [](const auto& info) { return info.param == wapgw::wsp::kPush ? "Push" : "Get"; });

// ---- 3: timers stop under steady traffic ----

TEST(Faults, Fault3_LostInvokeIsRetransmittedWhileOtherRequestsGoOut) {
  SimRig rig;
  rig.gw.origin().serve("/lost", Response::ok(wapgw::bytesOf("found")));
  rig.gw.origin().serve("/other", Response::ok(wapgw::bytesOf("x")));
  WspInstance* c = rig.connected();
  rig.link.toGateway().dropNext(invokeFor("/lost"));
  WapRequest* lost = SVC_wsp_get(c, Rig::url("/lost").c_str(), nullptr);
  uint32_t start = rig.link.now();
  wapgw::Fetch f;
  // Another request every 3 s: the client is never 4 s without sending.
  for (int i = 0; i < 20 && !f.ok(); ++i) {
    WapRequest* other = SVC_wsp_get(c, Rig::url("/other").c_str(), nullptr);
    ASSERT_TRUE(rig.fetch(other, 1000).ok());
    SVC_wsp_delRequest(c, other);
    f = rig.fetch(lost, 3000 - (rig.link.now() - start) % 3000);
  }
  ASSERT_TRUE(f.ok()) << "the lost Invoke was never sent again";
  // Two ticks of the retransmission timer, each at most two intervals after
  // the previous one.
  EXPECT_LE(rig.link.now() - start, 2 * 2 * kTick + 1000);
}

TEST(Faults, Fault3_FinishedTransactionsAreFreedUnderTraffic) {
  SimRig rig;
  rig.gw.origin().serve("/r", Response::ok(wapgw::bytesOf("x")));
  WspInstance* c = rig.connected();
  for (int i = 0; i < 100; ++i) {
    uint32_t at = rig.link.now();
    WapRequest* r = SVC_wsp_get(c, Rig::url("/r").c_str(), nullptr);
    ASSERT_TRUE(rig.fetch(r, 2000).ok()) << i;
    SVC_wsp_delRequest(c, r);
    wapgw::pollFor(rig.pacer(), c, nullptr, 3000 - (rig.link.now() - at));
  }
  // Control blocks only while a transaction runs; what waits out the wait
  // timer is a record each, one per request of the longest wait.
  EXPECT_LE(liveTransactions(c), 1u);
  EXPECT_LE(finishedTransactions(c), kLongestWaitMs / 3000 + 1);
}

// 50 requests a second for a minute of simulated time: the heap levels off
// once the first finished transactions have waited out their wait timers.
TEST(Faults, Fault3_HeapLevelsOffUnderSteadyTraffic) {
  GatewayOptions o;
  o.recordWire = false;
  SimRig rig(o);
  rig.gw.origin().serve("/r", Response::ok(wapgw::bytesOf("x")));
  WspInstance* c = rig.connected();
  constexpr uint32_t kEveryMs = 20, kRunMs = 60000;
  wapstack::memhook::Scope counting(0);  // counts the library's blocks, fails none
  int64_t settled = 0, peakAfter = 0, bodies = 0;
  size_t peakFinished = 0;
  uint32_t start = rig.link.now();
  for (uint32_t at = 0; at < kRunMs; at += kEveryMs) {
    WapRequest* r = SVC_wsp_get(c, Rig::url("/r").c_str(), nullptr);
    ASSERT_TRUE(rig.fetch(r, 2000).ok()) << at;
    SVC_wsp_delRequest(c, r);
    int32_t left = static_cast<int32_t>(start + at + kEveryMs - rig.link.now());
    if (left > 0) wapgw::pollFor(rig.pacer(), c, nullptr, static_cast<uint32_t>(left));
    ASSERT_LE(liveTransactions(c), 1u) << at;
    peakFinished = std::max(peakFinished, finishedTransactions(c));
    // Each body handed out is released with free, past the seam's count.
    int64_t live = wapstack::memhook::liveBlocks() - ++bodies;
    if (at < kLongestWaitMs + 2 * kTick) settled = std::max(settled, live);
    else peakAfter = std::max(peakAfter, live);
  }
  std::printf("%u requests: at most %zu finished transactions held, %lld live blocks (%lld before %u ms)\n",
              kRunMs / kEveryMs, peakFinished, static_cast<long long>(peakAfter), static_cast<long long>(settled),
              kLongestWaitMs + 2 * kTick);
  EXPECT_LE(peakFinished, kLongestWaitMs / kEveryMs + 1);
  EXPECT_LE(peakAfter, settled);
}

// ---- 4: results that are not successes are never acknowledged ----

struct Unsuccessful {
  const char* name;
  Response response;
  int32_t code;  // what the request ends with
  friend void PrintTo(const Unsuccessful& u, std::ostream* os) { *os << u.name; }
};

class NotSuccessful : public ::testing::TestWithParam<Unsuccessful> {};

TEST_P(NotSuccessful, Fault4_ResultIsAcknowledgedBeforeTheGatewayResends) {
  SimRig rig;
  rig.gw.origin().serve("/r", GetParam().response);
  WspInstance* c = rig.connected();
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/r").c_str(), nullptr), 10000);
  EXPECT_EQ(f.code, GetParam().code);
  // The gateway resends an unacknowledged result after 7 s (Kannel: 8
  // times): the client has acknowledged it long before, and nothing comes
  // again for the rest of the gateway's resend period.
  wapgw::pollFor(rig.pacer(), c, nullptr, 6500);
  const Exchange* e = last(rig, "/r");
  ASSERT_TRUE(e);
  EXPECT_EQ(e->end, Exchange::End::Acked);
  wapgw::pollFor(rig.pacer(), c, nullptr, 60000);
  EXPECT_EQ(e->timerResends, 0);
  EXPECT_EQ(e->resultSends, 1);
}

Response challenge() {
  Response r = Response::withStatus(wapgw::wsp::kUnauthorized);
  r.headers = wapgw::wsp::hdr::wwwAuthenticateBasic("test");
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, NotSuccessful,
    ::testing::Values(Unsuccessful{"NotFoundWithBody", Response::withStatus(wapgw::wsp::kNotFound, wapgw::bytesOf("no such page")), 12},
                      Unsuccessful{"NotFoundWithoutBody", Response::withStatus(wapgw::wsp::kNotFound), WSP_ERR_ABORTED},
                      Unsuccessful{"ChallengeWithoutCredentials", challenge(), WSP_ERR_AUTH}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- 5: the blocking calls spin ----

namespace {

// Counts the client's receive calls, passing them on to the real transport.
struct CountingRecv {
  WapIo real;
  uint64_t calls = 0;
  static int32_t recv(void* ctx, int32_t s, uint8_t* b, int32_t n) {
    auto* c = static_cast<CountingRecv*>(ctx);
    c->calls++;
    return c->real.recv(c->real.ctx, s, b, n);
  }
  void install(WspInstance* inst) {
    WapIo counting = inst->wdp.io;
    counting.ctx = this;  // the real functions do not use theirs
    counting.recv = recv;
    real = fnWDP_SetTransport(&inst->wdp, counting);
  }
};

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

}  // namespace

TEST(Faults, Fault5_BlockingCallsWaitInsteadOfSpinning) {
  GatewayOptions o;
  o.connectDelayMs = 1500;
  CountingRecv counter;  // outlives the rig, which ends the client
  UdpRig rig(o);
  Response slow = Response::ok(wapgw::bytesOf("late"));
  slow.delayMs = 1500;
  rig.gateway([&](wapgw::Gateway& g) { g.origin().serve("/slow", slow); });
  WspInstance* c = SVC_wsp_createInstance(3, nullptr, 0);
  rig.inst = c;
  counter.install(c);
  SVC_wsp_setParam(c, rig.address().c_str(), 9201, kBigSdu, kBigSdu);
  ASSERT_EQ(SVC_wsp_begin(c), 1);
  double cpu = cpuSeconds();
  ASSERT_EQ(SVC_wsp_ready(c), 0);
  WapRequest* r = SVC_wsp_get(c, Rig::url("/slow").c_str(), nullptr);
  uint8_t* data = nullptr;
  ASSERT_EQ(SVC_wsp_getData(c, r, &data), 4);
  std::free(data);
  cpu = cpuSeconds() - cpu;
  std::printf("two 1.5 s waits: %llu receive calls, %.3f s of CPU\n", static_cast<unsigned long long>(counter.calls),
              cpu);
  // Waiting for the socket, a wait costs a few receive calls, not thousands.
  EXPECT_LT(counter.calls, 100u);
}

// ---- 8: segments ahead of the current group ----

struct GroupPlan {
  const char* name;
  size_t bodySize;
  unsigned groupSize;
  friend void PrintTo(const GroupPlan& p, std::ostream* os) { *os << p.name; }
};

class NoWaitForGroupAcks : public ::testing::TestWithParam<GroupPlan> {
 protected:
  wapgw::Fetch run(bool secondGroupFirst) {
    GatewayOptions o;
    o.groupSize = GetParam().groupSize;
    o.waitForGroupAck = false;
    SimRig rig(o);
    body = wapgw::patternBody(GetParam().bodySize);
    rig.gw.origin().serve("/big", Response::ok(body));
    WspInstance* c = rig.connected();
    // The end of the first group comes after the next group's packets.
    if (secondGroupFirst) rig.link.toClient().delayNext(resultPacket(static_cast<uint8_t>(o.groupSize - 1)), 50);
    return rig.fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr), 120000);
  }
  wapgw::Bytes body;
};

TEST_P(NoWaitForGroupAcks, ResultArrivingInOrder) {
  auto f = run(false);
  ASSERT_TRUE(f.ok()) << f.code;
  EXPECT_TRUE(sameBody(f.body, body));
}

TEST_P(NoWaitForGroupAcks, Fault8_SegmentsAheadOfTheirGroupAreNotMisplaced) {
  auto f = run(true);
  ASSERT_TRUE(f.ok()) << f.code;
  EXPECT_TRUE(sameBody(f.body, body));
}

INSTANTIATE_TEST_SUITE_P(Faults, NoWaitForGroupAcks,
                         ::testing::Values(GroupPlan{"Body12KB", 12000, 3}, GroupPlan{"Body30KB", 30000, 3},
                                           GroupPlan{"Body30KBInGroupsOfTwo", 30000, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Faults, Fault8_GroupTimerAsksForTheMissingSegments) {
  GatewayOptions o;
  o.resendMs = 60000;  // the gateway's own resend comes late
  SimRig rig(o);
  wapgw::Bytes body = wapgw::patternBody(5000);
  rig.gw.origin().serve("/big", Response::ok(body));
  WspInstance* c = rig.connected();
  // Only the Result of the first group arrives.
  rig.link.toClient().dropNext(resultPacket(1));
  rig.link.toClient().dropNext(resultPacket(2));
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr), 40000);
  ASSERT_TRUE(f.ok()) << f.code;
  EXPECT_TRUE(sameBody(f.body, body));
  EXPECT_GE(last(rig, "/big")->nacks, 1);
  EXPECT_LT(f.tookMs, 60000u);
}

// Found with the counter reset by progress: once more than 25 group Acks
// had been repeated, running out of retransmissions delivered the groups
// received so far as the result, a success with part of the body.
TEST(Faults, FoundFault_GivingUpInTheMiddleOfAResultNeverDeliversPartOfIt) {
  GatewayOptions o;
  o.maxResends = 0;  // the gateway never resends nor gives up
  SimRig rig(o);
  rig.gw.origin().serve("/big", Response::ok(wapgw::patternBody(10000)));
  WspInstance* c = rig.connected();
  SVC_wsp_setMaxRcr(c, 30);
  // Everything after the first group is lost.
  rig.link.toClient().dropNext(
      [](const Bytes& b) {
        auto p = wapgw::wtp::parse(b);
        return p && p->type == wapgw::wtp::kSegResult && p->psn >= 3;
      },
      1000);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr), 31 * 3 * 2 * kTick);
  EXPECT_EQ(f.code, WSP_ERR_ABORTED) << "delivered " << f.body.size() << " bytes";
  EXPECT_GT(rig.gw.countFromClient(wapgw::wtp::kAck, [](const wapgw::wtp::Pdu& p) { return p.rid; }), 25u);
}

// PSNs are 8 bits: a result of more than 255 segments is beyond WTP's
// numbering. It must fail, not wrap around into wrong bytes.
TEST(Faults, ResultOfMoreThan255SegmentsFailsCleanly) {
  GatewayOptions o;
  o.recordWire = false;
  SimRig rig(o);
  rig.gw.origin().serve("/huge", Response::ok(wapgw::patternBody(400000)));
  WspInstance* c = rig.connected(9201, 524288);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/huge").c_str(), nullptr), 600000);
  EXPECT_EQ(f.code, WSP_ERR_ABORTED) << "delivered " << f.body.size() << " bytes";
}

// ---- 9: unbounded redirect and challenge loops ----

TEST(Faults, RedirectToItselfIsFollowedWithoutLimitByDefault) {
  SimRig rig;
  rig.gw.origin().redirect("/loop", "/loop");
  WspInstance* c = rig.connected();
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/loop").c_str(), nullptr), 2000);
  EXPECT_TRUE(f.timedOut);
  EXPECT_GT(rig.gw.origin().requests().size(), 100u);
}

TEST(Faults, Fault9_RedirectLimitEndsTheRequest) {
  SimRig rig;
  rig.gw.origin().redirect("/loop", "/loop");
  WspInstance* c = rig.connected();
  ASSERT_EQ(SVC_wsp_setMaxRedirects(c, 5), 1);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/loop").c_str(), nullptr), 10000);
  EXPECT_EQ(f.code, WSP_ERR_REDIRECTS);
  EXPECT_FALSE(f.timedOut);
  EXPECT_EQ(rig.gw.origin().requests().size(), 6u);  // the first attempt and five redirects
}

namespace {
void wrongCredentials(const char*, char** user, char** password) {
  static char u[] = "user", p[] = "wrong";
  *user = u;
  *password = p;
}
}  // namespace

TEST(Faults, ConnectionlessChallengeNeverSatisfiedIsRetriedWithoutLimitByDefault) {
  SimRig rig;
  rig.gw.origin().protect("/auth", "test", {"user", "pass"}, Response::ok(wapgw::bytesOf("no")));
  WspInstance* c = rig.connected(9200, kBigSdu, wrongCredentials);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/auth").c_str(), nullptr), 2000);
  EXPECT_TRUE(f.timedOut);
  EXPECT_GT(rig.gw.origin().requests().size(), 100u);
}

TEST(Faults, Fault9_AuthRetryLimitEndsAConnectionlessChallengeLoop) {
  SimRig rig;
  rig.gw.origin().protect("/auth", "test", {"user", "pass"}, Response::ok(wapgw::bytesOf("no")));
  WspInstance* c = rig.connected(9200, kBigSdu, wrongCredentials);
  ASSERT_EQ(SVC_wsp_setMaxAuthRetries(c, 1), 1);
  auto f = rig.fetch(SVC_wsp_get(c, Rig::url("/auth").c_str(), nullptr), 10000);
  EXPECT_EQ(f.code, WSP_ERR_AUTH_RETRIES);
  EXPECT_FALSE(f.timedOut);
  EXPECT_EQ(rig.gw.origin().requests().size(), 2u);  // the first attempt and one retry
}
