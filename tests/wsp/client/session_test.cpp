// A connection-oriented session over WTP, replayed against a recorded
// gateway: Connect with TID verification, Get, segmented result, redirect,
// challenge, aborts, Disconnect.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "wdp/capture.h"
#include "wdp/fake_io.h"
#include "log_capture.h"
#include "wsp/client/client_internal.h"

namespace {

uint16_t tidOf(const Bytes& b) { return static_cast<uint16_t>((b[1] << 8) | b[2]); }

// The gateway's Result (GTR 0, TTR 1) for our transaction tid, carrying pdu.
Bytes resultFor(uint16_t tid, const Bytes& pdu) {
  uint16_t g = tid ^ 0x8000;
  return join({{0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF)}, pdu});
}

struct Co {
  FakeNet net;
  WspInstance* inst = nullptr;
  uint16_t connectTid = 0;
  Co() {
    inst = SVC_wsp_createInstance(3, nullptr, 0);
    net.install(inst);
    SVC_wsp_setParam(inst, "127.0.0.1", 9201, 8000, 8000);
    EXPECT_EQ(SVC_wsp_begin(inst), 1);
    Bytes connect = net.take();
    EXPECT_GE(connect.size(), 8u);
    connectTid = tidOf(connect);
  }
  ~Co() {
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
  // Answers the Connect as the recorded gateway did (Tve, ConnectReply).
  void connect() {
    auto sc = loadScenario("b_connection_oriented.txt", "b1:");
    ASSERT_EQ(sc.size(), 5u);
    net.push(forTid(sc[1].bytes, connectTid));
    EXPECT_EQ(SVC_wsp_peekReady(inst), WSP_PENDING);
    EXPECT_EQ(net.take(), ours(hex("1c 00 00"), connectTid));  // Tok
    net.push(forTid(sc[3].bytes, connectTid));
    EXPECT_EQ(SVC_wsp_peekReady(inst), 0);
    EXPECT_EQ(net.take(), ours(hex("18 00 00"), connectTid));
    EXPECT_EQ(SVC_wsp_checkWspState(inst), 2);
  }
};

}  // namespace

TEST(Session, ConnectPduAndInvokeHeader) {
  Co c;
  const Bytes& inv = c.net.sent[0];
  EXPECT_EQ(inv[0], 0x8A);
  EXPECT_EQ(inv[3], 0x12);
  EXPECT_EQ(Bytes(inv.begin() + 4, inv.begin() + 8), hex("13 04 19 6c"));
  Bytes caps = hex("01 10 11");
  EXPECT_EQ(Bytes(inv.begin() + 8, inv.begin() + 11), caps);
  Bytes want = hex("03 80 be 40 03 81 be 40 02 82 00 02 83 03 02 84 01");
  size_t at = 11 + (inv[11] & 0x80 ? 2 : 1);  // after the headers length
  EXPECT_EQ(Bytes(inv.begin() + static_cast<long>(at), inv.begin() + static_cast<long>(at + want.size())), want);
  EXPECT_EQ(SVC_wsp_getSessionState(c.inst), 1);
  EXPECT_EQ(c.net.lastPort, 9201u);
}

TEST(Session, GetOverWtpWithRecordedGateway) {
  LogCapture log;
  Co c;
  c.connect();
  auto sc = loadScenario("b_connection_oriented.txt", "b2:");
  ASSERT_EQ(sc.size(), 3u);
  WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/small", nullptr);
  Bytes inv = c.net.take();
  ASSERT_GT(inv.size(), 8u);
  EXPECT_EQ(inv[0], 0x8A);
  EXPECT_EQ(inv[8], 0x40);
  uint16_t tid = tidOf(inv);
  EXPECT_EQ(tid, static_cast<uint16_t>(r->tid));
  c.net.push(forTid(sc[1].bytes, tid));
  uint8_t* data = nullptr;
  ASSERT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), 100);
  std::free(data);
  EXPECT_EQ(c.net.take(), ours(hex("18 00 00"), tid));  // exactly one TR-Result.res
  EXPECT_EQ(c.net.pendingSent(), 0u);
  EXPECT_EQ(r->response->status, 0x20u);
  EXPECT_EQ(SVC_wsp_getReqBytesReceived(c.inst, r), 140u);
  EXPECT_TRUE(log.has("Session Create OK\n"));
  EXPECT_TRUE(log.has("enter TRResultInd_Waiting\n"));
  const std::string id = std::to_string(c.inst->session->serverSessionId);
  EXPECT_TRUE(log.has("Session " + id + " Fetched transaction " + std::to_string(tid) + " OK\n")) << log.text;
  EXPECT_TRUE(log.has("session " + id + " get data success tid=" + std::to_string(r->tid) + "\n"));
  // The wait timer ends the transaction 4 ticks after the Ack; nothing else goes out.
  for (int i = 0; i < 5; ++i) {
    advanceTick(c.inst, c.net);
    SVC_wsp_peekGetData(c.inst, r, &data);
  }
  EXPECT_EQ(c.net.pendingSent(), 0u);
  EXPECT_EQ(c.inst->session->transactions, nullptr);
  EXPECT_EQ(c.inst->session->finished, nullptr);
}

