// Session scenarios that had no test: TIDs past 256 with an answered request
// kept, a confirmed push from the gateway in both of its forms, the gateway
// ending the session under a request, a Connect answered by a Disconnect or
// a Redirect.
#include "match.h"
#include "rig.h"

using namespace scenario;
using wapgw::Exchange;
using wapgw::GatewayOptions;
using wapgw::Response;

namespace {
constexpr uint32_t kTick = 4000;
}

TEST(Sessions, TidsPast256KeepEachRequestsReply) {
  SimRig rig;
  rig.gw.origin().handle("/n", [](const wapgw::Request& q) { return Response::ok(wapgw::bytesOf(q.uri)); });
  WspInstance* c = rig.connected();
  // Answered while the others are polled, and read only at the end.
  WapRequest* kept = SVC_wsp_get(c, Rig::url("/n?kept").c_str(), nullptr);
  for (int i = 0; i < 300; ++i) {
    WapRequest* r = SVC_wsp_get(c, Rig::url("/n?" + std::to_string(i)).c_str(), nullptr);
    auto f = rig.fetch(r, 5000);
    ASSERT_EQ(text(f.body), Rig::url("/n?" + std::to_string(i))) << "request " << i << " ended with " << f.code;
    SVC_wsp_delRequest(c, r);
  }
  EXPECT_EQ(text(rig.fetch(kept).body), Rig::url("/n?kept"));
}

TEST(Sessions, ConfirmedPushWithoutUserAckIsAcknowledgedAfterATick) {
  SimRig rig;
  WspInstance* c = rig.connected();
  rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.sic", {}, wapgw::bytesOf("si"), false, false);
  wapgw::pollFor(rig.pacer(), c, nullptr, 2 * kTick);
  const Exchange& push = rig.gw.exchanges().back();
  EXPECT_EQ(push.kind, Exchange::Kind::ConfirmedPush);
  EXPECT_EQ(push.end, Exchange::End::Acked);
  EXPECT_LE(push.endMs - push.startMs, kTick + 10);
  // The Ack carries the gateway's TID with the top bit set: 18 80 00.
  EXPECT_EQ(rig.gw.countFromClient(wapgw::wtp::kAck, [](const auto& p) { return p.tid == 0x8000 && !p.tve; }), 1u);
}

// As Kannel sends it (TIDnew, user acknowledgement asked for): the client
// verifies the TID, and since its WSP layer never answers a push, WTP gives
// up after twelve extensions of the acknowledgement timer with a provider
// Abort, reason 8, while the gateway keeps resending.
TEST(Sessions, KannelConfirmedPushIsVerifiedThenAbortedForWantOfUserAck) {
  GatewayOptions o;
  o.pushMaxResends = 20;
  SimRig rig(o);
  WspInstance* c = rig.connected();
  rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.sic", {}, wapgw::bytesOf("si"));
  wapgw::pollFor(rig.pacer(), c, nullptr, 15 * kTick);
  const Exchange& push = rig.gw.exchanges().back();
  EXPECT_EQ(push.tidVerifications, 1);
  EXPECT_EQ(rig.gw.countFromClient(wapgw::wtp::kAck, [](const auto& p) { return p.tid == 0x8000 && p.tve; }), 1u);
  EXPECT_EQ(push.end, Exchange::End::AbortedByClient);
  EXPECT_EQ(push.abortType, wapgw::wtp::kAbortProvider);
  EXPECT_EQ(push.abortReason, 8);
  EXPECT_GE(push.endMs - push.startMs, 12 * kTick);
}

TEST(Sessions, GatewayDisconnectEndsTheRequestInFlight) {
  SimRig rig;
  Response slow = Response::ok(wapgw::bytesOf("late"));
  slow.delayMs = 3000;
  rig.gw.origin().serve("/slow", slow);
  WspInstance* c = rig.connected();
  WapRequest* r = SVC_wsp_get(c, Rig::url("/slow").c_str(), nullptr);
  EXPECT_TRUE(rig.fetch(r, 1000).timedOut);
  rig.gw.disconnect(*rig.gw.lastClient());
  EXPECT_EQ(rig.fetch(r, 1000).code, WSP_ERR_SESSION);  // the session is over (restart_test.cpp)
}

TEST(Sessions, ConnectAnsweredWithDisconnectIsRefused) {
  GatewayOptions o;
  o.connectAnswer = GatewayOptions::ConnectAnswer::Disconnect;
  SimRig rig(o);
  rig.begin();
  EXPECT_EQ(wapgw::connect(rig.pacer(), rig.inst, 20000), WSP_ERR_SESSION);
}

TEST(Sessions, ConnectRedirectedToAnotherAddress) {
  GatewayOptions o;
  o.connectAnswer = GatewayOptions::ConnectAnswer::Redirect;
  o.redirectTo.ip = wapgw::ipv4(127, 0, 0, 99);
  o.aliases = {o.redirectTo.ip};
  SimRig rig(o);
  rig.gw.origin().serve("/small", Response::ok(wapgw::bytesOf("there")));
  WspInstance* c = rig.connected();
  EXPECT_EQ(text(rig.fetch(SVC_wsp_get(c, Rig::url("/small").c_str(), nullptr)).body), "there");
  // The Connect went again, to the new address, with a new TID.
  std::vector<uint16_t> connects;
  for (const auto& t : rig.link.trace())
    if (t.fromClient && invokeFor("")(t.bytes) && t.bytes.size() > 8 && t.bytes[8] == wapgw::wsp::kConnect)
      connects.push_back(static_cast<uint16_t>(t.to.ip == o.redirectTo.ip));
  EXPECT_EQ(connects, (std::vector<uint16_t>{0, 1}));
}
