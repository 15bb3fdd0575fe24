// The gateway ends a live session: it restarts (and aborts every method of
// the session it no longer knows, user, DISCONNECT, as Kannel does) or sends
// a Disconnect. The session then says so, its requests without an answer
// and every new one fail at once with WSP_ERR_SESSION, and SVC_wsp_exit + SVC_wsp_begin
// on the same instance open a new one.
#include "rig.h"

using namespace scenario;
using wapgw::Response;

namespace {

constexpr uint32_t kPageSize = 100000;

WapRequest* get(WspInstance* c, const char* path) { return SVC_wsp_get(c, Rig::url(path).c_str(), nullptr); }

size_t invokesSent(SimRig& rig) { return rig.gw.countFromClient(wapgw::wtp::kInvoke); }

size_t datagramsSent(SimRig& rig) {
  size_t n = 0;
  for (const auto& t : rig.link.trace()) n += t.fromClient;
  return n;
}

void serve(SimRig& rig) {
  rig.gw.origin().serve("/small", Response::ok(wapgw::bytesOf("hello")));
  rig.gw.origin().serve("/page", Response::ok(wapgw::patternBody(kPageSize)));
  Response slow = Response::ok(wapgw::bytesOf("late"));
  slow.delayMs = 3000;
  rig.gw.origin().serve("/slow", slow);
}

// The session is over: it says so, and a new request fails at once, in the
// polling and in the blocking call, without a datagram.
void expectEnded(SimRig& rig, WspInstance* c) {
  EXPECT_EQ(SVC_wsp_getSessionState(c), 0);
  EXPECT_EQ(SVC_wsp_checkWspState(c), 0);
  EXPECT_EQ(fnWAP_IsConnected(c), 0);
  EXPECT_EQ(SVC_wsp_peekReady(c), WSP_ERR_SESSION);
  EXPECT_EQ(SVC_wsp_ready(c), WSP_ERR_SESSION);
  size_t invokes = invokesSent(rig);
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c, get(c, "/small"), &data), WSP_ERR_SESSION);  // the first poll
  EXPECT_EQ(SVC_wsp_getData(c, get(c, "/small"), &data), WSP_ERR_SESSION);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(invokesSent(rig), invokes);
}

// SVC_wsp_exit sends no Disconnect for a session the gateway has ended;
// begun again, the instance has a new session that carries a page whole.
void expectReconnects(SimRig& rig, WspInstance* c) {
  size_t sent = datagramsSent(rig);
  EXPECT_EQ(SVC_wsp_exit(c), 0);
  EXPECT_EQ(datagramsSent(rig), sent);
  ASSERT_EQ(SVC_wsp_begin(c), 1);
  ASSERT_EQ(SVC_wsp_ready(c), 0);
  EXPECT_EQ(SVC_wsp_getSessionState(c), 2);
  auto f = rig.fetch(get(c, "/page"));
  EXPECT_TRUE(sameBody(f.body, wapgw::patternBody(kPageSize)));
}

}  // namespace

TEST(SessionEnd, GatewayRestartEndsTheSession) {
  SimRig rig;
  serve(rig);
  WspInstance* c = rig.connected();
  ASSERT_EQ(text(rig.fetch(get(c, "/small")).body), "hello");
  rig.gw.restart();
  // The Get of the old session is aborted (user, DISCONNECT): WSP_ERR_DISCONNECT, as a
  // transaction the gateway disconnected.
  EXPECT_EQ(rig.fetch(get(c, "/small"), 60000).code, WSP_ERR_DISCONNECT);
  expectEnded(rig, c);
  expectReconnects(rig, c);
}

// Requests in flight when the session ends, and one still waiting for a
// method slot, fail with WSP_ERR_SESSION, whichever way the gateway ended it.
class EndedUnderRequests : public ::testing::TestWithParam<bool> {};

TEST_P(EndedUnderRequests, RequestsWithoutAnswerFail) {
  const bool restart = GetParam();
  SimRig rig;
  serve(rig);
  WspInstance* c = rig.connected();
  WapRequest* inFlight[3];
  for (WapRequest*& r : inFlight) r = get(c, "/slow");
  WapRequest* waiting = get(c, "/slow");
  EXPECT_TRUE(rig.fetch(waiting, 1000).timedOut);
  if (restart) {
    rig.gw.restart();  // the Invokes come again and are aborted
  } else {
    rig.gw.disconnect(*rig.gw.lastClient());
  }
  EXPECT_EQ(rig.fetch(waiting, 60000).code, WSP_ERR_SESSION);
  // After a restart the first of them to come again meets the gateway's
  // Abort (WSP_ERR_DISCONNECT); that ends the session, and the others with it.
  int aborted = 0;
  for (WapRequest* r : inFlight) {
    int32_t code = rig.fetch(r, 60000).code;
    aborted += code == WSP_ERR_DISCONNECT;
    EXPECT_TRUE(code == WSP_ERR_SESSION || code == WSP_ERR_DISCONNECT) << code;
  }
  EXPECT_EQ(aborted, restart ? 1 : 0);
  expectEnded(rig, c);
  expectReconnects(rig, c);
}

INSTANTIATE_TEST_SUITE_P(SessionEnd, EndedUnderRequests, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Restart" : "Disconnect"; });