TEST(Session, SegmentedResultIsReassembled) {
  Co c;
  c.connect();
  auto sc = loadScenario("c2_big_caps.txt", "c2: Get /big20000");
  ASSERT_EQ(sc.size(), 22u);
  // The recording keeps the leading bytes of long datagrams: rebuild the
  // message (Reply head as recorded, then the origin's 20000-byte body of
  // "%07d\n" lines) and cut it as the gateway did.
  Bytes message(sc[1].bytes.begin() + 3, sc[1].bytes.begin() + 3 + 3 + 0x27);
  for (int off = 0; off < 20000; off += 8) {
    char line[9];
    std::snprintf(line, sizeof line, "%07d\n", off);
    message.insert(message.end(), line, line + 8);
  }
  WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/big20000", nullptr);
  uint16_t tid = tidOf(c.net.take());
  uint8_t* data = nullptr;
  int32_t n = WSP_PENDING;
  size_t used = 0;
  for (size_t i = 1; i < sc.size(); ++i) {
    const Datagram& d = sc[i];
    if (!d.fromGateway) {
      if (d.bytes[0] != 0x98) continue;  // the recording's own Disconnect
      // Our group Ack for the same PSN: PSN TPI, then our Option TPI.
      Bytes mine = c.net.take();
      ASSERT_EQ(mine.size(), 9u);
      EXPECT_EQ(Bytes(mine.begin(), mine.begin() + 3), ours(Bytes(d.bytes.begin(), d.bytes.begin() + 3), tid));
      EXPECT_EQ(mine[4], d.bytes[4]);
      continue;
    }
    size_t head = (d.bytes[0] >> 3) == 2 ? 3 : 4;
    Bytes b(d.bytes.begin(), d.bytes.begin() + static_cast<long>(head));
    size_t payload = d.length - head;
    ASSERT_LE(used + payload, message.size());
    b.insert(b.end(), message.begin() + static_cast<long>(used), message.begin() + static_cast<long>(used + payload));
    used += payload;
    c.net.push(forTid(b, tid));
    n = SVC_wsp_peekGetData(c.inst, r, &data);
  }
  EXPECT_EQ(used, message.size());
  ASSERT_EQ(n, 20000);
  EXPECT_EQ(std::memcmp(data, "0000000\n0000008\n", 16), 0);
  EXPECT_EQ(std::memcmp(data + 19992, "0019992\n", 8), 0);
  std::free(data);
  EXPECT_EQ(SVC_wsp_getReqBytesReceived(c.inst, r), 20000u + 42u);
}

TEST(Session, LostSegmentIsNAckedThenCompleted) {
  Co c;
  c.connect();
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
  uint16_t tid = tidOf(c.net.take());
  uint16_t g = tid ^ 0x8000;
  auto pdu = [&](uint8_t b0, int psn, const char* payload) {
    return join({{b0, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF)},
                 psn >= 0 ? Bytes{static_cast<uint8_t>(psn)} : Bytes{},
                 Bytes(payload, payload + std::strlen(payload))});
  };
  c.net.push(pdu(0x10, -1, "\x04\x20\x01\x83" "AAAA"));  // Result, GTR 0 TTR 0
  c.net.push(pdu(0x30, 1, "BBBB"));
  c.net.push(pdu(0x32, 3, "DDDD"));  // PSN 2 lost, PSN 3 has TTR
  uint8_t* data = nullptr;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
  EXPECT_EQ(c.net.take(), ours(hex("38 00 00 01 02"), tid));
  c.net.push(pdu(0x30, 2, "CCCC"));
  c.net.push(pdu(0x30, 2, "XXXX"));  // duplicate: freed, changes nothing
  ASSERT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), 16);
  EXPECT_EQ(std::memcmp(data, "AAAABBBBCCCCDDDD", 16), 0);
  std::free(data);
  EXPECT_EQ(c.net.take(), ours(hex("98 00 00 99 03 13 04 19 6c"), tid));
}

