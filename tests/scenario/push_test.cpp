// Pushes from the test gateway: connectionless ones of each document type
// on the push listener (over both adapters), hostile datagrams on the push
// port beside a request in flight, and confirmed pushes on the session:
// delivered once, acknowledged, a lost acknowledgement made good, Push-MOR,
// a class 0 push, a push before the ConnectReply.
#include <cstdlib>
#include <fstream>

#include "match.h"
#include "bridge/push_dispatch.h"
#include "rig.h"
#include "wapstack/push_receive.h"

using namespace scenario;
using wapgw::Endpoint;
using wapgw::Exchange;
using wapgw::GatewayOptions;

namespace {

constexpr uint32_t kTick = 4000;

struct Seen {
  uint32_t tid;
  uint8_t pduType, via;
  std::string contentType, json;
  int32_t parsed;
};

void record(void* ctx, const WspPushInfo* p) {
  WspPushPuts* puts = nullptr;
  Seen s{p->tid, p->pduType, p->via, p->contentType, "", SVC_wsp_parsePush(p, &puts)};
  s.json = wapstack::push::putsToJson(wapstack::bridge::putsOf(puts));
  std::free(puts);
  static_cast<std::vector<Seen>*>(ctx)->push_back(s);
}

Bytes fixture(const std::string& name) {
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
std::string expected(const std::string& name) {
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/" + name);
  std::string line, json;
  while (std::getline(in, line))
    if (!line.empty() && line[0] == '{') json = line;
  return json;
}

// Polls with SVC_wsp_pollPush until n pushes were seen or ms passed.
bool pollUntil(Rig& rig, const std::vector<Seen>& seen, size_t n, uint32_t ms) {
  uint32_t start = rig.pacer().now();
  while (seen.size() < n) {
    if (rig.pacer().now() - start >= ms) return false;
    SVC_wsp_pollPush(rig.inst, 100);
  }
  return true;
}

// The client's Acks of the gateway's push TID 0 (wire 0x8000), not TID verifications.
bool pushAck(const Bytes& b) {
  auto p = wapgw::wtp::parse(b);
  return p && p->type == wapgw::wtp::kAck && p->tid == 0x8000 && !p->tve;
}

// A session client with a push callback, connected.
WspInstance* sessionWithCallback(Rig& rig, std::vector<Seen>& seen) {
  WspInstance* c = SVC_wsp_createInstance(3, nullptr, 0);
  rig.inst = c;
  if (auto* sim = dynamic_cast<SimRig*>(&rig)) sim->link.install(c);
  SVC_wsp_setParam(c, rig.address().c_str(), 9201, kBigSdu, kBigSdu);
  SVC_wsp_setPushCallback(c, record, &seen);
  EXPECT_EQ(SVC_wsp_begin(c), 1);
  EXPECT_EQ(wapgw::connect(rig.pacer(), c, 20000), 0);
  return c;
}

}  // namespace

class ConnectionlessPush : public ::testing::TestWithParam<std::string> {};

TEST_P(ConnectionlessPush, EachDocumentTypeArrivesAndParses) {
  auto rig = makeRig(GetParam());
  WspInstance* c = SVC_wsp_createInstance(1, nullptr, 0);
  rig->inst = c;
  if (auto* sim = dynamic_cast<SimRig*>(rig.get())) sim->link.install(c);
  SVC_wsp_setParam(c, rig->address().c_str(), 2948, 8000, 8000);  // pushes from the gateway only
  std::vector<Seen> seen;
  SVC_wsp_setPushCallback(c, record, &seen);
  ASSERT_EQ(SVC_wsp_listenPush(c, "127.0.0.1", 0), 1);
  ASSERT_EQ(SVC_wsp_begin(c), 1);
  Endpoint to{wapgw::ipv4(127, 0, 0, 1), static_cast<uint16_t>(SVC_wsp_getPushPort(c))};
  struct Case {
    const char* contentType;
    std::string document;
    std::string json;  // of the puts; empty: none (not parsed)
  } cases[] = {
      {"application/vnd.wap.sic", "si/si_dates_0.wbxml", expected("si/si_dates_0.expect")},
      {"application/vnd.wap.slc", "sl/sl_variant_notable.wbxml", expected("sl/sl_variant_notable.expect")},
      {"application/vnd.wap.coc", "co/co_both_notable.wbxml", expected("co/co_both_notable.expect")},
      {"text/plain", "", "{}"},  // a type no parser takes: delivered, not parsed
  };
  uint8_t tid = 10;
  for (const Case& k : cases) {
    Bytes body = k.document.empty() ? wapgw::bytesOf("just text") : fixture(k.document);
    rig->gateway([&](wapgw::Gateway& g) { g.connectionlessPush(to, k.contentType, {}, body, tid); });
    ASSERT_TRUE(pollUntil(*rig, seen, static_cast<size_t>(tid - 9), 5000)) << k.contentType;
    const Seen& s = seen.back();
    EXPECT_EQ(s.tid, tid++);
    EXPECT_EQ(s.via, WSP_PUSH_CONNECTIONLESS);
    EXPECT_EQ(s.contentType, k.contentType);
    EXPECT_EQ(s.parsed, k.document.empty() ? 0 : 1);
    EXPECT_EQ(s.json, k.json);
  }
}

INSTANTIATE_TEST_SUITE_P(BothAdapters, ConnectionlessPush, ::testing::Values("simulated", "loopback"));

TEST(PushPort, HostileDatagramsAreDroppedAndNothingElseIsDisturbed) {
  SimRig rig;
  wapgw::Response slow = wapgw::Response::ok(wapgw::bytesOf("still here"));
  slow.delayMs = 3000;
  rig.gw.origin().serve("/slow", slow);
  std::vector<Seen> seen;
  WspInstance* c = sessionWithCallback(rig, seen);
  ASSERT_EQ(SVC_wsp_listenPush(c, nullptr, 0), 1);
  WapRequest* r = SVC_wsp_get(c, Rig::url("/slow").c_str(), nullptr);
  Endpoint to = rig.link.listenerEndpoint();
  const char* hostile[] = {"", "01", "01 06", "01 06 05 ae", "01 06 00 ae", "01 40 02 2f 78", "01 07 01 ae 00",
                           "ff ff ff ff ff ff ff ff", "01 06 8f ff ff ff ff 7f ae"};
  for (const char* h : hostile) rig.gw.send(to, wapgw::kPortWsp, wapgw::fromHex(h));
  Bytes si = fixture("si/si_dates_0.wbxml");
  rig.gw.connectionlessPush(to, "application/vnd.wap.sic", {}, si, 7);
  auto f = rig.fetch(r);
  EXPECT_EQ(text(f.body), "still here");
  ASSERT_EQ(seen.size(), 1u);  // the one push among them
  EXPECT_EQ(seen[0].tid, 7u);
  EXPECT_EQ(seen[0].json, expected("si/si_dates_0.expect"));
  EXPECT_EQ(rig.gw.countFromClient(wapgw::wtp::kAbort), 0u);
}

// A confirmed push as Kannel sends it (TIDnew, U/P) or without TIDnew, its
// first acknowledgements lost: the gateway resends (the Tok Ack after a
// verification, else the Invoke) and the client acknowledges again from
// the transaction's record, also when the resend comes later than the
// wait timer's one tick; the push is delivered once. A resend slower than
// the record's four ticks finds nothing: the Invoke opens a new
// transaction, whose TID the client verifies, and is acknowledged but not
// delivered again.
TEST(SessionPush, ConfirmedPushDeliveredOnceAndAcknowledged) {
  constexpr uint32_t kRecordWaitMs = 4 * kTick;
  struct Case {
    bool tidNew;
    int acksLost;
    uint32_t resendMs;
  } cases[] = {{true, 0, 4000},   {true, 1, 4000},   {true, 2, 4000},  {true, 1, 10000},
               {false, 0, 4000},  {false, 1, 4000},  {false, 2, 4000}, {false, 1, 10000},
               {false, 1, 20000}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.tidNew ? "TIDnew" : "no TIDnew") + ", acks lost: " + std::to_string(k.acksLost) +
                 ", resent after " + std::to_string(k.resendMs) + " ms");
    GatewayOptions o;
    o.pushResendMs = k.resendMs;
    SimRig rig(o);
    std::vector<Seen> seen;
    WspInstance* c = sessionWithCallback(rig, seen);
    if (k.acksLost) rig.link.toGateway().dropNext(pushAck, k.acksLost);
    rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.sic", {}, fixture("si/si_dates_0.wbxml"),
                         k.tidNew);
    wapgw::pollFor(rig.pacer(), c, nullptr, (k.acksLost + 1) * k.resendMs + kTick + 500);
    const Exchange& push = rig.gw.exchanges().back();
    EXPECT_EQ(push.kind, Exchange::Kind::ConfirmedPush);
    EXPECT_EQ(push.end, Exchange::End::Acked);
    EXPECT_EQ(push.tidVerifications, k.tidNew || k.resendMs > kRecordWaitMs ? 1 : 0);
    // Sent acksLost + 1 times; the lost ones never reached the gateway.
    EXPECT_EQ(rig.gw.countFromClient(wapgw::wtp::kAck, [](const auto& p) { return p.tid == 0x8000 && !p.tve; }), 1u);
    size_t acks = 0;
    for (const auto& t : rig.link.trace())
      if (t.fromClient && pushAck(t.bytes)) ++acks;
    EXPECT_EQ(acks, static_cast<size_t>(k.acksLost + 1));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].pduType, 0x07);
    EXPECT_EQ(seen[0].via, WSP_PUSH_SESSION);
    EXPECT_EQ(seen[0].tid, 0u);
    EXPECT_EQ(seen[0].json, expected("si/si_dates_0.expect"));
    // A second push in the session, TID 1, is a new one.
    rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.slc", {}, fixture("sl/sl_variant_notable.wbxml"),
                         k.tidNew);
    wapgw::pollFor(rig.pacer(), c, nullptr, kTick);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].tid, 1u);
    EXPECT_EQ(rig.gw.exchanges().back().end, Exchange::End::Acked);
  }
}

