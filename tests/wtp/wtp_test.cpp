// WTP: dispatch tables, PDU bytes, TPIs, TIDs, the classifier, segmented
// invokes and the responder, over a scripted transport.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <set>
#include <vector>

#include "wapstack/push_receive.h"
#include "wdp/fake_io.h"
#include "wsp/client/client_internal.h"
#include "wtp/wtp_events.h"
#include "wtp/wtp_session.h"

namespace {

struct Wtp {
  FakeNet net;
  WspInstance* inst;
  Wtp() {
    inst = SVC_wsp_createInstance(3, nullptr, 0);
    net.install(inst);
    SVC_wsp_setParam(inst, "127.0.0.1", 9201, 8000, 8000);
    makeConnectedSession(inst);
  }
  ~Wtp() {
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
  void recv(const Bytes& b) {
    net.push(b);
    fnWDP_Recv(&inst->wdp);
  }
};

}  // namespace

TEST(WtpDispatch, EveryPairIsSortedAndFound) {
  std::set<WapHandler> wtpHandlers;
  for (uint32_t e = 0; e < EV_Count; ++e) {
    const WapEventEntry& entry = gpWAP_Event[e];
    ASSERT_GT(entry.count, 0u) << e;
    for (uint32_t i = 0; i < entry.count; ++i) {
      if (i) {
        EXPECT_LT(entry.pairs[i - 1].state, entry.pairs[i].state) << e;
      }
      EXPECT_EQ(fnPUB_SearchFunc(&entry, entry.pairs[i].state), entry.pairs[i].handler) << e;
    }
    for (uint32_t state = 0; state <= 10; ++state) {
      bool listed = false;
      for (uint32_t i = 0; i < entry.count; ++i) listed = listed || entry.pairs[i].state == state;
      if (!listed) {
        EXPECT_EQ(fnPUB_SearchFunc(&entry, state), fnPUB_EmptyFunc) << e << "," << state;
      }
    }
  }
  EXPECT_EQ(gpWAP_Event[EV_InvokeReq].pairs[0].handler, fnWTP_InvokeReq_IniNull);
  EXPECT_EQ(gpWAP_Event[EV_Abort].pairs[3].handler, nullptr);
}

TEST(WtpDispatch, EveryHandlerTakesNullsAndInactiveBlocks) {
  // The guard: an absent or finished control block does nothing and frees the packet.
  Wtp w;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->active = 0;
  for (uint32_t e = 0; e < EV_Count; ++e) {
    if (e == EV_SDisconnect) continue;  // session-level: no control block
    const WapEventEntry& entry = gpWAP_Event[e];
    for (uint32_t i = 0; i < entry.count; ++i) {
      if (!entry.pairs[i].handler) continue;
      entry.pairs[i].handler(w.inst, nullptr, fnOS_WapPktAlloc(8));
      entry.pairs[i].handler(w.inst, m, fnOS_WapPktAlloc(8));
      entry.pairs[i].handler(w.inst, m, nullptr);
    }
  }
  EXPECT_TRUE(w.net.sent.empty());
}

TEST(WtpPdu, ShortPdus) {
  Wtp w;
  const WapAddress* a = &w.inst->session->peer;
  fnWTP_SendAck(&w.inst->wtp, a, 1, 0, 0x1234);
  fnWTP_SendGroupAck(&w.inst->wtp, a, 0, 0, 0x0102, 5);
  fnWTP_SendAbort(&w.inst->wtp, a, 0, 7, 8);
  EXPECT_EQ(w.net.take(), hex("1c 12 34"));
  EXPECT_EQ(w.net.take(), hex("98 01 02 99 05 13 04 19 6c"));
  EXPECT_EQ(w.net.take(), hex("20 00 07 08"));
  uint8_t b[5];
  EXPECT_EQ(fnPUB_CompactUintVar(b, 128), 2);
  EXPECT_EQ(b[0], 0x81);
  EXPECT_EQ(b[1], 0x00);
  EXPECT_EQ(fnPUB_CompactUintVar(b, 127), 1);
  EXPECT_EQ(b[0], 0x7F);
}

TEST(WtpPdu, Tpis) {
  struct Case {
    const char* tpis;
    int32_t consumed;
    int32_t maxGroup;
    uint8_t groupOption;
    uint8_t psn;
  } cases[] = {
      {"13 04 05 00", 4, 1280, 1, 0},
      {"13 04 20 00", 4, 6508, 1, 0},
      {"01 22", 2, 6508, 0, 0},
      {"01 21", 2, 6508, 1, 0},
      {"99 07 13 04 05 00", 6, 1280, 1, 7},
      {"c4 03 aa bb cc 19 09", 7, 6508, 1, 9},  // unknown long TPI skipped
      {"94 ff", 2, 6508, 1, 0},                 // long form cut by the limit
      {"1b 04", 2, 6508, 1, 4},                 // short form longer than the bytes
  };
  for (const Case& k : cases) {
    T_WAP_MCB m{};
    m.maxGroupSize = 6508;
    m.sendGroupOption = 1;
    Bytes b = hex(k.tpis);
    EXPECT_EQ(fnPUB_ParseTpi(&m, b.data(), static_cast<int32_t>(b.size())), k.consumed) << k.tpis;
    EXPECT_EQ(m.maxGroupSize, k.maxGroup) << k.tpis;
    EXPECT_EQ(m.sendGroupOption, k.groupOption) << k.tpis;
    EXPECT_EQ(m.tpiPsn, k.psn) << k.tpis;
  }
  T_WAP_MCB m{};
  EXPECT_EQ(fnPUB_ParseTpi(&m, nullptr, 3), 0);
}

TEST(WtpTid, SequenceWindowAndCache) {
  Wtp w;
  fnWTP_Init(&w.inst->wtp);
  EXPECT_EQ(fnWTP_NextTid(&w.inst->wtp), 1);
  for (int i = 0; i < 32766; ++i) fnWTP_NextTid(&w.inst->wtp);
  EXPECT_EQ(w.inst->wtp.lastTid, 32767);  // never 32768: the top bit is the direction
  EXPECT_EQ(w.inst->wtp.tidWrapped, 0);
  EXPECT_EQ(fnWTP_NextTid(&w.inst->wtp), 1);
  EXPECT_EQ(w.inst->wtp.tidWrapped, 1);
  struct {
    uint16_t n, last;
    int32_t in;
  } win[] = {{10, 5, 1}, {5, 10, 0}, {16389, 5, 1}, {16390, 5, 0}, {3, 40000, 1}, {7, 7, 0}};
  for (auto& k : win) EXPECT_EQ(fnWTP_TidInWindow(k.n, k.last), k.in) << k.n << " " << k.last;
  T_WAP_MCB m{};
  m.session = w.inst->session;
  m.tid = 100;
  EXPECT_EQ(fnWTP_IsTidValid(&w.inst->wtp, &m), 1);
  EXPECT_EQ(fnWTP_IsTidValid(&w.inst->wtp, &m), 0);
  m.tid = 200;
  EXPECT_EQ(fnWTP_IsTidValid(&w.inst->wtp, &m), 1);
  m.tidNew = 1;
  EXPECT_EQ(fnWTP_IsTidValid(&w.inst->wtp, &m), 0);
  EXPECT_EQ(fnWTP_TidCached(&w.inst->wtp, &m)->lastTid, 0);
  EXPECT_EQ(fnWTP_IsTidValid(&w.inst->wtp, nullptr), 0);
}

TEST(WtpClassifier, UnknownAndMalformed) {
  Wtp w;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->tid = 0x0005;
  m->wtpState = WTP_IniResultWait;
  m->transClass = 2;
  m->methodState = MTH_Waiting;
  w.recv(hex("12 80 09 04 20 00"));  // Result for an unknown TID: dropped
  EXPECT_TRUE(m->active);
  EXPECT_TRUE(w.net.sent.empty());
  w.recv(hex("48 80 05 00"));  // PDU types 8..15 are not WTP: dropped
  EXPECT_TRUE(m->active);
  w.recv(hex("28 80 05 01 aa"));  // Segmented Invoke: abort with reason 4, TR-Abort.ind
  EXPECT_FALSE(m->active);
  EXPECT_EQ(m->abortReason, 4);
}

TEST(WtpClassifier, ShortPduForKnownTid) {
  Wtp w;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->tid = 0x0500;  // a 2-byte PDU 0x10 0x85 reads TID 0x8500 ^ 0x8000
  m->wtpState = WTP_IniResultWait;
  w.recv(hex("10 85"));
  EXPECT_FALSE(m->active);
  EXPECT_EQ(m->abortReason, 1);
  EXPECT_EQ(w.net.take(), hex("20 05 00 01"));
}

TEST(WtpClassifier, ConcatenatedAckThenResult) {
  Wtp w;
  WapRequest* r = SVC_wsp_get(w.inst, "http://a/", nullptr);
  Bytes inv = w.net.take();
  uint16_t g = static_cast<uint16_t>(((inv[1] << 8) | inv[2]) ^ 0x8000);
  Bytes ack = {0x18, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g)};
  Bytes res = {0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g), 0x04, 0x20, 0x01, 0x83, 'x'};
  Bytes cat = {0x00, 0x03};
  cat.reserve(2 + ack.size() + 1 + res.size() + 1);  // one block: see join in fake_io.h
  cat.insert(cat.end(), ack.begin(), ack.end());
  cat.push_back(static_cast<uint8_t>(res.size()));
  cat.insert(cat.end(), res.begin(), res.end());
  cat.push_back(0x7F);  // a length beyond the datagram ends the processing
  w.recv(cat);
  EXPECT_EQ(r->status, WSP_DATA_READY);
  EXPECT_EQ(w.net.take(), ours(hex("18 00 00"), static_cast<uint16_t>(r->tid)));
}