TEST(Session, RedirectFollowedAsGetWithNewTid) {
  Co c;
  c.connect();
  static const char body[] = "abc";
  WapRequest* r = SVC_wsp_post(c.inst, "http://h/dir/form", body, 3, nullptr, nullptr);
  uint16_t t1 = tidOf(c.net.take());
  uint16_t g = t1 ^ 0x8000;
  Bytes reply = {0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF), 0x04, 0x32, 0x08, 0x83, 0x9C};
  const char* loc = "../ok";
  reply.insert(reply.end(), loc, loc + 6);
  reply[5] = static_cast<uint8_t>(2 + 6);
  c.net.push(reply);
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
  Bytes inv = c.net.take();  // the new Get
  ASSERT_GT(inv.size(), 10u);
  uint16_t t2 = tidOf(inv);
  EXPECT_NE(t2, t1);
  EXPECT_EQ(inv[8], 0x40);
  std::string url(inv.begin() + 10, inv.begin() + 10 + inv[9]);
  EXPECT_EQ(url, "http://h/ok");
  EXPECT_EQ(c.net.take(), ours(hex("21 00 00 e8"), t1));  // old transaction aborted
  uint16_t g2 = t2 ^ 0x8000;
  c.net.push(Bytes{0x12, static_cast<uint8_t>(g2 >> 8), static_cast<uint8_t>(g2 & 0xFF), 0x04, 0x20, 0x01, 0x83,
                   'o', 'k'});
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), 2);
  std::free(data);
  EXPECT_STREQ(r->response->location, "http://h/ok");
  EXPECT_EQ(c.inst->session->sessionState->outstandingMethods, 0);
}

TEST(Session, ChallengeWithoutCredentialsThenRetry) {
  LogCapture log;
  Co c;
  c.connect();
  auto sc = loadScenario("d_status_codes.txt", "d8:");
  WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/auth", nullptr);
  uint16_t t1 = tidOf(c.net.take());
  uint16_t g = t1 ^ 0x8000;
  Bytes reply = {0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF), 0x04, 0x41, 0x09, 0x83};
  Bytes challenge = hex("ad 06 80 74 65 73 74 00");
  reply.insert(reply.end(), challenge.begin(), challenge.end());
  c.net.push(reply);
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_AUTH);
  EXPECT_TRUE(log.has("Ses=0  tid=" + std::to_string(r->tid) + " error=-18\n"));
  EXPECT_STREQ(r->authRealm, "test");
  SVC_wsp_setAuth(c.inst, r, nullptr, "user", "pass");
  ASSERT_EQ(SVC_wsp_reopenRequest(c.inst, r), r);
  Bytes inv;
  while (c.net.pendingSent()) inv = c.net.take();
  Bytes field = hex("87 0b 80 75 73 65 72 00 70 61 73 73 00");
  ASSERT_GT(inv.size(), field.size());
  EXPECT_TRUE(std::equal(field.begin(), field.end(), inv.end() - static_cast<long>(field.size())));
  EXPECT_EQ(log.text.find("pass"), std::string::npos);  // credentials are never printed
}

TEST(Session, GatewayAbortDisconnect) {
  Co c;
  c.connect();
  auto sc = loadScenario("b_connection_oriented.txt", "b5:");
  ASSERT_EQ(sc.size(), 2u);
  WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/small", nullptr);
  uint16_t tid = tidOf(c.net.take());
  c.net.push(forTid(sc[1].bytes, tid));  // Abort, user, 0xE1
  uint8_t* data = nullptr;
  // The request's own failure, and the session is over.
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_DISCONNECT);
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_DISCONNECT);
  EXPECT_EQ(SVC_wsp_getSessionState(c.inst), 0);
}

// A headers length of 2^32 + 205 in five bytes does not pass for 205: the
// Reply cannot be read and the request fails.
TEST(Session, ReplyWithHeadersLengthAbove32BitsFails) {
  Co c;
  c.connect();
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
  uint16_t g = tidOf(c.net.take()) ^ 0x8000;
  Bytes b = {0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF), 0x04, 0x20, 0x90, 0x80, 0x80, 0x81,
             0x4D, 0x83};
  b.resize(b.size() + 204 + 2, 'x');
  c.net.push(b);
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_ABORTED);
  EXPECT_EQ(r->resultPkt, nullptr);
}

TEST(Session, ExitSendsOneDisconnect) {
  Co c;
  c.connect();
  c.inst->session->serverSessionId = 5;
  SVC_wsp_exit(c.inst);
  Bytes d = c.net.take();
  ASSERT_EQ(d.size(), 10u);
  EXPECT_EQ(d[0], 0x8A);
  EXPECT_EQ(d[3], 0x00);  // class 0
  EXPECT_EQ(Bytes(d.begin() + 8, d.end()), hex("05 05"));
  EXPECT_EQ(c.net.pendingSent(), 0u);
}

