// Every allocation of a path failed in turn: the path is run once counting
// its allocations, then once for each of them with that one refused. Each
// run must end in the path's own success or in one of the failures its
// interface documents, with nothing left allocated and no crash. The client
// paths run against a scripted gateway that answers from recorded Kannel
// datagrams and re-sends what the client asks for again, so a failure the
// client recovers from by retransmitting still ends in the right data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "bridge/push_headers.h"
#include "common/mem.h"
#include "wapgw/sim_link.h"
#include "wapstack/log.h"
#include "wapstack/mms.h"
#include "wapstack/push.h"
#include "wapstack/push_receive.h"
#include "wdp/capture.h"
#include "wsp/client/client_internal.h"
#include "wtp/wtp_pdu.h"

using wapstack::memhook::Scope;
namespace memhook = wapstack::memhook;

namespace {

// Runs path(failAt) for failAt 0 (none refused) and then 1..N, N being the
// allocations the first run made; every run must release all it allocated.
template <class Path>
void sweep(const std::string& name, Path path) {
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  struct Restore {
    ~Restore() { SVC_common_setLogSink(nullptr, nullptr); }
  } restore;
  uint64_t total = 0;
  {
    Scope hook(0);
    path(0);
    total = memhook::allocations();
    ASSERT_EQ(memhook::liveBlocks(), 0) << name;
  }
  ASSERT_GT(total, 0u) << name;
  for (uint64_t i = 1; i <= total; ++i) {
    SCOPED_TRACE(name + ": allocation " + std::to_string(i) + " of " + std::to_string(total) + " fails");
    Scope hook(i);
    path(i);
    EXPECT_TRUE(memhook::refused()) << name << ": allocation " << i << " of " << total << " never made";
    EXPECT_EQ(memhook::liveBlocks(), 0) << name << ": leak when allocation " << i << " of " << total << " fails";
  }
}

uint16_t tidOf(const Bytes& b) { return static_cast<uint16_t>((b[1] << 8) | b[2]); }

Bytes pdu(uint8_t b0, uint16_t tid, std::initializer_list<uint8_t> rest, const Bytes& payload = {}) {
  return join({{b0, static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid & 0xFF)}, rest, payload});
}

// The gateway's side of a session: recorded answers, re-addressed to the
// transaction they answer.
struct Gateway {
  FakeNet net;
  Bytes tve, connectReply;  // Kannel's TID verification and ConnectReply
  // The method result, packet by packet (PSN 0 is the Result PDU), with the
  // group each packet ends (-1 inside a group).
  std::vector<Bytes> result;
  std::vector<int> groupEnd;
  bool verified = false;
  Bytes connectionlessReply;  // 9200: the Reply datagram, TID byte first
  // The method invoke as received, packet by packet (PSN 0: the Invoke),
  // and the whole message once its last packet came.
  std::vector<Bytes> invoke;
  Bytes message;

  Gateway() {
    auto b1 = loadScenario("b_connection_oriented.txt", "b1:");
    tve = b1[1].bytes;
    connectReply = b1[3].bytes;
    auto a2 = loadScenario("a_connectionless.txt", "a2:");
    connectionlessReply = a2[1].bytes;
    oneResult();
  }
  // The recorded Reply to a Get (140 bytes, 100 of them body) in one Result.
  static Bytes reply() {
    auto b2 = loadScenario("b_connection_oriented.txt", "b2:");
    return Bytes(b2[1].bytes.begin() + 3, b2[1].bytes.end());
  }
  void oneResult() {
    result = {pdu(0x16, 0, {}, reply())};
    groupEnd = {-1};
  }
  // The same Reply in two groups of two packets: Result + PSN 1 (GTR), then
  // PSN 2 + PSN 3 (TTR).
  void segmentedResult() {
    Bytes r = reply();
    auto part = [&](size_t i) { return Bytes(r.begin() + static_cast<long>(i * 35), r.begin() + static_cast<long>(i * 35 + 35)); };
    result = {pdu(0x10, 0, {}, part(0)), pdu(0x34, 0, {1}, part(1)), pdu(0x30, 0, {2}, part(2)),
              pdu(0x32, 0, {3}, part(3))};
    groupEnd = {-1, 0, -1, -1};
  }