// The length of each PDU in a concatenation, in WTP's own form (as Kannel
// reads and writes it): below 128 one octet, bit 7 clear; else two octets,
// bit 7 of the first set and 15 bits of length. A datagram 00, Ack, then a
// Result of n bytes: the Result is delivered exactly when its length is in
// that form; a uintvar length (81 00 for 128) is not, and neither are cut
// or overlong ones. What comes before a bad length is still handled.
TEST(WtpClassifier, ConcatenatedLengthsInWtpsForm) {
  struct Case {
    const char* what;
    size_t resultLength;
    const char* length;  // in front of the Result
    bool delivered;
    size_t cutTo = 0;    // the datagram cut to this many bytes (0: whole)
  } cases[] = {
      {"127 bytes, one octet", 127, "7f", true},
      {"128 bytes, two octets", 128, "80 80", true},
      {"200 bytes, two octets", 200, "80 c8", true},
      {"1300 bytes, two octets", 1300, "85 14", true},
      {"128 bytes as a uintvar", 128, "81 00", false},
      {"200 bytes as a uintvar", 200, "81 48", false},
      {"a length longer than the datagram", 127, "80 81", false},
      {"a PDU of no bytes", 127, "00", false},
      {"the second length octet cut off", 127, "80", false, 6},
      {"the Result cut short", 200, "80 c8", false, 150},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Wtp w;
    WapRequest* r = SVC_wsp_get(w.inst, "http://a/", nullptr);
    Bytes inv = w.net.take();
    const uint8_t hi = inv[1] ^ 0x80, lo = inv[2];
    Bytes result = {0x12, hi, lo, 0x04, 0x20, 0x01, 0x83};  // Reply 200, text/plain, then the body
    result.resize(k.resultLength, 'b');
    Bytes d = {0x00, 0x03, 0x18, hi, lo};
    Bytes length = hex(k.length);
    d.insert(d.end(), length.begin(), length.end());
    d.insert(d.end(), result.begin(), result.end());
    if (k.cutTo) d.resize(k.cutTo);
    w.recv(d);
    if (!k.delivered) {
      T_WAP_MCB* m = fnPUB_MCB_Find(&w.inst->wtp, nullptr, static_cast<uint16_t>(r->tid));
      ASSERT_NE(m, nullptr);
      EXPECT_EQ(m->invokeCnfDone, 1);  // the Ack in front was taken
      EXPECT_EQ(r->status, 0);  // still waiting for its result
      continue;
    }
    uint8_t* data = nullptr;
    EXPECT_EQ(SVC_wsp_peekGetData(w.inst, r, &data), static_cast<int32_t>(k.resultLength - 7));
    std::free(data);
  }
}