TEST(Session, RefusedOrUnansweredConnect) {
  {
    LogCapture log;
    Co c;  // the gateway refuses with a Disconnect
    c.net.push(forTid(hex("12 00 00 05 00"), c.connectTid));
    EXPECT_EQ(SVC_wsp_ready(c.inst), WSP_ERR_SESSION);
    EXPECT_TRUE(log.has("Session Create Failed\n"));
  }
  for (const char* cut : {"12 00 00 02", "12 00 00 02 07 06"}) {
    Co c;  // a ConnectReply cut inside its lengths: not established, not a hang
    c.net.push(forTid(hex(cut), c.connectTid));
    EXPECT_EQ(SVC_wsp_ready(c.inst), WSP_ERR_SESSION) << cut;
    EXPECT_EQ(SVC_wsp_getSessionState(c.inst), 0) << cut;
  }
  {
    Co c;  // nothing comes back: three retransmissions, 2 ticks apart, then WSP_ERR_SESSION
    int32_t e = WSP_PENDING;
    int ticks = 0;
    while (e == WSP_PENDING && ticks < 20) {
      advanceTick(c.inst, c.net);
      e = SVC_wsp_peekReady(c.inst);
      ++ticks;
      // The timer fires on even ticks; a tick earlier nothing goes out.
      if (e == WSP_PENDING && ticks % 2 == 1) {
        EXPECT_EQ(c.net.pendingSent(), 0u) << ticks;
      }
      while (c.net.pendingSent()) EXPECT_EQ(c.net.take()[0], 0x8B);  // RID set
    }
    EXPECT_EQ(e, WSP_ERR_SESSION);
    EXPECT_EQ(ticks, 8);
    EXPECT_EQ(c.net.sent.size(), 4u);
  }
}

// SVC_wsp_ready waits from datagram to tick instead of polling in a loop,
// and returns once nothing more can establish the session.
TEST(Session, ReadyWaitsAndEndsWhenNothingCanConnect) {
  {
    Co c;  // nothing comes back: the Connect's retransmissions run out
    EXPECT_EQ(SVC_wsp_ready(c.inst), WSP_ERR_SESSION);
    EXPECT_EQ(c.net.sent.size(), 4u);
    EXPECT_GE(c.net.now, 8u * 4000u);
    EXPECT_LT(c.net.polls, 30);  // a poll per tick, not a loop
  }
  {
    Co c;  // the refusal already read by SVC_wsp_peekReady
    c.net.push(forTid(hex("12 00 00 05 00"), c.connectTid));
    EXPECT_EQ(SVC_wsp_peekReady(c.inst), WSP_ERR_SESSION);
    EXPECT_EQ(SVC_wsp_ready(c.inst), WSP_ERR_SESSION);
  }
  {
    Co c;  // a temporary Redirect that cannot be followed (no security layer)
    c.net.push(forTid(hex("12 00 00 03 00 c0 00 23 8a 0a 00 00 09"), c.connectTid));
    EXPECT_EQ(SVC_wsp_ready(c.inst), WSP_ERR_SESSION);
  }
}