TEST(SessionPush, BeyondPushMorTheClientAborts) {
  GatewayOptions o;
  o.maxPushMor = 0;  // the ConnectReply grants no outstanding push at all
  SimRig rig(o);
  std::vector<Seen> seen;
  WspInstance* c = sessionWithCallback(rig, seen);
  rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.sic", {}, fixture("si/si_dates_0.wbxml"), false);
  wapgw::pollFor(rig.pacer(), c, nullptr, kTick);
  const Exchange& push = rig.gw.exchanges().back();
  EXPECT_EQ(push.end, Exchange::End::AbortedByClient);
  EXPECT_EQ(push.abortType, wapgw::wtp::kAbortUser);
  EXPECT_EQ(push.abortReason, 0xE7);  // MOREXCEEDED
  EXPECT_TRUE(seen.empty());
}

TEST(SessionPush, ClassZeroPushIsDeliveredWithoutAnswer) {
  SimRig rig;
  std::vector<Seen> seen;
  WspInstance* c = sessionWithCallback(rig, seen);
  Bytes pdu = wapgw::wsp::push(wapgw::wsp::kPush, {0xB0}, {}, fixture("sl/sl_variant_notable.wbxml"));
  size_t sent = rig.link.trace().size();
  rig.gw.send(*rig.gw.lastClient(), wapgw::kPortWtp, wapgw::wtp::invoke(5, 0, false, false, pdu));
  wapgw::pollFor(rig.pacer(), c, nullptr, 2 * kTick);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].pduType, 0x06);
  EXPECT_EQ(seen[0].tid, 5u);
  EXPECT_EQ(seen[0].json, expected("sl/sl_variant_notable.expect"));
  for (size_t i = sent; i < rig.link.trace().size(); ++i) EXPECT_FALSE(rig.link.trace()[i].fromClient);
}