TEST(WtpClassifier, FreeUnusedKeepsOrder) {
  Wtp w;
  T_WAP_MCB* c = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  T_WAP_MCB* b = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  T_WAP_MCB* a = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  b->active = 0;
  fnPUB_MCB_Free_Unused(&w.inst->wtp, 0);
  EXPECT_EQ(w.inst->session->transactions, a);
  EXPECT_EQ(a->next, c);
  EXPECT_EQ(c->next, nullptr);
  fnWTP_Clean(&w.inst->wtp);
  EXPECT_EQ(w.inst->session->transactions, nullptr);
  EXPECT_TRUE(w.net.sent.empty());  // no Abort for blocks ended first
}

TEST(WtpInitiator, UnfoundEventAndTimers) {
  Wtp w;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->wtpState = WTP_IniResultWait;
  EXPECT_EQ(fnWTP_Send(&w.inst->wtp, EV_ResultRes, m, fnOS_WapPktAlloc(4)), 0);  // no pair: freed
  WtpTimer t{};
  t.ticks = 2;
  WtpTimer z{};
  w.inst->wtp.timerList = nullptr;
  fnWTP_AddTimer(&w.inst->wtp, &z);
  z.ticks = 0;
  z.next = &t;
  fnWTP_CheckTimer(&w.inst->wtp);
  EXPECT_EQ(t.ticks, 1);
  EXPECT_EQ(z.ticks, 0);
  w.inst->wtp.timerList = m->timer;  // restore the block's own timer
  m->timer->next = nullptr;
}

TEST(WtpSar, SegmentedPostInGroups) {
  struct Case {
    int32_t maxGroup;
    std::vector<std::pair<uint8_t, size_t>> firstGroup;  // (byte 0, length)
  } cases[] = {
      {6508, {{0x28, 1304}, {0x28, 1304}, {0x2A, 404}}},
      {2600, {{0x28, 1304}, {0x2C, 1304}}},
  };
  static uint8_t body[3000];
  for (size_t i = 0; i < sizeof body; ++i) body[i] = static_cast<uint8_t>(i);
  for (const Case& k : cases) {
    Wtp w;
    std::string url = "http://h/" + std::string(150, 'p');
    WapRequest* r = SVC_wsp_post(w.inst, url.c_str(), body, sizeof body, "Accept: */*", nullptr);
    ASSERT_NE(r, nullptr);
    Bytes inv = w.net.take();
    EXPECT_EQ(inv[0], 0x84 | 0x08);  // CON, Invoke, GTR, TTR clear
    EXPECT_LT(inv.size(), 300u);
    T_WAP_MCB* m = w.inst->session->transactions;
    m->maxGroupSize = k.maxGroup;
    uint16_t g = static_cast<uint16_t>(m->tid ^ 0x8000);
    w.recv(Bytes{0x18, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g)});
    for (size_t i = 0; i < k.firstGroup.size(); ++i) {
      Bytes s = w.net.take();
      ASSERT_EQ(s.size(), k.firstGroup[i].second) << i;
      EXPECT_EQ(s[0], k.firstGroup[i].first) << i;
      EXPECT_EQ(s[3], i + 1);
      EXPECT_EQ(s[4], body[i * 1300]);
    }
    EXPECT_EQ(w.net.pendingSent(), 0u);
    if (k.maxGroup == 2600) {
      w.recv(Bytes{0x98, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g), 0x19, 0x02});
      Bytes last = w.net.take();
      ASSERT_EQ(last.size(), 404u);
      EXPECT_EQ(last[0], 0x2A);
      EXPECT_EQ(last[3], 3);
      // The peer misses PSN 2: a NAck re-sends exactly that segment with RID.
      w.recv(Bytes{0x38, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g), 0x01, 0x02});
      Bytes again = w.net.take();
      ASSERT_EQ(again.size(), 1304u);
      EXPECT_EQ(again[0] & 0x29, 0x29);
      EXPECT_EQ(again[3], 2);
      EXPECT_EQ(again[4], body[1300]);
      EXPECT_EQ(w.net.pendingSent(), 0u);
    }
  }
}