TEST(Session, ConnectReplyCapabilitiesAndRedirect) {
  {
    Co c;  // Method-MOR 1 from the gateway limits the session to one request
    c.net.push(forTid(hex("12 00 00 02 07 06 00 02 83 01 01 88 01 89"), c.connectTid));
    EXPECT_EQ(SVC_wsp_peekReady(c.inst), 0);
    EXPECT_EQ(c.inst->session->serverSessionId, 7u);
    EXPECT_EQ(c.inst->session->sessionState->methodMor, 1u);
    EXPECT_EQ(c.inst->session->sessionState->pushMor, 1u);
    WapRequest* a = SVC_wsp_get(c.inst, "http://a/1", nullptr);
    WapRequest* b = SVC_wsp_get(c.inst, "http://a/2", nullptr);
    EXPECT_EQ(c.inst->activeHead, a);
    EXPECT_EQ(c.inst->pendingHead, b);
  }
  struct Case {
    const char* pdu;
    int32_t error;
    bool resent;
    const char* line;  // printed, or null
  } cases[] = {
      {"03 40 c0 00 23 8a 0a 00 00 09", 0, true, nullptr},    // temporary, bearer 0x00, port 9098
      {"03 40 c0 01 23 8a 0a 00 00 09", WSP_ERR_BEARER, false, nullptr},  // bearer 0x01
      {"03 80 c0 00 23 8a 0a 00 00 09", WSP_ERR_SESSION, false, nullptr},  // permanent
      {"03 00 c0 00 23 8a 0a 00 00 09", 0, false, "redirect WTLS init again!\n"},  // no security reuse
  };
  for (const Case& k : cases) {
    LogCapture log;
    Co c;
    Bytes first = c.net.sent[0];
    // What a segmented first answer and retransmissions leave in the block.
    T_WAP_MCB* sm = c.inst->session->sessionMcb;
    sm->psn = 9;
    sm->ackedPsn = 8;
    sm->resumePsn = 7;
    sm->lastAckKind = 2;
    sm->groupAckCount = 6;
    sm->groupContinued = sm->groupEndFlags = 1;
    sm->groupCount = 3;
    sm->groupLastPsn = 4;
    sm->groupBasePsn = 2;
    sm->segmentSlots[1] = fnOS_WapPktAlloc(3);
    sm->bytesReceived = 500;
    uint32_t firstSent = sm->bytesSent;
    Bytes b = forTid(hex("12 00 00"), c.connectTid);
    Bytes body = hex(k.pdu);
    b.insert(b.end(), body.begin(), body.end());
    c.net.push(b);
    // A redirect that ends the Connect ends the blocking wait too.
    // A redirect that leaves no Connect under way leaves nothing to wait for.
    int32_t e = k.error ? SVC_wsp_ready(c.inst) : SVC_wsp_peekReady(c.inst);
    EXPECT_EQ(e, k.error ? k.error : k.resent ? WSP_PENDING : WSP_ERR_SESSION) << k.pdu;
    if (k.resent) {
      EXPECT_EQ(c.net.opens, 2);
      EXPECT_EQ(c.net.lastIp, 0x0A000009u);
      EXPECT_EQ(c.net.lastPort, 9098u);
      Bytes again = c.net.sent.back();
      EXPECT_NE(tidOf(again), c.connectTid);
      EXPECT_EQ(Bytes(again.begin() + 3, again.end()), Bytes(first.begin() + 3, first.end()));
      EXPECT_EQ(c.inst->session->sessionState->outstandingMethods, 0);  // the Connect holds no method slot
      // The redirected Connect runs on the block as on a new one.
      EXPECT_EQ(sm, c.inst->session->sessionMcb);
      EXPECT_EQ(sm->psn, 1);
      EXPECT_EQ(sm->ackedPsn, 0);
      EXPECT_EQ(sm->resumePsn, 1);
      EXPECT_EQ(sm->lastAckKind, 0);
      EXPECT_EQ(sm->groupAckCount, 0);
      EXPECT_EQ(sm->groupContinued + sm->groupEndFlags + sm->groupCount + sm->groupLastPsn + sm->groupBasePsn, 0);
      EXPECT_EQ(sm->segmentSlots[1], nullptr);
      EXPECT_EQ(sm->bytesReceived, 0u);
      EXPECT_EQ(sm->bytesSent, firstSent);  // the one Connect sent again
    } else {
      for (size_t i = 1; i < c.net.sent.size(); ++i) EXPECT_NE((c.net.sent[i][0] >> 3) & 0x0F, 1) << k.pdu;
    }
    if (k.line) {
      EXPECT_TRUE(log.has(k.line)) << k.pdu;
    }
  }
}

// Every method holds one slot from its invoke until its result reaches the
// method machine or it is aborted, whichever comes first, never both.
TEST(Session, MethodSlotsAreReleasedOnce) {
  struct Case {
    const char* what;
    const char* reply;  // after the WTP header; null: none
    int32_t peek;
    bool reopenFirst;
  } cases[] = {
      {"404 with body, then deleted", "04 44 01 83 78", 1, false},
      {"404 without body, then deleted", "04 44 01 83", WSP_ERR_ABORTED, false},
      {"200, then deleted", "04 20 01 83 78", 1, false},
      {"reopened in flight, old result arrives", "04 20 01 83 78", WSP_PENDING, true},
  };
  for (const Case& k : cases) {
    Co c;
    c.connect();
    WspSessionState* st = c.inst->session->sessionState;
    WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
    uint16_t tid = tidOf(c.net.take());
    EXPECT_EQ(st->outstandingMethods, 1) << k.what;
    if (k.reopenFirst) {
      ASSERT_EQ(SVC_wsp_reopenRequest(c.inst, r), r);
      c.net.take();
      EXPECT_EQ(st->outstandingMethods, 2) << k.what;
    }
    uint16_t g = tid ^ 0x8000;
    Bytes b = {0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF)};
    Bytes body = hex(k.reply);
    b.insert(b.end(), body.begin(), body.end());
    c.net.push(b);
    uint8_t* data = nullptr;
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), k.peek) << k.what;
    if (k.peek > 0) std::free(data);
    EXPECT_EQ(st->outstandingMethods, k.reopenFirst ? 1 : 0) << k.what;
    EXPECT_EQ(SVC_wsp_delRequest(c.inst, r), 1);
    EXPECT_EQ(st->outstandingMethods, 0) << k.what;
  }
}