  void push(const Bytes& b, uint16_t tid) { net.push(forTid(b, tid)); }
  void keep(size_t psn, const Bytes& d, size_t at) {
    if (invoke.size() <= psn) invoke.resize(psn + 1);
    invoke[psn].assign(d.begin() + static_cast<long>(at), d.end());
  }
  void complete() {
    message.clear();
    for (const Bytes& b : invoke) message.insert(message.end(), b.begin(), b.end());
  }
  void sendGroup(uint16_t tid, size_t from) {
    for (size_t psn = from; psn < result.size(); ++psn) {
      push(result[psn], tid);
      if (groupEnd[psn] >= 0) break;
    }
  }

  // Answers every datagram the client has sent since the last call.
  void answer(uint32_t type) {
    while (net.pendingSent()) {
      Bytes d = net.take();
      if (type == 9200) onUnit(d);
      else if (d.size() >= 3) onWtp(d);
    }
  }
  void onUnit(const Bytes& d) {
    if (d.size() < 2 || d[1] != 0x40) return;
    Bytes r = connectionlessReply;
    r[0] = d[0];
    net.push(r);
  }
  void onWtp(const Bytes& d) {
    uint16_t tid = tidOf(d);
    switch (fnWTP_PduType(d[0])) {
      case kWtpPduInvoke: {
        size_t at = (d[0] & kWtpCon) ? 8 : 4;  // after the client's Option TPI
        uint8_t wsp = at < d.size() ? d[at] : 0;
        if (wsp == 0x01) {
          push(verified ? connectReply : tve, tid);
          break;
        }
        if (wsp != 0x40 && wsp != 0x60) break;
        keep(0, d, at);
        if (d[0] & kWtpTtr) {
          invoke.resize(1);
          complete();
          sendGroup(tid, 0);
        } else {
          push(pdu(0x18, 0, {}), tid);  // first packet of a segmented Post
        }
        break;
      }
      case kWtpPduSegInvoke:
        if (d.size() < 4) break;
        keep(d[3], d, 4);
        if (d[0] & kWtpTtr) {
          invoke.resize(d[3] + 1u);
          complete();
          sendGroup(tid, 0);
        } else if (d[0] & kWtpGtr) {
          push(pdu(0x98, 0, {0x19, d[3]}), tid);
        }
        break;
      case kWtpPduAck:
        if (d[0] & kWtpTveTok) {
          verified = true;
          push(connectReply, tid);
        } else if ((d[0] & kWtpCon) && d.size() >= 5 && d[3] == 0x99) {  // a group acknowledged
          for (size_t psn = 0; psn < result.size(); ++psn)
            if (groupEnd[psn] >= 0 && psn == d[4] && psn + 1 < result.size()) sendGroup(tid, psn + 1);
        }
        break;
      case kWtpPduNAck:  // re-send each packet asked for
        for (size_t i = 0; i < d[3] && 4 + i < d.size(); ++i)
          if (d[4 + i] < result.size()) push(result[d[4 + i]], tid);
        break;
      default:
        break;
    }
  }
};

constexpr int kSteps = 400;

// Polls until the call gives something other than WSP_PENDING; the clock
// moves a tick whenever a poll had nothing to read. WSP_PENDING when it
// never settled.
template <class Poll>
int32_t drive(Gateway& g, WspInstance* inst, Poll poll) {
  for (int step = 0; step < kSteps; ++step) {
    g.answer(inst->connectType);
    bool quiet = g.net.inbox.empty();
    int32_t r = poll();
    if (r != WSP_PENDING) return r;
    if (quiet) advanceTick(inst, g.net);
  }
  return WSP_PENDING;
}

// A client instance connected to the gateway, or the documented failure of
// getting there. inst is null when creation failed.
struct Client {
  Gateway gw;
  WspInstance* inst = nullptr;
  int32_t ready = WSP_PENDING;