TEST(WtpResponder, ConfirmedPushAcknowledged) {
  Wtp w;
  w.inst->session->sessionState->protocolOptions = 0x80;
  // Class 1 push with TID 0 from the gateway (as recorded: acknowledged with 18 80 00).
  w.recv(hex("0a 00 00 01 07 00"));
  T_WAP_MCB* m = w.inst->session->transactions;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->wtpState, WTP_ResInvokeRespWait);
  EXPECT_TRUE(w.net.sent.empty());
  advanceTick(w.inst, w.net);
  fnWDP_Recv(&w.inst->wdp);
  EXPECT_EQ(w.net.take(), hex("18 80 00"));
  // In its wait state only a record is left of it, which answers what the
  // initiator repeats while it has no Ack: the Ack again, RID set, no Tve.
  EXPECT_EQ(w.inst->session->transactions, nullptr);
  ASSERT_NE(fnWTP_FindFinished(&w.inst->wtp, 0x8000), nullptr);
  struct {
    const char* pdu;
    const char* answer;
  } repeats[] = {
      {"0b 00 00 01 07 00", "19 80 00"},  // the invoke, RID set
      {"1d 00 00", "19 80 00"},           // the Tok Ack, as Kannel repeats it after a TID verification
      {"1c 00 00", "19 80 00"},           // the Tok Ack without RID
      {"0a 00 00 01 07 00", ""},          // an invoke without RID is no repeat
      {"19 00 00", ""},                   // nor is an Ack without Tok
      {"16 00 00 aa", ""},                // nor a Result
  };
  for (const auto& r : repeats) {
    SCOPED_TRACE(r.pdu);
    w.recv(hex(r.pdu));
    EXPECT_EQ(w.net.take(), hex(r.answer));
    EXPECT_EQ(w.net.pendingSent(), 0u);
    EXPECT_EQ(w.inst->session->transactions, nullptr);  // nothing opened
  }
  // The record waits four ticks, counted again from the last repeat it answered.
  auto ticks = [&](int n) {
    for (int i = 0; i < n; ++i) {
      advanceTick(w.inst, w.net);
      fnWDP_Recv(&w.inst->wdp);
    }
  };
  ticks(3);
  ASSERT_NE(fnWTP_FindFinished(&w.inst->wtp, 0x8000), nullptr);
  w.recv(hex("1d 00 00"));
  EXPECT_EQ(w.net.take(), hex("19 80 00"));
  ticks(3);
  ASSERT_NE(fnWTP_FindFinished(&w.inst->wtp, 0x8000), nullptr);
  ticks(1);
  EXPECT_EQ(w.inst->session->finished, nullptr);
}

// Two pushes under one TID, as Kannel sends those it held: the second,
// other content while the first is verified, is held without an answer
// (its copies too) and started once the first is delivered and
// acknowledged; repeats of either afterwards are acknowledged again and
// never delivered twice. Beyond eight held, more are dropped unanswered.
TEST(WtpResponder, SameTidOtherContentWaitsForTheOpenTransaction) {
  Wtp w;
  w.inst->session->sessionState->pushMor = 1;
  std::vector<uint8_t> bodies;
  SVC_wsp_setPushCallback(
      w.inst, [](void* ctx, const WspPushInfo* p) { static_cast<std::vector<uint8_t>*>(ctx)->push_back(p->body[0]); },
      &bodies);
  struct Step {
    const char* in;
    const char* out;  // what the client sends, in order
    std::vector<uint8_t> delivered;
  } steps[] = {
      {"0a 00 00 31 07 01 ae aa", "1c 80 00", {}},                     // A: verify its TID
      {"0a 00 00 31 07 01 ae bb", "", {}},                             // B: held
      {"0a 00 00 31 07 01 ae bb", "", {}},                             // a copy of B: still one held
      {"0b 00 00 31 07 01 ae bb", "", {}},                             // B again with RID: not answered yet
      {"0b 00 00 31 07 01 ae aa", "1d 80 00", {}},                     // A again: the verification again
      {"1d 00 00", "18 80 00 1c 80 00", {0xaa}},                       // Tok: A delivered, acknowledged; B verified
      {"1d 00 00", "18 80 00", {0xaa, 0xbb}},                          // Tok: B delivered, acknowledged
      {"0b 00 00 31 07 01 ae aa", "19 80 00", {0xaa, 0xbb}},           // A repeated: acknowledged again
      {"0b 00 00 31 07 01 ae bb", "19 80 00", {0xaa, 0xbb}},           // so is B
      {"0a 00 00 31 07 01 ae cc", "1c 80 00", {0xaa, 0xbb}},           // C after both: a new one, verified
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.in);
    w.recv(hex(s.in));
    Bytes sent;
    while (w.net.pendingSent()) {
      Bytes d = w.net.take();
      sent.insert(sent.end(), d.begin(), d.end());
    }
    EXPECT_EQ(sent, hex(s.out));
    EXPECT_EQ(bodies, s.delivered);
  }
  // C is open: nine others arrive, eight are held, the ninth dropped.
  for (uint8_t i = 0; i < 9; ++i) w.recv(Bytes{0x0a, 0x00, 0x00, 0x31, 0x07, 0x01, 0xae, i});
  EXPECT_EQ(w.net.pendingSent(), 0u);
  int held = 0;
  for (WtpHeld* h = w.inst->session->held; h; h = h->next) ++held;
  EXPECT_EQ(held, kWtpMaxHeld);
}