// Every result the method machine takes is answered at once, so the
// gateway stops resending it: acknowledged (TR-Result.res) when it ends the
// request, an Abort when it cannot be read.
TEST(Session, EveryConsumedResultIsAnswered) {
  struct Case {
    const char* what;
    const char* reply;  // after the WTP header
    int32_t peek;
    const char* answer;  // what the client sends for the result (our TID written in)
    bool reopenFirst = false;
  } cases[] = {
      {"404 with body", "04 44 01 83 78", 1, "18 00 00"},
      {"404 without body", "04 44 01 83", WSP_ERR_ABORTED, "18 00 00"},
      {"401 without remembered credentials", "04 41 09 83 ad 06 80 74 65 73 74 00", WSP_ERR_AUTH, "18 00 00"},
      {"302 without a Location", "04 32 01 83", WSP_ERR_URL, "18 00 00"},
      {"result of a request reopened meanwhile", "04 20 01 83 78", WSP_PENDING, "18 00 00", true},
      {"a Reply that cannot be read", "04 20 90 80 80 81 4d 83", WSP_ERR_ABORTED, "21 00 00 e0"},
  };
  for (const Case& k : cases) {
    Co c;
    c.connect();
    WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
    uint16_t tid = tidOf(c.net.take());
    if (k.reopenFirst) {
      ASSERT_EQ(SVC_wsp_reopenRequest(c.inst, r), r);
      c.net.take();
    }
    c.net.push(resultFor(tid, hex(k.reply)));
    uint8_t* data = nullptr;
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), k.peek) << k.what;
    if (k.peek > 0) std::free(data);
    EXPECT_EQ(c.net.take(), ours(hex(k.answer), tid)) << k.what;
    EXPECT_EQ(c.net.pendingSent(), 0u) << k.what;
  }
}

// A POST goes out segmented once body and PDU together reach the segment size.
TEST(Session, PostSegmentedFromSegmentSize) {
  static char body[1400];
  std::memset(body, 'b', sizeof body);
  for (int extra : {-1, 0}) {
    Co c;
    c.connect();
    WapPkt* pdu = nullptr;
    ASSERT_EQ(fnMETHOD_MakePostPdu(c.inst, &pdu, "http://a/p", const_cast<char**>(gppWAP_Header2), 8, nullptr), 0);
    uint32_t bodyLength = 1300 - pdu->remaining + static_cast<uint32_t>(extra);
    uint32_t pduLength = pdu->remaining;
    fnOS_WapPktFree(pdu);
    WapRequest* r = SVC_wsp_post(c.inst, "http://a/p", body, bodyLength, nullptr, nullptr);
    ASSERT_NE(r, nullptr);
    T_WAP_MCB* m = c.inst->session->transactions;
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->segmented, extra == 0 ? 1 : 0) << extra;
    Bytes inv = c.net.take();
    if (extra < 0) {
      EXPECT_EQ(inv.size(), 8u + pduLength + bodyLength);  // header and Option TPI, PDU, body
      EXPECT_EQ(inv.back(), 'b');
    } else {
      EXPECT_LT(inv.size(), 8u + pduLength + bodyLength);
    }
  }
}

// Credentials that worked answer the next challenge of their realm at once.
TEST(Session, ChallengeAnsweredFromRememberedCredentials) {
  Co c;
  c.connect();
  WspSessionState* st = c.inst->session->sessionState;
  const Bytes challenge = hex("04 41 09 83 ad 06 80 74 65 73 74 00");  // 401, Basic realm "test"
  const Bytes field = hex("87 0b 80 75 73 65 72 00 70 61 73 73 00");
  uint8_t* data = nullptr;
  WapRequest* first = SVC_wsp_get(c.inst, "http://a/1", nullptr);
  uint16_t t0 = tidOf(c.net.take());
  c.net.push(resultFor(t0, challenge));
  ASSERT_EQ(SVC_wsp_peekGetData(c.inst, first, &data), WSP_ERR_AUTH);
  EXPECT_EQ(c.net.take(), ours(hex("18 00 00"), t0));  // the challenge acknowledged
  SVC_wsp_setAuth(c.inst, first, nullptr, "user", "pass");
  SVC_wsp_reopenRequest(c.inst, first);
  c.net.push(resultFor(tidOf(c.net.take()), hex("04 20 01 83 6f 6b")));
  ASSERT_EQ(SVC_wsp_peekGetData(c.inst, first, &data), 2);
  std::free(data);
  ASSERT_NE(fnMETHOD_findAuth(c.inst, "test"), nullptr);
  while (c.net.pendingSent()) c.net.take();

  WapRequest* second = SVC_wsp_get(c.inst, "http://a/2", nullptr);
  uint16_t t1 = tidOf(c.net.take());
  c.net.push(resultFor(t1, challenge));
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, second, &data), WSP_PENDING);
  Bytes again = c.net.take();
  EXPECT_NE(tidOf(again), t1);
  EXPECT_EQ(static_cast<uint16_t>(second->tid), tidOf(again));
  EXPECT_TRUE(std::equal(field.begin(), field.end(), again.end() - static_cast<long>(field.size())));
  EXPECT_EQ(c.net.take(), ours(hex("21 00 00 e8"), t1));  // old transaction aborted
  EXPECT_EQ(st->outstandingMethods, 1);  // the retry holds the only slot
}