  Client(uint32_t type, uint64_t failAt) {
    inst = SVC_wsp_createInstance(3, nullptr, 0);
    if (!inst) {
      EXPECT_NE(failAt, 0u);  // null only when an allocation fails
      return;
    }
    gw.net.install(inst);
    SVC_wsp_setParam(inst, "127.0.0.1", type, 8000, 8000);
    if (SVC_wsp_begin(inst) != 1) {
      EXPECT_NE(failAt, 0u);
      EXPECT_EQ(inst->session, nullptr);
      return;
    }
    ready = drive(gw, inst, [&] { return SVC_wsp_peekReady(inst); });
    if (failAt == 0) {
      EXPECT_EQ(ready, 0);
    }
    // Connected; not established; or the first send found no memory for
    // its socket entry, reported as a network failure.
    EXPECT_TRUE(ready == 0 || ready == WSP_ERR_SESSION || ready == WSP_ERR_NETWORK)
        << "peekReady " << ready << " failing " << failAt;
    if (ready == 0 && type == 9201) {
      EXPECT_EQ(SVC_wsp_getSessionState(inst), SES_Connected);
    }
  }
  ~Client() {
    if (!inst) return;
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
  bool up() const { return inst && ready == 0; }
};

// Runs a request to its end and checks that it delivers the recorded body
// or fails with a documented status.
void expectReply(Client& c, WapRequest* r, uint64_t failAt, const uint8_t* posted = nullptr, uint32_t postedLength = 0) {
  if (!r) {  // opening failed: allocation failure gives null
    EXPECT_NE(failAt, 0u);
    return;
  }
  uint8_t* data = nullptr;
  int32_t n = drive(c.gw, c.inst, [&] { return SVC_wsp_peekGetData(c.inst, r, &data); });
  if (failAt == 0) {
    ASSERT_EQ(n, 100);
  }
  if (n > 0) {
    Bytes body(data, data + n);
    wapstack::memFree(data);
    Bytes want = Gateway::reply();
    ASSERT_EQ(n, 100) << "failing " << failAt;
    EXPECT_EQ(body, Bytes(want.end() - 100, want.end())) << "failing " << failAt;
    WapResponse* resp = nullptr;
    EXPECT_EQ(SVC_wsp_getResHeader(c.inst, r, &resp), 1);
    if (resp) {
      EXPECT_EQ(resp->status, 0x20u) << "failing " << failAt;
    }
    SVC_wsp_freeResponse(resp);
    // A Post answered went out whole: its message ends with the body.
    const Bytes& sent = c.gw.message;
    if (postedLength && c.inst->connectType == 9201) {
      ASSERT_GE(sent.size(), postedLength) << "failing " << failAt;
      EXPECT_EQ(Bytes(sent.end() - postedLength, sent.end()), Bytes(posted, posted + postedLength)) << "failing " << failAt;
    }
    return;
  }
  // Aborted, no memory, or ended by the gateway: never "nothing yet" for
  // ever, since retransmission ends every transaction, and a connectionless
  // request whose datagram or reply is lost (here: dropped for want of
  // memory) ends at its deadline.
  static const std::set<int32_t> failures = {WSP_ERR_ABORTED, WSP_ERR_INVALID, WSP_ERR_DISCONNECT};
  bool lostInFlight = c.inst->connectType == 9200 && n == WSP_ERR_TIMEOUT;
  EXPECT_TRUE(failures.count(n) || lostInFlight) << "peekGetData " << n << " failing " << failAt;
}

}  // namespace

TEST(FailAlloc, SessionSetup) {
  for (uint32_t type : {9201u, 9200u}) {
    sweep("setup " + std::to_string(type), [type](uint64_t failAt) { Client c(type, failAt); });
  }
}

TEST(FailAlloc, Requests) {
  static uint8_t big[3000];
  for (size_t i = 0; i < sizeof big; ++i) big[i] = static_cast<uint8_t>(i * 7);
  struct Case {
    const char* name;
    uint32_t type;
    bool post;
    uint32_t bodyLength;
    bool segmentedResult;
  } cases[] = {
      {"get", 9201, false, 0, false},
      {"one-packet post", 9201, true, 3, false},
      {"segmented post", 9201, true, sizeof big, false},
      {"segmented result", 9201, false, 0, true},
      {"connectionless get", 9200, false, 0, false},
  };
  for (const Case& k : cases) {
    sweep(k.name, [&k](uint64_t failAt) {
      Client c(k.type, failAt);
      if (!c.up()) return;
      if (k.segmentedResult) c.gw.segmentedResult();
      WapRequest* r = k.post ? SVC_wsp_post(c.inst, "http://127.0.0.1:18080/small", big, k.bodyLength,
                                            "Accept: */*", "application/octet-stream")
                             : SVC_wsp_get(c.inst, "http://127.0.0.1:18080/small", "Accept: */*");
      expectReply(c, r, failAt, k.post ? big : nullptr, k.bodyLength);
    });
  }
}