TEST(WtpResponder, TidVerificationAndVersionError) {
  Wtp w;
  w.recv(hex("0a 00 07 21 07 00"));  // TIDnew set: verify
  EXPECT_EQ(w.net.take(), hex("1c 80 07"));
  T_WAP_MCB* m = w.inst->session->transactions;
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->wtpState, WTP_ResTidWait);
  w.recv(hex("1c 00 07"));  // the initiator confirms
  EXPECT_EQ(m->wtpState, WTP_ResInvokeRespWait);
  EXPECT_EQ(m->lastSentPkt, nullptr);
  fnWTP_Send(&w.inst->wtp, EV_InvokeRes, m, nullptr);
  EXPECT_EQ(w.net.take(), hex("18 80 07"));
  // Our Ack lost, the initiator repeats its Tok Ack (as Kannel does): the
  // block itself, still in ResWaitTimeout, sends the Ack again; then only
  // its record is left.
  EXPECT_EQ(m->wtpState, WTP_ResWaitTimeout);
  w.recv(hex("1d 00 07"));
  EXPECT_EQ(w.net.take(), hex("19 80 07"));
  EXPECT_EQ(w.inst->session->transactions, nullptr);
  EXPECT_NE(fnWTP_FindFinished(&w.inst->wtp, 0x8007), nullptr);
  w.recv(hex("0a 00 09 41 07 00"));  // version 01
  EXPECT_EQ(w.net.take(), hex("20 80 09 06"));
}

// A TID verification the initiator never answers: the held Invoke is given
// up after four ticks, and nothing is sent at the ticks before (the block's
// timer used to stay due, so every tick repeated the verification Ack of an
// Invoke that had RID set, for ever).
TEST(WtpResponder, UnansweredTidVerificationEnds) {
  Wtp w;
  w.recv(hex("0b 00 07 21 07 00"));  // TIDnew and RID set: verify
  EXPECT_EQ(w.net.take(), hex("1c 80 07"));
  T_WAP_MCB* m = w.inst->session->transactions;
  ASSERT_NE(m, nullptr);
  for (int i = 0; i < 3; ++i) {
    advanceTick(w.inst, w.net);
    fnWDP_Recv(&w.inst->wdp);
    EXPECT_EQ(w.net.pendingSent(), 0u) << "tick " << i + 1;
    ASSERT_EQ(w.inst->session->transactions, m);
    EXPECT_EQ(m->wtpState, WTP_ResTidWait);
  }
  w.recv(hex("0b 00 07 21 07 00"));  // a repeat is answered, the wait starts again
  EXPECT_EQ(w.net.take(), hex("1d 80 07"));
  for (int i = 0; i < 3; ++i) {
    advanceTick(w.inst, w.net);
    fnWDP_Recv(&w.inst->wdp);
  }
  ASSERT_EQ(w.inst->session->transactions, m);
  advanceTick(w.inst, w.net);
  fnWDP_Recv(&w.inst->wdp);  // the fourth tick ends it, without a word to the peer
  EXPECT_EQ(w.net.pendingSent(), 0u);
  advanceTick(w.inst, w.net);
  fnWDP_Recv(&w.inst->wdp);  // and the next frees it
  EXPECT_EQ(w.inst->session->transactions, nullptr);
}

namespace {
void tick(Wtp& w) {
  advanceTick(w.inst, w.net);
  fnWDP_Recv(&w.inst->wdp);
}
// A class 2 transaction the client started, TID 5, in the given state.
T_WAP_MCB* initiated(Wtp& w, int8_t state) {
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->tid = 5;
  m->transClass = 2;
  m->wtpState = state;
  return m;
}
}  // namespace

TEST(WtpTimers, InitiatorAckTimerAndWaitTimer) {
  // After a delivered result: without U/P the client acknowledges on the next
  // tick and lingers one tick; with U/P and no answer it extends 12 times and
  // then aborts with reason 8.
  struct Case {
    uint8_t userAck;
    int fireTick;
    const char* pdu;
  } cases[] = {{0, 1, "18 00 05"}, {1, 13, "20 00 05 08"}};
  for (const Case& k : cases) {
    Wtp w;
    T_WAP_MCB* m = initiated(w, WTP_IniResultResWait);
    m->userAck = k.userAck;
    fnWTP_ArmTimer(m, {EV_TimerToA, 1});
    for (int t = 1; t < k.fireTick; ++t) {
      tick(w);
      EXPECT_EQ(w.net.pendingSent(), 0u) << t;
    }
    tick(w);
    EXPECT_EQ(w.net.take(), hex(k.pdu));
    // An ended block is freed by the tick that ended it; one in its wait
    // state leaves a record until the wait timer ends.
    EXPECT_EQ(w.inst->session->transactions, nullptr);
    if (!k.userAck) {
      ASSERT_NE(fnWTP_FindFinished(&w.inst->wtp, 5), nullptr);
      tick(w);
    }
    EXPECT_EQ(w.inst->session->finished, nullptr);
    EXPECT_EQ(w.net.pendingSent(), 0u);
  }
}

