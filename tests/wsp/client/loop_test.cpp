// The instance in the caller's event loop: the descriptors to watch, the
// timeout, and the step, over a scripted transport. Every timeout is checked
// one millisecond before it runs out (the step does nothing) and when it
// does (the step does what was due).
#include <gtest/gtest.h>

#include <cstdlib>

#include "wapstack/push_receive.h"
#include "wdp/fake_io.h"
#include "wsp/client/client_internal.h"

namespace {

// The scripted transport with a push listener (socket 7).
struct LoopNet : FakeNet {
  static int32_t openListener(void*, uint32_t, uint16_t port, int32_t* s, uint16_t* bound) {
    *s = 7;
    *bound = port ? port : 2948;
    return 0;
  }
  static int32_t recvFrom(void*, int32_t, uint8_t*, int32_t, uint32_t*, uint16_t*) { return -1; }
  void install(WspInstance* inst) {
    WapIo withListener = io();
    withListener.openListener = openListener;
    withListener.recvFrom = recvFrom;
    fnWDP_SetTransport(&inst->wdp, withListener);
  }
};

struct Client {
  LoopNet net;
  WspInstance* inst;
  explicit Client(uint32_t type, uint32_t slots = 3) {
    inst = SVC_wsp_createInstance(slots, nullptr, 0);
    net.install(inst);
    net.now = 1000;
    SVC_wsp_setParam(inst, "127.0.0.1", type, 8000, 8000);
  }
  ~Client() {
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
  std::vector<WspPollFd> fds() {
    WspPollFd f[WSP_MAX_FDS];
    int32_t n = SVC_wsp_getFds(inst, f, WSP_MAX_FDS);
    return std::vector<WspPollFd>(f, f + (n > 0 ? n : 0));
  }
};

uint16_t tidOf(const Bytes& b) { return static_cast<uint16_t>((b[1] << 8) | b[2]); }

// A Result (one packet) for our transaction tid, carrying pdu.
Bytes resultFor(uint16_t tid, const Bytes& pdu) {
  uint16_t g = tid ^ 0x8000;
  return join({{0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF)}, pdu});
}

}  // namespace

TEST(EventLoop, DescriptorsAreTheSessionSocketAndTheListener) {
  Client c(9201);
  EXPECT_TRUE(c.fds().empty());  // no socket before the first send
  EXPECT_EQ(SVC_wsp_getFds(c.inst, nullptr, 0), 0);
  ASSERT_EQ(SVC_wsp_begin(c.inst), 1);  // the Connect opens the session socket
  ASSERT_EQ(c.fds().size(), 1u);
  EXPECT_EQ(c.fds()[0].fd, 101);
  EXPECT_EQ(c.fds()[0].events, WSP_POLL_IN);
  ASSERT_EQ(SVC_wsp_listenPush(c.inst, nullptr, 0), 1);
  ASSERT_EQ(c.fds().size(), 2u);
  EXPECT_EQ(c.fds()[1].fd, 7);
  WspPollFd one[1] = {};
  EXPECT_EQ(SVC_wsp_getFds(c.inst, one, 1), 2);  // how many there are; only the room is written
  EXPECT_EQ(one[0].fd, 101);
  SVC_wsp_exit(c.inst);  // closes both
  EXPECT_TRUE(c.fds().empty());
  EXPECT_EQ(SVC_wsp_getFds(nullptr, one, 1), WSP_ERR_INVALID);
  EXPECT_EQ(SVC_wsp_getFds(c.inst, nullptr, 1), WSP_ERR_INVALID);
  EXPECT_EQ(SVC_wsp_getTimeout(nullptr), WSP_ERR_INVALID);
  EXPECT_EQ(SVC_wsp_process(nullptr), WSP_ERR_INVALID);
}

// The unanswered Connect: the timeout is the next tick, and the Invoke is
// sent again at the second (two ticks of 4 s after the send, the first a
// full interval and 1 ms after it).
TEST(EventLoop, TicksFallDueAtTheTimeoutAndNotBefore) {
  Client c(9201);
  ASSERT_EQ(SVC_wsp_begin(c.inst), 1);
  ASSERT_EQ(c.net.sent.size(), 1u);
  const uint32_t sent = c.net.now;
  for (uint32_t tick : {1u, 2u}) {
    SCOPED_TRACE(tick);
    const int32_t timeout = SVC_wsp_getTimeout(c.inst);
    EXPECT_EQ(timeout, 4001);
    c.net.now += static_cast<uint32_t>(timeout) - 1;
    EXPECT_EQ(SVC_wsp_getTimeout(c.inst), 1);
    EXPECT_EQ(SVC_wsp_process(c.inst), 0);
    EXPECT_EQ(c.net.sent.size(), 1u);  // nothing yet
    EXPECT_NE(c.inst->wdp.lastTick, c.net.now);
    c.net.now += 1;
    EXPECT_EQ(SVC_wsp_getTimeout(c.inst), 0);
    SVC_wsp_process(c.inst);
    EXPECT_EQ(c.inst->wdp.lastTick, c.net.now);  // the tick ran
  }
  ASSERT_EQ(c.net.sent.size(), 2u);
  EXPECT_EQ(c.net.sent[1][0], 0x8B);  // the Invoke again, RID set
  EXPECT_EQ(c.net.now - sent, 2 * 4001u);
}

