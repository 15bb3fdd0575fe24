// Push reception on a scripted transport: what a datagram on the push port
// delivers (content type, application id, header block and body), who may
// push, the listener's life, the poll's wait, the Connect's push
// facilities, and the put lists of SVC_wsp_parsePush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "bridge/document_puts.h"
#include "common/mem.h"
#include "log_capture.h"
#include "bridge/push_dispatch.h"
#include "wapstack/push_receive.h"
#include "wdp/fake_io.h"
#include "wsp/client/client_internal.h"

namespace {

constexpr uint32_t kGateway = 0x0A010203;  // 10.1.2.3, the instance's gateway
constexpr uint32_t kStranger = 0x0A090909;  // 10.9.9.9

// FakeNet with a push listener: datagrams queued with their sender; its
// wait watches both queues.
struct PushNet : FakeNet {
  struct In {
    Bytes bytes;
    uint32_t ip;
    uint16_t port;
  };
  std::deque<In> pushes;
  bool failListen = false;
  uint32_t boundIp = 0, waitedMs = 0;
  uint16_t boundPort = 0;

  static PushNet* of(void* c) { return static_cast<PushNet*>(c); }
  static int32_t openListener(void* c, uint32_t ip, uint16_t port, int32_t* s, uint16_t* bound) {
    PushNet* n = of(c);
    if (n->failListen) return -1;
    n->boundIp = ip;
    n->boundPort = port ? port : 50000;
    *s = 77;
    *bound = n->boundPort;
    return 0;
  }
  static int32_t recvFrom(void* c, int32_t s, uint8_t* b, int32_t len, uint32_t* ip, uint16_t* port) {
    PushNet* n = of(c);
    if (s != 77 || n->pushes.empty()) return -1;
    In d = n->pushes.front();
    n->pushes.pop_front();
    std::memcpy(b, d.bytes.data(), std::min(d.bytes.size(), static_cast<size_t>(len)));
    *ip = d.ip;
    *port = d.port;
    return static_cast<int32_t>(d.bytes.size());
  }
  static int32_t wait(void* c, const int32_t*, int32_t count, uint32_t ms) {
    PushNet* n = of(c);
    n->waits++;
    n->waitCounts.push_back(count);
    if (!n->inbox.empty() || !n->pushes.empty()) return 1;
    n->waitedMs += ms;
    n->now += ms;
    return 0;
  }
  std::vector<int32_t> waitCounts;  // the number of sockets each wait watched
  void install(WspInstance* inst) {
    WapIo withListener = io();
    withListener.openListener = openListener;
    withListener.recvFrom = recvFrom;
    withListener.wait = wait;
    fnWDP_SetTransport(&inst->wdp, withListener);
  }
  void from(uint32_t ip, const Bytes& b) { pushes.push_back({b, ip, 9200}); }
};

// A push as the callback saw it, copied.
struct Seen {
  uint32_t tid;
  uint8_t pduType, via, allowed;
  int32_t contentTypeCode;
  std::string contentType;
  int32_t applicationIdCode;
  std::optional<std::string> applicationId;
  Bytes headers, body;
  std::string source;
  std::string json;  // the puts SVC_wsp_parsePush made, as `wap push` prints them
  int32_t parsed;
};

std::string putsJson(const WspPushPuts* p) { return wapstack::push::putsToJson(wapstack::bridge::putsOf(p)); }

void record(void* ctx, const WspPushInfo* p) {
  Seen s{p->tid, p->pduType, p->via, p->allowed, p->contentTypeCode, p->contentType, p->applicationIdCode,
         p->applicationId ? std::optional<std::string>(p->applicationId) : std::nullopt,
         Bytes(p->headers, p->headers + p->headersLength), Bytes(p->body, p->body + p->bodyLength),
         std::string(p->sourceAddress) + ":" + std::to_string(p->sourcePort), "", 0};
  WspPushPuts* puts = nullptr;
  s.parsed = SVC_wsp_parsePush(p, &puts);
  s.json = putsJson(puts);
  std::free(puts);
  static_cast<std::vector<Seen>*>(ctx)->push_back(s);
}

// A type 2948 instance listening through PushNet, gateway 10.1.2.3.
struct Listener {
  PushNet net;
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  std::vector<Seen> seen;
  explicit Listener(bool begin = true) {
    net.install(inst);
    SVC_wsp_setParam(inst, "10.1.2.3", 2948, 8000, 8000);
    SVC_wsp_setPushCallback(inst, record, &seen);
    if (begin) {
      EXPECT_EQ(SVC_wsp_begin(inst), 1);
    }
  }
  ~Listener() {
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
  // One datagram in, one poll.
  int32_t take(uint32_t ip, const Bytes& b) {
    net.from(ip, b);
    return SVC_wsp_pollPush(inst, 0);
  }
};

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const std::string& s) {
  Bytes b(s.begin(), s.end());
  b.push_back(0);
  return b;
}

Bytes fixture(const std::string& path) {
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/" + path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
// The JSON line of a generated fixture's .expect file.
std::string expected(const std::string& path) {
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/push/fixtures/" + path);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty() && line[0] == '{') last = line;
  return last;
}

// TID byte, Push, headers length, headers, body.
Bytes datagram(uint8_t tid, const Bytes& headers, const Bytes& body) {
  Bytes d{tid, 0x06, static_cast<uint8_t>(headers.size())};
  return cat({d, headers, body});
}

}  // namespace

TEST(PushReceive, WhatADatagramOnThePushPortDelivers) {
  struct Case {
    const char* name;
    Bytes datagram;
    int32_t contentTypeCode;
    const char* contentType;
    int32_t applicationIdCode;
    const char* applicationId;  // null: none
    size_t headers, body;
  } cases[] = {
      // As Kannel 1.4.5 sent an SI: the initiator's User-Agent, Content-Length, Encoding-Version.
      {"Kannel's SI", hex("00 06 19 ae a9 50 79 74 68 6f 6e 2d 75 72 6c 6c 69 62 2f 33 2e 31 31 00 8d a7 c3 93"
                          " 02 05 6a 00 45 c6 0d 03 65 78 61 6d 70 6c 65 00 85 03 61 00 11 03 78 31 00 08 01 03 48"
                          " 65 6c 6c 6f 20 53 49 00 01 01"),
       0x2E, "application/vnd.wap.sic", -1, nullptr, 25, 39},
      {"text content type", datagram(2, text("application/vnd.wap.slc"), hex("02 06 6a 00")), -1,
       "application/vnd.wap.slc", -1, nullptr, 24, 4},
      {"general form with a charset", datagram(3, hex("03 ae 81 ea"), hex("01 02")), 0x2E, "application/vnd.wap.sic",
       -1, nullptr, 4, 2},
      {"long-integer media", datagram(4, hex("03 02 03 04"), hex("aa")), 0x0304, "text/vnd.wap.emn+xml", -1, nullptr,
       4, 1},
      {"unknown well-known type", datagram(5, hex("ff"), {}), 0x7F, "", -1, nullptr, 1, 0},
      {"application id, well-known", datagram(6, hex("b2 af 84"), {}), 0x32, "application/vnd.wap.coc", 4,
       "x-wap-application:mms.ua", 3, 0},
      {"application id, two bytes", datagram(7, hex("ae af 02 80 02"), {}), 0x2E, "application/vnd.wap.sic", 0x8002,
       "x-wap-docomo:imode.mail.ua", 5, 0},
      {"application id as text after a text-named field",
       datagram(8, cat({hex("b0"), text("X-A"), text("b"), hex("af"), text("x-wap-application:wml.ua")}), {}), 0x30,
       "application/vnd.wap.slc", -1, "x-wap-application:wml.ua", 33, 0},
      {"application id by name", datagram(9, cat({hex("ae"), text("X-Wap-Application-Id"), text("x-app")}), {}),
       0x2E, "application/vnd.wap.sic", -1, "x-app", 28, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener l;
    ASSERT_EQ(l.take(kGateway, c.datagram), 1);
    ASSERT_EQ(l.seen.size(), 1u);
    const Seen& s = l.seen[0];
    EXPECT_EQ(s.tid, c.datagram[0]);
    EXPECT_EQ(s.pduType, 0x06);
    EXPECT_EQ(s.via, WSP_PUSH_CONNECTIONLESS);
    EXPECT_EQ(s.contentTypeCode, c.contentTypeCode);
    EXPECT_EQ(s.contentType, c.contentType);
    EXPECT_EQ(s.applicationIdCode, c.applicationIdCode);
    EXPECT_EQ(s.applicationId, c.applicationId ? std::optional<std::string>(c.applicationId) : std::nullopt);
    EXPECT_EQ(s.headers.size(), c.headers);
    EXPECT_EQ(s.body.size(), c.body);
    EXPECT_EQ(s.source, "10.1.2.3:9200");
  }
}

// The fields around X-Wap-Application-Id: stepped over by the first-octet
// rule even where a header walk would step otherwise, and the values
// whose old readings were wrong (a Quote kept in the text, a Long-integer
// read as text).
TEST(PushReceive, TheApplicationIdAmongOtherFields) {
  struct Case {
    const char* name;
    Bytes headers;
    int32_t contentTypeCode;
    const char* contentType;
    int32_t applicationIdCode;
    const char* applicationId;  // null: none
  } cases[] = {
      {"Content-Length in a Length-quote", hex("ae 8d 1f 03 01 02 03 af 84"), 0x2E, "application/vnd.wap.sic", 4,
       "x-wap-application:mms.ua"},
      {"a name after 0x7F", hex("ae 7f 61 62 00 80 af 84"), 0x2E, "application/vnd.wap.sic", 4,
       "x-wap-application:mms.ua"},
      {"a name with a space", cat({hex("ae"), text("X Y"), hex("80 af 84")}), 0x2E, "application/vnd.wap.sic", 4,
       "x-wap-application:mms.ua"},
      {"a short-cut shift ends the fields", hex("ae 01 af 84"), 0x2E, "application/vnd.wap.sic", -1, nullptr},
      {"the name in lower case", cat({hex("ae"), text("x-wap-application-id"), hex("84")}), 0x2E,
       "application/vnd.wap.sic", 4, "x-wap-application:mms.ua"},
      {"a media the grammar cannot read", hex("02 05 41 af 84"), -1, "", 4, "x-wap-application:mms.ua"},
      {"the first id that reads", hex("b0 af 84 af 85"), 0x30, "application/vnd.wap.slc", 4,
       "x-wap-application:mms.ua"},
      {"a Quote before the content type", cat({hex("7f"), text("application/vnd.wap.slc")}), -1,
       "application/vnd.wap.slc", -1, nullptr},
      {"a Quote before the id", cat({hex("ae af 7f"), text("x-app")}), 0x2E, "application/vnd.wap.sic", -1, "x-app"},
      {"an id of three octets", hex("ae af 03 01 02 03"), 0x2E, "application/vnd.wap.sic", 0x010203, nullptr},
      {"an id in a Length-quote does not read", hex("ae af 1f 01 00 af 84"), 0x2E, "application/vnd.wap.sic", 4,
       "x-wap-application:mms.ua"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Listener l;
    ASSERT_EQ(l.take(kGateway, datagram(1, c.headers, hex("01"))), 1);
    ASSERT_EQ(l.seen.size(), 1u);
    const Seen& s = l.seen[0];
    EXPECT_EQ(s.contentTypeCode, c.contentTypeCode);
    EXPECT_EQ(s.contentType, c.contentType);
    EXPECT_EQ(s.applicationIdCode, c.applicationIdCode);
    EXPECT_EQ(s.applicationId, c.applicationId ? std::optional<std::string>(c.applicationId) : std::nullopt);
    EXPECT_EQ(s.headers.size(), c.headers.size());
    EXPECT_EQ(s.body.size(), 1u);
  }
}

TEST(PushReceive, DatagramsThatAreNotPushesAreDropped) {
  const char* cases[] = {
      "01 40 02 2f 78",           // a Get
      "01 07 01 ae",              // a ConfirmedPush: only in a session
      "01 06 09 ae",              // headers run past the end
      "01 06 00",                 // no content type
      "01 06 80 80 80 80 80 01",  // a headers length of six bytes
      "01",
  };
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    LogCapture log;
    Listener l;
    EXPECT_EQ(l.take(kGateway, hex(c)), 0);
    EXPECT_TRUE(l.seen.empty());
    EXPECT_TRUE(log.has("push from 10.1.2.3:9200 dropped: " + std::to_string(hex(c).size()) +
                        " bytes that are not a push PDU"))
        << log.text;
  }
  // Larger than the receive buffer: it would arrive cut, so it is dropped.
  LogCapture log;
  Listener l;
  Bytes big = datagram(1, hex("ae"), Bytes(10240, 0x01));
  EXPECT_EQ(l.take(kGateway, big), 0);
  EXPECT_TRUE(log.has("datagram of 10244 bytes exceeds the receive buffer, dropped")) << log.text;
  // Nothing is disturbed: the next push arrives.
  l.take(kGateway, hex("01 06 09 ae"));
  EXPECT_EQ(l.take(kGateway, datagram(2, hex("ae"), {})), 1);
}

TEST(PushReceive, WhoMayPush) {
  struct Case {
    const char* name;
    std::vector<const char*> allow;
    uint32_t source;
    int delivered;
    uint8_t allowed;
  } cases[] = {
      {"the gateway, by default", {}, kGateway, 1, 1},
      {"another source, by default", {}, kStranger, 0, 0},
      {"a listed source", {"10.9.9.9"}, kStranger, 1, 1},
      {"a list replaces the default", {"10.9.9.9"}, kGateway, 0, 0},
      {"any source, not listed", {"*"}, kStranger, 1, 0},
      {"any source, listed", {"*", "10.9.9.9"}, kStranger, 1, 1},
      {"a list emptied again", {"10.9.9.9", nullptr}, kGateway, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    Listener l;
    for (const char* a : c.allow) EXPECT_EQ(SVC_wsp_allowPushSource(l.inst, a), 1);
    EXPECT_EQ(l.take(c.source, datagram(1, hex("ae"), text("secret-body"))), c.delivered);
    ASSERT_EQ(l.seen.size(), static_cast<size_t>(c.delivered));
    if (c.delivered) {
      EXPECT_EQ(l.seen[0].allowed, c.allowed);
    } else {
      EXPECT_TRUE(log.has(" dropped: not an allowed source")) << log.text;
    }
    EXPECT_FALSE(log.has("secret-body"));  // a dropped datagram's contents are never written
  }
  Listener l;
  EXPECT_EQ(SVC_wsp_allowPushSource(l.inst, "10.0.0"), 0);
  EXPECT_EQ(SVC_wsp_allowPushSource(nullptr, "10.0.0.1"), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(SVC_wsp_allowPushSource(l.inst, "10.0.0.1"), 1);
  EXPECT_EQ(SVC_wsp_allowPushSource(l.inst, "10.0.0.1"), 0);  // the list is full
}

TEST(PushReceive, TheListenersLife) {
  {  // a type 2948 instance listens on 2948 of every address by itself
    Listener l;
    EXPECT_EQ(l.net.boundIp, 0u);
    EXPECT_EQ(SVC_wsp_getPushPort(l.inst), 2948u);
    EXPECT_EQ(fnWAP_IsConnected(l.inst), 1);
    SVC_wsp_exit(l.inst);
    EXPECT_EQ(SVC_wsp_getPushPort(l.inst), 0u);
  }
  {  // or where the caller said, before
    Listener l(false);
    EXPECT_EQ(SVC_wsp_listenPush(l.inst, "10.5.6.7", 0), 1);
    EXPECT_EQ(SVC_wsp_begin(l.inst), 1);
    EXPECT_EQ(l.net.boundIp, 0x0A050607u);
    EXPECT_EQ(SVC_wsp_getPushPort(l.inst), 50000u);
  }
  {  // a listener that cannot be bound
    Listener l(false);
    l.net.failListen = true;
    EXPECT_EQ(SVC_wsp_listenPush(l.inst, nullptr, 2948), WSP_ERR_NETWORK);
    EXPECT_EQ(SVC_wsp_getLastError(l.inst, nullptr), WSP_ERR_NETWORK);
    EXPECT_EQ(SVC_wsp_begin(l.inst), 0);
    EXPECT_EQ(l.inst->session, nullptr);
    EXPECT_EQ(SVC_wsp_listenPush(l.inst, "10.0.0", 2948), 0);
    EXPECT_EQ(SVC_wsp_listenPush(l.inst, nullptr, 70000), 0);
    EXPECT_EQ(SVC_wsp_listenPush(nullptr, nullptr, 2948), 0);
  }
  {  // without a callback a push is dropped
    LogCapture log;
    Listener l;
    SVC_wsp_setPushCallback(l.inst, nullptr, nullptr);
    EXPECT_EQ(l.take(kGateway, datagram(1, hex("ae"), {})), 0);
    EXPECT_TRUE(log.has("dropped: no push callback"));
  }
  {  // destroying the instance closes a listener that has no session
    PushNet net;
    WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
    net.install(inst);
    EXPECT_EQ(SVC_wsp_listenPush(inst, nullptr, 0), 1);
    EXPECT_EQ(SVC_wsp_destroyInstance(inst), 1);
  }
}

TEST(PushReceive, ThePollWaitsForADatagramButNotPastTheTick) {
  Listener l;
  l.net.now = 1000;
  l.inst->wdp.lastTick = 1000;  // the next tick is 4 s away
  EXPECT_EQ(SVC_wsp_pollPush(l.inst, 500), 0);
  EXPECT_EQ(l.net.waitedMs, 500u);
  EXPECT_EQ(SVC_wsp_pollPush(l.inst, 60000), 0);
  EXPECT_EQ(l.net.waitedMs, 500u + 3501u);  // up to just past the tick, which the poll then runs
  EXPECT_EQ(l.inst->wdp.lastTick, l.net.now);
  int waits = l.net.waits;
  l.net.from(kGateway, datagram(1, hex("ae"), {}));
  EXPECT_EQ(SVC_wsp_pollPush(l.inst, 60000), 1);  // waiting: no wait
  EXPECT_EQ(l.net.waits, waits);
  EXPECT_EQ(SVC_wsp_pollPush(nullptr, 0), WSP_ERR_INVALID);
}

namespace {
// A session client (type 9201, gateway 10.1.2.3) on net, not yet begun,
// its pushes recorded in seen.
WspInstance* sessionClient(PushNet& net, std::vector<Seen>& seen) {
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  SVC_wsp_setParam(inst, "10.1.2.3", 9201, 8000, 8000);
  SVC_wsp_setPushCallback(inst, record, &seen);
  return inst;
}
}  // namespace

// One wait for every blocking call: with a session and a listener it
// watches both sockets, and a push on the listener ends it.
TEST(PushReceive, EveryWaitWatchesTheSessionSocketAndTheListener) {
  PushNet net;
  std::vector<Seen> seen;
  WspInstance* inst = sessionClient(net, seen);
  ASSERT_EQ(SVC_wsp_listenPush(inst, nullptr, 0), 1);
  EXPECT_EQ(SVC_wsp_wait(inst, 10), 0);
  EXPECT_EQ(net.waitCounts.back(), 1);  // the listener alone: no session socket yet
  ASSERT_EQ(SVC_wsp_begin(inst), 1);    // the Connect opens the session socket
  EXPECT_EQ(SVC_wsp_wait(inst, 10), 0);
  EXPECT_EQ(SVC_wsp_pollPush(inst, 10), 0);
  EXPECT_EQ(net.waitCounts, (std::vector<int32_t>{1, 2, 2}));
  net.from(kGateway, datagram(1, hex("ae"), {}));
  const uint32_t before = net.now;
  EXPECT_EQ(SVC_wsp_wait(inst, 1000), 1);
  EXPECT_EQ(net.now, before);
  EXPECT_EQ(SVC_wsp_peekReady(inst), WSP_PENDING);  // any poll reads the listener too
  EXPECT_EQ(seen.size(), 1u);
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
}

TEST(PushReceive, TheConnectProposesThePushFacilitiesWithACallback) {
  // Protocol Options is the third capability: 02 82 xx.
  for (bool callback : {false, true}) {
    PushNet net;
    std::vector<Seen> seen;
    WspInstance* inst = sessionClient(net, seen);
    if (!callback) SVC_wsp_setPushCallback(inst, nullptr, nullptr);
    ASSERT_EQ(SVC_wsp_begin(inst), 1);
    Bytes connect = net.take();
    Bytes caps = hex(std::string("03 80 be 40 03 81 be 40 02 82 ") + (callback ? "c0" : "00") + " 02 83 03 02 84 01");
    EXPECT_NE(std::search(connect.begin(), connect.end(), caps.begin(), caps.end()), connect.end()) << callback;
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
}

TEST(PushParse, PutsAsTheJavaBridgeMakesThem) {
  struct Case {
    const char* name;
    Bytes headers;
    std::string document;  // fixture
    std::string json;      // empty: the bridge's own puts for the same PDU
  } cases[] = {
      {"SI", hex("ae"), "si/si_dates_0.wbxml", expected("si/si_dates_0.expect")},
      {"SI as text", text("application/vnd.wap.sic"), "si/si_dates_0.wbxml", expected("si/si_dates_0.expect")},
      {"SL", hex("b0"), "sl/sl_variant_notable.wbxml", expected("sl/sl_variant_notable.expect")},
      {"CO", hex("b2"), "co/co_both_notable.wbxml", expected("co/co_both_notable.expect")},
      {"CO with push headers", cat({hex("b2 b4 83 8e"), text("/loc")}), "co/co_both_notable.wbxml", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes body = fixture(c.document);
    Listener l;
    ASSERT_EQ(l.take(kGateway, datagram(1, c.headers, body)), 1);
    EXPECT_EQ(l.seen[0].parsed, 1);
    std::string want = c.json;
    if (want.empty()) {
      Bytes pdu = cat({Bytes{1, 6, static_cast<uint8_t>(c.headers.size())}, c.headers, body});
      wapstack::bridge::DocumentPuts bridge;
      ASSERT_TRUE(bridge.parseCoPdu(pdu.data(), static_cast<int32_t>(pdu.size())));
      want = wapstack::push::putsToJson(bridge.puts());
      EXPECT_NE(want.find("\"Trusted\":1"), std::string::npos);
    }
    EXPECT_EQ(l.seen[0].json, want);
  }
}

TEST(PushParse, ResultsOtherThanPuts) {
  Listener l;
  l.take(kGateway, datagram(1, hex("83"), text("text/plain body")));  // text/plain
  l.take(kGateway, datagram(2, hex("ae"), hex("02 05 6a")));           // a cut SI
  ASSERT_EQ(l.seen.size(), 2u);
  EXPECT_EQ(l.seen[0].parsed, 0);
  EXPECT_EQ(l.seen[1].parsed, -1);
  WspPushPuts* puts = reinterpret_cast<WspPushPuts*>(1);
  EXPECT_EQ(SVC_wsp_parsePush(nullptr, &puts), WSP_ERR_INVALID);
  EXPECT_EQ(puts, nullptr);
  WspPushInfo info{};
  EXPECT_EQ(SVC_wsp_parsePush(&info, nullptr), WSP_ERR_INVALID);
}

TEST(PushParse, EveryAllocationMayFail) {
  // SI: the parse record and its strings, then the one block of puts.
  Bytes body = fixture("si/si_dates_0.wbxml");
  WspPushInfo info{};
  info.contentTypeCode = 0x2E;
  info.contentType = "application/vnd.wap.sic";
  info.body = body.data();
  info.bodyLength = static_cast<uint32_t>(body.size());
  uint64_t total = 0;
  {
    wapstack::memhook::Scope hook(0);
    WspPushPuts* puts = nullptr;
    ASSERT_EQ(SVC_wsp_parsePush(&info, &puts), WSP_PUSH_PARSED);
    std::free(puts);
    total = wapstack::memhook::allocations();
  }
  for (uint64_t i = 1; i <= total; ++i) {
    wapstack::memhook::Scope hook(i);
    WspPushPuts* puts = nullptr;
    int32_t r = SVC_wsp_parsePush(&info, &puts);
    EXPECT_EQ(r, i == total ? WSP_PUSH_NO_MEMORY : WSP_PUSH_UNREADABLE) << i;
    EXPECT_EQ(puts, nullptr);
    EXPECT_EQ(wapstack::memhook::liveBlocks(), 0) << i;
  }
}