// After TR-Result.res the control block goes at once; the record left
// acknowledges retransmitted Results again (RID set) for the 4 ticks of the
// wait timer and drops everything else.
TEST(WtpInitiator, FinishedTransactionAnswersRetransmittedResults) {
  Wtp w;
  T_WAP_MCB* m = initiated(w, WTP_IniResultResWait);
  fnWTP_Send(&w.inst->wtp, EV_ResultRes, m, nullptr);
  EXPECT_EQ(w.net.take(), hex("18 00 05"));
  w.recv(hex("18 80 09"));  // the block is retired once the datagram is classified
  EXPECT_EQ(w.inst->session->transactions, nullptr);
  const struct {
    const char* pdu;
    const char* answer;  // "": nothing
  } cases[] = {{"13 80 05 01", "19 00 05"},  // Result with RID: its Ack again
               {"12 80 05 01", ""},          // without RID
               {"21 80 05 e1", ""},          // an Abort: the transaction has ended
               {"98 80 05 99 00", ""}};
  for (const auto& k : cases) {
    w.recv(hex(k.pdu));
    EXPECT_EQ(w.net.take(), hex(k.answer)) << k.pdu;
    EXPECT_EQ(w.net.pendingSent(), 0u) << k.pdu;
  }
  for (int t = 1; t <= 4; ++t) {
    EXPECT_NE(w.inst->session->finished, nullptr) << t;
    tick(w);
  }
  EXPECT_EQ(w.inst->session->finished, nullptr);
  w.recv(hex("13 80 05 01"));  // too late: an unknown TID
  EXPECT_EQ(w.net.pendingSent(), 0u);
}

TEST(WtpResponder, ClassTwoResultRepeatedThenAckedOrGivenUp) {
  for (bool acked : {true, false}) {
    Wtp w;
    w.inst->wtp.maxRcr = 3;
    w.recv(hex("0a 00 07 02 40"));  // class 2, TID valid
    T_WAP_MCB* m = w.inst->session->transactions;
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->wtpState, WTP_ResInvokeRespWait);
    fnWTP_Send(&w.inst->wtp, EV_InvokeRes, m, nullptr);
    EXPECT_EQ(m->wtpState, WTP_ResResultWait);
    EXPECT_EQ(w.net.pendingSent(), 0u);
    for (int t = 0; t < 2; ++t) {  // the Ack goes out at every tick until the result
      tick(w);
      EXPECT_EQ(w.net.take(), hex("18 80 07"));
    }
    w.recv(hex("0b 00 07 02 40"));  // retransmitted Invoke, already acknowledged
    EXPECT_EQ(w.net.take(), hex("1d 80 07"));
    WapPkt* r = fnOS_WapPktAlloc(2);
    r->remaining = 2;
    r->data[3] = 'h';
    r->data[4] = 'i';
    fnWTP_Send(&w.inst->wtp, EV_ResultReq, m, r);
    EXPECT_EQ(w.net.take(), hex("16 80 07 68 69"));
    EXPECT_EQ(m->wtpState, WTP_ResResultResWait);
    if (acked) {
      w.recv(hex("18 00 07"));
      EXPECT_FALSE(m->active);
    } else {
      for (int t = 0; t < 3; ++t) {  // once per tick up to the limit
        tick(w);
        EXPECT_EQ(w.net.take(), hex("17 80 07 68 69")) << t;
      }
      tick(w);  // gives up (TR-Abort.ind, no PDU) and is freed at the same tick
      EXPECT_EQ(w.inst->session->transactions, nullptr);
    }
    EXPECT_EQ(w.net.pendingSent(), 0u);
  }
}

TEST(WtpSar, SegmentedResultOddSegments) {
  Wtp w;
  T_WAP_MCB* m = initiated(w, WTP_IniResultWait);
  const Bytes groupAck2 = hex("98 00 05 99 02 13 04 19 6c");
  w.recv(hex("10 80 05 41"));     // Result, GTR and TTR clear
  w.recv(hex("30 80 05 01 42"));  // PSN 1
  w.recv(hex("34 80 05 02 43"));  // PSN 2 ends the group
  EXPECT_EQ(w.net.take(), groupAck2);
  EXPECT_EQ(m->groupBasePsn, 2);
  w.recv(hex("31 80 05 01 42"));  // a segment of the acknowledged group: the Ack again
  EXPECT_EQ(w.net.take(), groupAck2);
  w.recv(hex("30 80 05 08 48"));  // no slot this far beyond the group base
  w.recv(hex("36 80 05 03 44"));  // GTR and TTR both set: dropped
  EXPECT_EQ(w.net.pendingSent(), 0u);
  for (WapPkt* s : m->segmentSlots) EXPECT_EQ(s, nullptr);
  EXPECT_EQ(m->groupLastPsn, 2);
  w.recv(hex("32 80 05 03 44"));  // the last packet completes and delivers
  EXPECT_EQ(w.net.take(), hex("98 00 05 99 03 13 04 19 6c"));
  EXPECT_EQ(m->wtpState, WTP_IniResultResWait);
  EXPECT_EQ(m->bytesReceived, 4u);
}