// A blocking read starts the requests waiting for a method slot as the
// polling read does, also when the request it waits for is the one waiting.
TEST(Session, BlockingReadStartsWaitingRequests) {
  for (bool readFirst : {true, false}) {
    Co c;
    c.net.push(forTid(hex("12 00 00 02 07 04 00 02 83 01"), c.connectTid));  // Method-MOR 1
    ASSERT_EQ(SVC_wsp_peekReady(c.inst), 0);
    WapRequest* a = SVC_wsp_get(c.inst, "http://a/1", nullptr);
    WapRequest* b = SVC_wsp_get(c.inst, "http://a/2", nullptr);
    ASSERT_EQ(c.inst->pendingHead, b);
    auto reply = [](WapRequest* r, char body) {
      uint16_t g = static_cast<uint16_t>(r->tid) ^ 0x8000;
      return Bytes{0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF), 0x04, 0x20, 0x01, 0x83,
                   static_cast<uint8_t>(body)};
    };
    c.net.push(reply(a, 'a'));
    uint8_t* data = nullptr;
    if (readFirst) {
      ASSERT_EQ(SVC_wsp_getData(c.inst, a, &data), 1);
      std::free(data);
      EXPECT_EQ(c.inst->pendingHead, nullptr);  // b went out
    }
    c.net.push(reply(b, 'b'));
    ASSERT_EQ(SVC_wsp_getData(c.inst, b, &data), 1) << readFirst;
    EXPECT_EQ(data[0], 'b');
    std::free(data);
  }
}

// Requests opened while the session is Connecting wait on the pending list;
// the ConnectReply starts as many as the granted Method-MOR allows.
TEST(Session, RequestsWaitForTheConnectReply) {
  Co c;
  WapRequest* r[3];
  for (int i = 0; i < 3; ++i) r[i] = SVC_wsp_get(c.inst, "http://a/", nullptr);
  EXPECT_EQ(c.net.pendingSent(), 0u);
  EXPECT_EQ(c.inst->activeHead, nullptr);
  c.net.push(forTid(hex("12 00 00 02 07 04 00 02 83 02"), c.connectTid));  // Method-MOR 2
  ASSERT_EQ(SVC_wsp_peekReady(c.inst), 0);
  EXPECT_EQ(c.net.take(), ours(hex("18 00 00"), c.connectTid));
  for (int i = 0; i < 2; ++i) EXPECT_EQ(tidOf(c.net.take()), static_cast<uint16_t>(r[i]->tid));
  EXPECT_EQ(c.inst->pendingHead, r[2]);
  auto reply = [](WapRequest* q) {
    uint16_t g = static_cast<uint16_t>(q->tid) ^ 0x8000;
    return Bytes{0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF), 0x04, 0x20, 0x01, 0x83, 'x'};
  };
  uint8_t* data = nullptr;
  for (int i = 0; i < 3; ++i) {
    c.net.push(reply(r[i]));
    ASSERT_EQ(SVC_wsp_getData(c.inst, r[i], &data), 1) << i;  // each method completes
    std::free(data);
  }
  EXPECT_EQ(c.inst->pendingHead, nullptr);
  EXPECT_EQ(c.inst->session->sessionState->outstandingMethods, 0);
}