// The ConnectReply is late and the push overtakes it: with a callback the
// push is taken while Connecting, and the session still opens.
TEST(SessionPush, PushBeforeTheConnectReply) {
  GatewayOptions o;
  o.connectDelayMs = 2000;
  SimRig rig(o);
  std::vector<Seen> seen;
  WspInstance* c = SVC_wsp_createInstance(3, nullptr, 0);
  rig.inst = c;
  rig.link.install(c);
  SVC_wsp_setParam(c, rig.address().c_str(), 9201, kBigSdu, kBigSdu);
  SVC_wsp_setPushCallback(c, record, &seen);
  ASSERT_EQ(SVC_wsp_begin(c), 1);
  rig.link.idle(100);  // the Connect reaches the gateway
  rig.gw.confirmedPush(rig.link.clientEndpoint(), "application/vnd.wap.sic", {}, fixture("si/si_dates_0.wbxml"),
                       false);
  EXPECT_EQ(wapgw::connect(rig.pacer(), c, 20000), 0);
  wapgw::pollFor(rig.pacer(), c, nullptr, kTick);
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(rig.gw.exchanges().back().end, Exchange::End::Acked);
}

// Each session numbers its pushes afresh (Kannel starts at TID 0 in every
// session): a confirmed push of a new session is delivered even when the
// last session had one with the same TID, while a resend of it within its
// own session is not delivered twice.
TEST(SessionPush, ANewSessionsPushWithALastSessionsTidIsDelivered) {
  SimRig rig;
  std::vector<Seen> seen;
  WspInstance* c = sessionWithCallback(rig, seen);
  Bytes pdu = wapgw::wsp::push(wapgw::wsp::kConfirmedPush, {0xAE}, {}, fixture("si/si_dates_0.wbxml"));
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE(session);
    if (session) {
      SVC_wsp_exit(c);
      ASSERT_EQ(SVC_wsp_begin(c), 1);
      ASSERT_EQ(wapgw::connect(rig.pacer(), c, 20000), 0);
    }
    rig.gw.send(*rig.gw.lastClient(), wapgw::kPortWtp, wapgw::wtp::invoke(0, 1, false, false, pdu));
    wapgw::pollFor(rig.pacer(), c, nullptr, 5 * kTick);  // past the record's wait
    rig.gw.send(*rig.gw.lastClient(), wapgw::kPortWtp, wapgw::wtp::invoke(0, 1, false, false, pdu, true));
    wapgw::pollFor(rig.pacer(), c, nullptr, kTick);
    EXPECT_EQ(seen.size(), static_cast<size_t>(session + 1));
  }
}