// Segments are placed by their PSN only: those of the next group that come
// ahead of the current group's end are dropped when the end arrives (the
// peer sends them again), and one beyond a known end is dropped untouched.
TEST(WtpSar, SegmentsAheadOfTheirGroupAreNeverJoinedToIt) {
  static Bytes delivered;
  delivered.clear();
  struct Up {
    static int32_t indicate(void*, uint32_t event, T_WAP_MCB*, WapPkt* pkt) {
      if (event == EV_ResultInd && pkt) delivered.assign(pkt->cursor, pkt->cursor + pkt->remaining);
      fnOS_WapPktFree(pkt);
      return 0;
    }
  };
  const WtpUpcalls up = {Up::indicate, gpWAP_Event};
  Wtp w;
  w.inst->wtp.up = &up;
  T_WAP_MCB* m = initiated(w, WTP_IniResultWait);
  // Groups of three: PSN 0 1 2 (GTR on 2), then 3 4 5 (TTR on 5).
  w.recv(hex("10 80 05 41"));
  w.recv(hex("30 80 05 01 42"));
  w.recv(hex("30 80 05 03 44"));  // the next group's, ahead of PSN 2
  w.recv(hex("30 80 05 04 45"));
  w.recv(hex("34 80 05 02 43"));
  EXPECT_EQ(w.net.take(), hex("98 00 05 99 02 13 04 19 6c"));
  for (WapPkt* slot : m->segmentSlots) EXPECT_EQ(slot, nullptr);
  w.recv(hex("32 80 05 05 46"));  // the end of the message, with 3 and 4 missing
  EXPECT_EQ(w.net.take(), hex("38 00 05 02 03 04"));
  int8_t armed = m->timer->ticks;
  w.recv(hex("30 80 05 06 47"));  // past the known end: dropped, nothing changes
  EXPECT_EQ(m->timer->ticks, armed);
  EXPECT_EQ(m->groupLastPsn, 5);
  w.recv(hex("31 80 05 03 44"));
  w.recv(hex("31 80 05 04 45"));
  EXPECT_EQ(w.net.take(), hex("98 00 05 99 05 13 04 19 6c"));
  EXPECT_EQ(delivered, Bytes({'A', 'B', 'C', 'D', 'E', 'F'}));
  EXPECT_EQ(m->bytesReceived, 6u);
  EXPECT_EQ(w.net.pendingSent(), 0u);
  w.inst->wtp.up = &gWAP_WtpUpcalls;
}

TEST(WtpSar, NAcksCannotWrapTheRetransmissionCounter) {
  // Every NAck naming the PSN to resume from counts twice per name; the peer
  // repeating it must drive the transaction towards giving up, not around.
  Wtp w;
  T_WAP_MCB* m = initiated(w, WTP_IniResultWait);
  m->psn = 3;
  fnWTP_ArmTimer(m, kWtpArmRetransmission);  // as the Invoke left it
  for (int i = 0; i < 20; ++i) w.recv(hex("38 80 05 04 03 03 03 03"));
  EXPECT_GT(m->rcr, 100);
  tick(w);
  tick(w);  // the retransmission timer expires past the limit: TR-Abort.ind
  EXPECT_EQ(w.inst->session->transactions, nullptr);
}

TEST(WtpUpcalls, IndicationsAndHandlersComeFromTheInstalledRecord) {
  // WTP names nothing above it: what it indicates goes to the installed
  // upcall, and its dispatcher reads the installed table.
  static std::vector<uint32_t> seen;
  seen.clear();
  struct Up {
    static int32_t indicate(void*, uint32_t event, T_WAP_MCB*, WapPkt* pkt) {
      seen.push_back(event);
      fnOS_WapPktFree(pkt);
      return 0;
    }
  };
  Wtp w;
  const WtpUpcalls up = {Up::indicate, gpWAP_Event};
  w.inst->wtp.up = &up;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->tid = 0x0005;
  m->wtpState = WTP_IniResultWait;
  w.recv(hex("21 80 05 e1"));  // Abort: TR-Abort.ind
  EXPECT_EQ(seen, std::vector<uint32_t>{EV_AbortInd});
  EXPECT_FALSE(m->active);

  const WtpUpcalls none = {nullptr, nullptr};  // nothing installed: dropped
  w.inst->wtp.up = &none;
  EXPECT_EQ(fnWAP_Dispatch(w.inst, EV_RcvAck, WTP_IniResultWait, m, fnOS_WapPktAlloc(4)), 0);
  EXPECT_EQ(fnWTP_Indicate(&w.inst->wtp, EV_ResultInd, m, fnOS_WapPktAlloc(4)), 0);
  w.inst->wtp.up = &gWAP_WtpUpcalls;
}

// The first Invoke sent with a TID of the new round carries TIDnew, also
// when a request numbered in the round before waited for its method slot
// and goes out after the wrap; no other Invoke carries it.
TEST(WtpTid, TidNewOnTheFirstInvokeOfTheNewRound) {
  Wtp w;
  w.inst->session->sessionState->methodMor = 1;
  w.inst->wtp.lastTid = 32765;
  std::vector<WapRequest*> r;
  for (int i = 0; i < 4; ++i) r.push_back(SVC_wsp_get(w.inst, "http://a/", nullptr));  // 32766, 32767, 1, 2
  for (auto [tid, byte3] : {std::pair{32766, 0x12}, {32767, 0x12}, {1, 0x32}, {2, 0x12}}) {
    SCOPED_TRACE(tid);
    Bytes inv = w.net.take();
    ASSERT_EQ(inv.size() > 4, true);
    EXPECT_EQ((inv[1] << 8) | inv[2], tid);
    EXPECT_EQ(inv[3], byte3);
    w.recv({0x12, static_cast<uint8_t>(inv[1] | 0x80), inv[2], 0x04, 0x20, 0x01, 0x83, 'x'});
    uint8_t* data = nullptr;
    WapRequest* done = r[0];
    r.erase(r.begin());
    EXPECT_EQ(SVC_wsp_peekGetData(w.inst, done, &data), 1);  // the slot is free: the next goes out
    std::free(data);
    while (w.net.pendingSent() && w.net.sent[w.net.cursor][0] == 0x18) w.net.take();  // its Ack
  }
}