// A page that redirects to itself. Without a limit every redirect is
// followed; with a limit of n, n are, and at the next the request fails
// with WSP_ERR_REDIRECTS: the result is acknowledged, nothing else goes out, and the
// redirect's response record stays readable. A reopen starts the count again.
TEST(Session, RedirectLimit) {
  struct Case {
    uint32_t limit;
    int redirects;  // sent by the gateway
  } cases[] = {{0, 25}, {3, 4}, {1, 2}};
  const Bytes self = hex("04 32 08 83 9c 2f 73 65 6c 66 00");  // 302, Location /self
  for (const Case& k : cases) {
    Co c;
    c.connect();
    EXPECT_EQ(SVC_wsp_setMaxRedirects(c.inst, k.limit), 1);
    WapRequest* r = SVC_wsp_get(c.inst, "http://h/self", nullptr);
    uint16_t tid = tidOf(c.net.take());
    uint8_t* data = nullptr;
    for (int i = 0; i < k.redirects; ++i) {
      c.net.push(resultFor(tid, self));
      bool follows = k.limit == 0 || i < static_cast<int>(k.limit);
      ASSERT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), follows ? WSP_PENDING : WSP_ERR_REDIRECTS)
          << k.limit << " " << i;
      if (!follows) break;
      Bytes get = c.net.take();
      ASSERT_EQ(get[8], 0x40);
      EXPECT_EQ(std::string(get.begin() + 10, get.begin() + 10 + get[9]), "http://h/self");
      EXPECT_EQ(c.net.take(), ours(hex("21 00 00 e8"), tid));  // the redirected transaction aborted
      tid = tidOf(get);
    }
    if (k.limit == 0) continue;
    EXPECT_EQ(c.net.take(), ours(hex("18 00 00"), tid));  // the last result acknowledged
    EXPECT_EQ(c.net.pendingSent(), 0u);
    EXPECT_EQ(SVC_wsp_getData(c.inst, r, &data), WSP_ERR_REDIRECTS);
    EXPECT_EQ(c.inst->session->sessionState->outstandingMethods, 0);
    WapResponse* resp = nullptr;
    ASSERT_EQ(SVC_wsp_getResHeader(c.inst, r, &resp), 1);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->status, 0x32u);
    EXPECT_STREQ(resp->location, "/self");
    SVC_wsp_freeResponse(resp);
    ASSERT_EQ(SVC_wsp_reopenRequest(c.inst, r), r);
    tid = tidOf(c.net.take());
    c.net.push(resultFor(tid, self));
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
    EXPECT_EQ(c.net.take()[8], 0x40);  // followed again
  }
  EXPECT_EQ(SVC_wsp_setMaxRedirects(nullptr, 1), 0);
}

// Credentials remembered for the realm that the gateway keeps refusing.
// Without a limit every challenge sends the request again with them; with a
// limit of n they go out n times, and the next challenge fails the request
// with WSP_ERR_AUTH_RETRIES. Other credentials remembered meanwhile start the count again.
TEST(Session, AuthRetryLimit) {
  struct Case {
    uint32_t limit;
    bool newCredentials;  // another password is remembered after the first retry
    int challenges;
    int retries;
  } cases[] = {{0, false, 6, 6}, {1, false, 2, 1}, {2, false, 3, 2}, {1, true, 3, 2}};
  const Bytes challenge = hex("04 41 09 83 ad 06 80 74 65 73 74 00");  // 401, Basic realm "test"
  auto remember = [](WspInstance* inst, const char* password) {
    WapAuth* a = fnMETHOD_createAuth(strdup("test"), strdup("user"), strdup(password));
    ASSERT_NE(a, nullptr);
    a->next = inst->authList;
    inst->authList = a;
  };
  for (const Case& k : cases) {
    Co c;
    c.connect();
    EXPECT_EQ(SVC_wsp_setMaxAuthRetries(c.inst, k.limit), 1);
    remember(c.inst, "pass");
    WapRequest* r = SVC_wsp_get(c.inst, "http://a/auth", nullptr);
    uint16_t tid = tidOf(c.net.take());
    uint8_t* data = nullptr;
    for (int i = 0; i < k.challenges; ++i) {
      c.net.push(resultFor(tid, challenge));
      bool retries = i < k.retries;
      ASSERT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), retries ? WSP_PENDING : WSP_ERR_AUTH_RETRIES)
          << k.limit << " " << i;
      if (!retries) break;
      Bytes again = c.net.take();
      const char* password = k.newCredentials && i > 0 ? "other" : "pass";
      EXPECT_EQ(again[again.size() - 2 - std::strlen(password)], 0) << i;  // the user name's NUL
      EXPECT_EQ(std::string(again.end() - 1 - static_cast<long>(std::strlen(password)), again.end() - 1), password);
      EXPECT_EQ(c.net.take(), ours(hex("21 00 00 e8"), tid));
      tid = tidOf(again);
      if (k.newCredentials && i == 0) remember(c.inst, "other");
    }
    if (k.limit == 0) continue;
    EXPECT_EQ(c.net.take(), ours(hex("18 00 00"), tid));  // the last result acknowledged
    EXPECT_EQ(c.net.pendingSent(), 0u);
    EXPECT_EQ(SVC_wsp_getData(c.inst, r, &data), WSP_ERR_AUTH_RETRIES);
    WapResponse* resp = nullptr;
    ASSERT_EQ(SVC_wsp_getResHeader(c.inst, r, &resp), 1);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->status, 0x41u);
    SVC_wsp_freeResponse(resp);
  }
}