// A confirmed push larger than the receive buffer can never arrive whole:
// it is dropped, never delivered cut, and aborted at once (provider,
// MESSAGETOOLARGE) so that the gateway stops resending it. The session
// goes on: the next push arrives.
TEST(SessionPush, AConfirmedPushLargerThanTheReceiveBufferIsAborted) {
  for (bool tidNew : {false, true}) {
    SCOPED_TRACE(tidNew ? "TIDnew" : "no TIDnew");
    SimRig rig;
    std::vector<Seen> seen;
    WspInstance* c = sessionWithCallback(rig, seen);
    rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.sic", {}, Bytes(12000, 0x01), tidNew);
    wapgw::pollFor(rig.pacer(), c, nullptr, 3 * kTick);
    const Exchange& big = rig.gw.exchanges().back();
    EXPECT_EQ(big.end, Exchange::End::AbortedByClient);
    EXPECT_EQ(big.abortType, wapgw::wtp::kAbortProvider);
    EXPECT_EQ(big.abortReason, 9);  // MESSAGETOOLARGE
    EXPECT_EQ(big.timerResends, 0u);
    EXPECT_EQ(big.tidVerifications, 0);
    EXPECT_TRUE(seen.empty());
    rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.sic", {}, fixture("si/si_dates_0.wbxml"), tidNew);
    wapgw::pollFor(rig.pacer(), c, nullptr, kTick);
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(rig.gw.exchanges().back().end, Exchange::End::Acked);
  }
}