// Once the Connect has been answered and its wait has passed, nothing is
// left for a tick: an idle connected instance sleeps until a datagram.
TEST(EventLoop, AnIdleSessionHasNoTimeout) {
  Client c(9201);
  ASSERT_EQ(SVC_wsp_begin(c.inst), 1);
  const uint16_t tid = tidOf(c.net.take());
  c.net.push(resultFor(tid, hex("02 00 00 00")));  // ConnectReply
  EXPECT_EQ(SVC_wsp_process(c.inst), 1);
  EXPECT_EQ(SVC_wsp_getSessionState(c.inst), SES_Connected);
  EXPECT_EQ(c.net.take(), ours(hex("18 00 00"), tid));
  int ticks = 0;
  for (int32_t t; (t = SVC_wsp_getTimeout(c.inst)) >= 0 && ticks < 10; ++ticks) {
    c.net.now += static_cast<uint32_t>(t);
    SVC_wsp_process(c.inst);
  }
  EXPECT_EQ(ticks, 4);  // the finished Connect's wait
  EXPECT_EQ(SVC_wsp_getTimeout(c.inst), -1);
  EXPECT_EQ(c.net.pendingSent(), 0u);
}

// A connectionless GET with a deadline of 3 s, sent again twice within it:
// each resend and the deadline at their times to the millisecond.
TEST(EventLoop, ConnectionlessResendsAndDeadlineAtTheirTimes) {
  Client c(9200, 1);
  ASSERT_EQ(SVC_wsp_begin(c.inst), 1);
  SVC_wsp_setConnectionlessDeadline(c.inst, 3000);
  SVC_wsp_setConnectionlessResends(c.inst, 2);
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
  ASSERT_EQ(c.net.sent.size(), 1u);
  const Bytes request = c.net.sent[0];
  for (uint32_t sends : {2u, 3u}) {  // at 1000 and 2000 ms
    SCOPED_TRACE(sends);
    EXPECT_EQ(SVC_wsp_getTimeout(c.inst), 1000);
    c.net.now += 999;
    SVC_wsp_process(c.inst);
    EXPECT_EQ(c.net.sent.size(), sends - 1);
    c.net.now += 1;
    EXPECT_EQ(SVC_wsp_getTimeout(c.inst), 0);
    SVC_wsp_process(c.inst);
    ASSERT_EQ(c.net.sent.size(), sends);
    EXPECT_EQ(c.net.sent.back(), request);
  }
  c.net.now += 999;
  SVC_wsp_process(c.inst);
  EXPECT_EQ(SVC_wsp_getLastError(c.inst, r), WSP_OK);
  c.net.now += 1;
  EXPECT_EQ(SVC_wsp_getTimeout(c.inst), 0);
  SVC_wsp_process(c.inst);
  EXPECT_EQ(SVC_wsp_getLastError(c.inst, r), WSP_ERR_TIMEOUT);
  EXPECT_EQ(SVC_wsp_getTimeout(c.inst), -1);
}

// Work the step can do without a datagram has the timeout 0: a request to
// start in a method slot that came free, one to fail on an ended session.
TEST(EventLoop, WorkWaitingNowHasTheTimeoutZero) {
  Client c(9200, 1);
  ASSERT_EQ(SVC_wsp_begin(c.inst), 1);
  WapRequest* first = SVC_wsp_get(c.inst, "http://a/1", nullptr);
  WapRequest* second = SVC_wsp_get(c.inst, "http://a/2", nullptr);  // waits for the slot
  ASSERT_EQ(c.net.sent.size(), 1u);
  EXPECT_GT(SVC_wsp_getTimeout(c.inst), 0);
  SVC_wsp_delRequest(c.inst, first);  // its slot comes free
  EXPECT_EQ(SVC_wsp_getTimeout(c.inst), 0);
  SVC_wsp_process(c.inst);
  ASSERT_EQ(c.net.sent.size(), 2u);  // the step started the second
  EXPECT_GT(SVC_wsp_getTimeout(c.inst), 0);
  EXPECT_EQ(SVC_wsp_getLastError(c.inst, second), WSP_OK);

  Client s(9201);
  ASSERT_EQ(SVC_wsp_begin(s.inst), 1);
  const uint16_t tid = tidOf(s.net.take());
  s.net.push(resultFor(tid, hex("05 00")));  // the gateway answers the Connect with a Disconnect
  SVC_wsp_process(s.inst);
  EXPECT_EQ(SVC_wsp_getSessionState(s.inst), 0);
  WapRequest* late = SVC_wsp_get(s.inst, "http://a/", nullptr);
  EXPECT_EQ(SVC_wsp_getTimeout(s.inst), 0);
  SVC_wsp_process(s.inst);
  EXPECT_EQ(SVC_wsp_getLastError(s.inst, late), WSP_ERR_SESSION);
}