namespace {

Bytes fixture(const std::string& name) {
  std::string kind = name.substr(0, 2);
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/" + kind + "/" + name + ".wbxml",
                   std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string str(const char* s) { return s ? std::string("\"") + s + "\"" : "null"; }

// A parse result as text, so a run can be compared with the run that
// refused nothing.
std::string parse(const std::string& name, const Bytes& doc, int32_t* code) {
  int32_t length = static_cast<int32_t>(doc.size());
  std::string kind = name.substr(0, 2);
  if (kind == "si") {
    SINode* n = nullptr;
    *code = PUSH_ParseSI(doc.data(), &length, &n);
    if (*code != 1) return n ? "node left" : "";
    std::string s = str(n->href) + str(n->siId) + str(n->content) + std::to_string(n->created) + "," +
                    std::to_string(n->expires) + "," + std::to_string(n->action);
    PUSH_FreeSINode(n);
    return s;
  }
  if (kind == "sl") {
    SLNode* n = nullptr;
    *code = PUSH_ParseSL(doc.data(), &length, &n);
    if (*code != 1) return n ? "node left" : "";
    std::string s = str(n->href) + str(n->content) + std::to_string(n->action);
    PUSH_FreeSLNode(n);
    return s;
  }
  CONode* n = nullptr;
  *code = PUSH_ParseCO(doc.data(), &length, &n);
  if (*code != 1) return n ? "node left" : "";
  std::string s = str(n->content) + str(n->objectUri) + str(n->serviceUri);
  SVC_co_free(n);
  return s;
}

}  // namespace

TEST(FailAlloc, PushParsers) {
  // Per parser, the results its header lists for no memory or unreadable text.
  struct Case {
    const char* fixture;
    std::set<int32_t> failures;
  } cases[] = {
      {"si_text_table", {PUSH_ERR_NODE, PUSH_ERR_SI_MALFORMED}},
      {"si_dates_1", {PUSH_ERR_NODE, PUSH_ERR_SI_MALFORMED}},
      {"si_charset_1014", {PUSH_ERR_NODE, PUSH_ERR_SI_MALFORMED}},
      {"sl_variant_v12", {PUSH_ERR_NODE, PUSH_ERR_SL_MALFORMED}},
      {"sl_charset_4", {PUSH_ERR_NODE, PUSH_ERR_SL_MALFORMED}},
      {"co_both_table", {PUSH_ERR_NODE, PUSH_ERR_CO_MALFORMED}},
  };
  for (const Case& k : cases) {
    Bytes doc = fixture(k.fixture);
    ASSERT_FALSE(doc.empty()) << k.fixture;
    int32_t code = 0;
    const std::string want = parse(k.fixture, doc, &code);
    ASSERT_EQ(code, 1) << k.fixture;
    sweep(k.fixture, [&](uint64_t failAt) {
      int32_t got = 0;
      std::string s = parse(k.fixture, doc, &got);
      if (got == 1) {
        EXPECT_EQ(s, want) << k.fixture << " failing " << failAt;
      } else {
        EXPECT_TRUE(k.failures.count(got) && s.empty()) << k.fixture << " gave " << got << " failing " << failAt;
      }
    });
  }
}

TEST(FailAlloc, CoPushHeaders) {
  // The bridge's scan of a CO push's header block: on no memory it gives the
  // fields it could keep (or none), never a broken list.
  const Bytes block = {0xB2, 0xB0, 'h', 't', 't', 'p', ':', '/', '/', 'c', '/', 'u', 0x00,
                       0x92, 0x04, 0x4A, 0x3B, 0x2C, 0x1D, 0xB4, 0x83};
  size_t want = 0;
  sweep("co headers", [&](uint64_t failAt) {
    Bytes copy = block;
    PushHeaderList* list = pushutilbridge_decodePushHeaders(copy.data(), static_cast<int32_t>(copy.size()));
    wapstack::push::CoHeaderField fields[8];
    size_t n = wapstack::bridge::coHeaderFields(list, fields, 8);
    if (failAt == 0) want = n;
    EXPECT_LE(n, want);
    for (size_t i = 0; i < n; ++i) EXPECT_NE(fields[i].value, nullptr);
    pushutilbridge_freePushHeaders(list);
  });
  EXPECT_EQ(want, 3u);
}

TEST(FailAlloc, PushReception) {
  // A confirmed push on the session, its puts made in the callback: it is
  // delivered with its puts (or the parse's documented failures), or
  // dropped, and acknowledged at most once.
  static int delivered, parsed;
  struct Cb {
    static void onPush(void*, const WspPushInfo* p) {
      delivered++;
      WspPushPuts* puts = nullptr;
      int32_t r = SVC_wsp_parsePush(p, &puts);
      EXPECT_TRUE(r == WSP_PUSH_PARSED || r == WSP_PUSH_UNREADABLE || r == WSP_PUSH_NO_MEMORY) << r;
      if (r == 1) parsed++;
      wapstack::memFree(puts);  // free, through the seam that counts the blocks
    }
  };
  Bytes si = fixture("si_dates_1");
  ASSERT_FALSE(si.empty());
  Bytes invoke = pdu(0x0e, 0x0000, {0x11, 0x07, 0x01, 0xAE}, si);  // class 1, U/P, TID 0
  sweep("confirmed push", [&](uint64_t failAt) {
    delivered = parsed = 0;
    Client c(9201, failAt);
    if (!c.up()) return;
    if (SVC_wsp_setPushCallback(c.inst, Cb::onPush, nullptr) != 1) return;
    c.gw.net.push(invoke);
    SVC_wsp_pollPush(c.inst, 0);
    size_t acks = 0;
    while (c.gw.net.pendingSent())
      if (c.gw.net.take() == hex("18 80 00")) ++acks;
    EXPECT_LE(delivered, 1);
    EXPECT_EQ(acks, static_cast<size_t>(delivered));
    if (failAt == 0) {
      EXPECT_EQ(parsed, 1);
    }
  });
}

TEST(FailAlloc, MmsRetrieval) {
  // The GET of a message and the M-NotifyResp.ind after it, against the
  // test gateway in simulated time (which allocates through operator new,
  // outside the count): the message and its answer, or a documented failure.
  const Bytes message = hex("8c 84 98 52 00 8d 92 85 01 01 84 83 68 69");  // text/plain "hi"
  sweep("mms retrieval", [&](uint64_t failAt) {
    wapgw::Gateway gw;
    wapgw::SimLink link(gw);
    gw.origin().serve("/m/1", wapgw::Response::ok(message, "application/vnd.wap.mms-message"));
    gw.origin().serve("/mmsc", wapgw::Response::ok({}));
    WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
    if (!inst) return;
    link.install(inst);
    SVC_wsp_setParam(inst, link.gatewayAddress().c_str(), 9201, 8000, 8000);
    MmsRetrieve r{};
    r.url = "http://mmsc.test/m/1";
    r.mmscUrl = "http://mmsc.test/mmsc";
    r.transactionId = "N";
    MmsTransaction* t = SVC_wsp_begin(inst) == 1 ? SVC_mms_startRetrieve(inst, &r) : nullptr;
    const int32_t result = t ? SVC_mms_run(t, 600000) : MMS_NO_MEMORY;
    static const std::set<int32_t> failures = {MMS_NO_MEMORY, MMS_REQUEST_FAILED};
    EXPECT_TRUE(result == MMS_OK || failures.count(result)) << result;
    if (failAt == 0) {
      EXPECT_EQ(result, MMS_OK);
    }
    MmsTransactionStatus status{};
    if (result == MMS_OK && SVC_mms_transactionStatus(t, &status) == MMS_OK) {
      EXPECT_EQ(status.answered, 1);
      EXPECT_STREQ(status.reply->bodyText.utf8, "hi");
    }
    SVC_mms_endTransaction(t);
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  });
}