TEST(WtpTid, InitEmptiesTheTidCache) {
  Wtp w;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&w.inst->wtp, w.inst->session);
  m->tid = 9;
  ASSERT_NE(fnWTP_AddTid(&w.inst->wtp, m, 9), nullptr);
  fnWTP_NextTid(&w.inst->wtp);
  fnWTP_Init(&w.inst->wtp);
  EXPECT_EQ(w.inst->wtp.tidCache, nullptr);
  EXPECT_EQ(w.inst->wtp.timerList, nullptr);
  EXPECT_EQ(fnWTP_NextTid(&w.inst->wtp), 1);
  // The block keeps its timer record; put it back so the instance ends cleanly.
  fnWTP_AddTimer(&w.inst->wtp, m->timer);
}

// WTP on its own records: a port over the scripted transport, a context, a
// session of WTP's own and WTP's share of the dispatch tables, no client
// instance anywhere. A class 2 transaction runs from TR-Invoke.req to the
// end of its wait, and the context's next expiry follows it: the next
// timer while one runs, none once nothing is left for a tick to do.
TEST(WtpAlone, ATransactionOnWtpsOwnRecords) {
  struct Alone {
    FakeNet net;
    WdpPort port{};
    WtpContext ctx{};
    WtpSession session{};
    WapEventEntry events[EV_Count]{};
    WtpUpcalls up{};
    std::vector<uint32_t> indications;
    Bytes result;
  } a;
  const WdpUpcalls wdpUp = {
      [](void* u, WapPkt* p) {
        fnWTP_Recv(&static_cast<Alone*>(u)->ctx, p);
        return int32_t{1};
      },
      [](void* u) { fnWTP_Tick(&static_cast<Alone*>(u)->ctx); }, nullptr, nullptr, nullptr};
#define WTP_ENTRY(n) {static_cast<uint32_t>(std::size(gpWAP_StatFun##n)), gpWAP_StatFun##n, n}
  const WapEventEntry wtpEvents[] = {WTP_ENTRY(0), WTP_ENTRY(1), WTP_ENTRY(2),  WTP_ENTRY(3),  WTP_ENTRY(4),
                                     WTP_ENTRY(5), WTP_ENTRY(6), WTP_ENTRY(7),  WTP_ENTRY(8),  WTP_ENTRY(9),
                                     WTP_ENTRY(10), WTP_ENTRY(11), WTP_ENTRY(12), WTP_ENTRY(13)};
#undef WTP_ENTRY
  for (uint32_t e = 0; e < EV_Count; ++e)  // the WSP layer's events have no pairs here
    a.events[e] = e < std::size(wtpEvents) ? wtpEvents[e] : WapEventEntry{0, nullptr, e};
  a.up = {[](void* u, uint32_t event, T_WAP_MCB*, WapPkt* pkt) {
            auto* alone = static_cast<Alone*>(u);
            alone->indications.push_back(event);
            if (pkt) alone->result.assign(pkt->cursor, pkt->cursor + pkt->remaining);
            fnOS_WapPktFree(pkt);
            return int32_t{0};
          },
          a.events};
  ASSERT_EQ(fnWDP_Open(&a.port, &wdpUp, &a), 0);
  fnWDP_SetTransport(&a.port, a.net.io());
  fnWTP_Open(&a.ctx, &a.port, &a.up, &a);
  a.session.peer = {0x7F000001u, 0, 9201};
  fnWTP_SetSession(&a.ctx, &a.session);
  EXPECT_EQ(fnWTP_NextExpiry(&a.ctx), kWtpNoExpiry);

  T_WAP_MCB* m = fnPUB_MCB_Creat(&a.ctx, &a.session);
  m->tid = fnWTP_NextTid(&a.ctx);
  m->transClass = 2;
  m->userAck = 1;
  WapPkt* pdu = fnOS_WapPktAlloc(3);
  pdu->cursor = pdu->data + 4;
  pdu->remaining = 3;
  std::memcpy(pdu->cursor, "\x40\x01\x61", 3);
  fnWTP_Send(&a.ctx, EV_InvokeReq, m, pdu);
  EXPECT_EQ(a.net.take(), hex("8a 00 01 12 13 04 19 6c 40 01 61"));
  EXPECT_EQ(fnWTP_NextExpiry(&a.ctx), 2u);  // the retransmission timer

  a.net.push("16 80 01 04 20 01 83 6f 6b");  // the Result
  fnWDP_Recv(&a.port);
  EXPECT_EQ(a.indications, (std::vector<uint32_t>{EV_InvokeCnf, EV_ResultInd}));
  EXPECT_EQ(a.result, hex("04 20 01 83 6f 6b"));
  fnWTP_Send(&a.ctx, EV_ResultRes, m, nullptr);
  EXPECT_EQ(a.net.take(), hex("18 00 01"));
  fnWTP_RetireFinished(&a.ctx);  // the wait is a record's now
  EXPECT_EQ(a.session.transactions, nullptr);
  EXPECT_EQ(fnWTP_NextExpiry(&a.ctx), 1u);  // records age at every tick

  for (int i = 0; i < 4; ++i) {
    advanceTick(a.port, a.net);
    fnWDP_Recv(&a.port);
  }
  EXPECT_EQ(a.session.finished, nullptr);
  EXPECT_EQ(fnWTP_NextExpiry(&a.ctx), kWtpNoExpiry);
  EXPECT_EQ(a.net.pendingSent(), 0u);
  fnWTP_Clean(&a.ctx);
  fnWDP_Close(&a.port);
}
