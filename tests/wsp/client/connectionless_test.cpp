// Connectionless WSP on port 9200: request datagrams, replies, and a Basic
// challenge answered through the callback. Replies are Kannel recordings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "wdp/capture.h"
#include "wdp/fake_io.h"
#include "log_capture.h"
#include "wsp/client/client_internal.h"

namespace {

// Fixture: one client instance, begun on port 9200 over a FakeNet. The instance keeps a raw
// pointer to net in io.ctx, so a Cl must not be copied or moved. The destructor body runs before
// the members go, so exit and destroy can still call into net.
struct Cl {
  FakeNet net;
  WspInstance* inst = nullptr;
  explicit Cl(WspAuthCallback cb = nullptr) {
    inst = SVC_wsp_createInstance(3, cb, 0);
    // The fake calls go in before setParam and begin, so nothing the client does from here on
    // reaches a real socket.
    net.install(inst);
    SVC_wsp_setParam(inst, "127.0.0.1", 9200, 8000, 8000);
    EXPECT_EQ(SVC_wsp_begin(inst), 1);
    EXPECT_EQ(SVC_wsp_peekReady(inst), 0);
  }
  ~Cl() {
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
  }
};

// The set is a flat list of names and values in turn, and n counts strings, not pairs. The bytes
// come from the library's own encoder, so a test built on them pins where the headers sit in a
// datagram, not how each one is encoded.
Bytes encoded(const char* const* set, int32_t n) {
  Bytes out;
  WspHeaderItem* items = fnWSP_EncodeHttpHeader(set, n, 0);
  for (WspHeaderItem* it = items; it; it = it->next) out.insert(out.end(), it->name, it->name + it->size);
  fnWSP_DestroyHeader(items);
  return out;
}

// Puts the TID byte of the live request into a recorded datagram, whose own TID would not match.
// The vector is a copy, so the recording stays as loaded; it must not be empty.
Bytes withFirst(Bytes b, uint8_t first) {
  b[0] = first;
  return b;
}

// The callback gets no context argument, so what it saw comes back through globals. Both callbacks
// in this file count here, so a test that reads the count sets it to 0 first.
int gCalls = 0;
std::string gRealm;
// The pointers given out are string literals behind a const_cast: whoever receives them must
// neither write to them nor free them.
void callback(const char* realm, char** user, char** password) {
  ++gCalls;
  gRealm = realm;
  *user = const_cast<char*>("user");
  *password = const_cast<char*>("pass");
}

}  // namespace

TEST(Connectionless, GetDatagramWithDefaultHeaders) {
  Cl c;
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/b", nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(c.net.sent.size(), 1u);
  Bytes want = {static_cast<uint8_t>(r->tid & 0xFF), 0x40, 0x0A};
  want.insert(want.end(), {'h', 't', 't', 'p', ':', '/', '/', 'a', '/', 'b'});
  Bytes hdr = encoded(gppWAP_Header2, 8);
  want.insert(want.end(), hdr.begin(), hdr.end());
  EXPECT_EQ(c.net.sent[0], want);
  EXPECT_EQ(c.net.lastIp, 0x7F000001u);
  EXPECT_EQ(c.net.lastPort, 9200u);
}

// The content type goes first in the header block: one byte for text/plain, 0x92 when the caller
// names none, and the text itself for a type sent by name.
TEST(Connectionless, PostDatagrams) {
  struct Case {
    const char* type;
    Bytes ct;
  } cases[] = {
      {"text/plain", {0x83}},
      {nullptr, {0x92}},
      {"application/vnd.wap.mms-message", {}},
  };
  const char* mms = "application/vnd.wap.mms-message";
  // The extra byte keeps the terminating NUL, which is part of a type sent as text: 31 characters
  // make 32 bytes.
  cases[2].ct.assign(mms, mms + std::strlen(mms) + 1);
  for (const Case& k : cases) {
    Cl c;
    static const char body[] = "12345";
    WapRequest* r = SVC_wsp_post(c.inst, "http://a/p", body, 5, "Accept: */*", k.type);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(c.net.sent.size(), 1u);
    const char* set[] = {"Accept", " */*"};
    Bytes items = encoded(set, 2);
    // Both lengths stand before the URL. The second covers content type and headers together and
    // fits one byte while the sum is below 128. The body has no length of its own: it is whatever
    // follows the headers.
    Bytes want = {static_cast<uint8_t>(r->tid & 0xFF), 0x60, 0x0A,
                  static_cast<uint8_t>(k.ct.size() + items.size())};
    want.insert(want.end(), {'h', 't', 't', 'p', ':', '/', '/', 'a', '/', 'p'});
    want.insert(want.end(), k.ct.begin(), k.ct.end());
    want.insert(want.end(), items.begin(), items.end());
    want.insert(want.end(), body, body + 5);
    EXPECT_EQ(c.net.sent[0], want) << (k.type ? k.type : "(none)");
  }
}

TEST(Connectionless, UrlWithHighByteIsRefused) {
  Cl c;
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/\xC3\xA9", nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(c.net.sent.empty());
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_URL);
}

TEST(Connectionless, KannelReplyIsDelivered) {
  Cl c;
  auto sc = loadScenario("a_connectionless.txt", "a2:");
  ASSERT_EQ(sc.size(), 2u);
  WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/small", "Accept: text/plain");
  c.net.push(withFirst(sc[1].bytes, static_cast<uint8_t>(r->tid & 0xFF)));
  uint8_t* data = nullptr;
  int32_t n = SVC_wsp_getData(c.inst, r, &data);
  ASSERT_EQ(n, 100);
  EXPECT_EQ(std::memcmp(data, "0123456789", 10), 0);
  std::free(data);
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_DATA_READY);  // the data goes out once
  WapResponse* resp = nullptr;
  ASSERT_EQ(SVC_wsp_getResHeader(c.inst, r, &resp), 1);
  ASSERT_NE(resp, nullptr);
  EXPECT_EQ(resp->status, 0x20u);
  EXPECT_STREQ(resp->contentType, "text/plain");
  SVC_wsp_freeResponse(resp);
  EXPECT_EQ(SVC_wsp_getResHeader(c.inst, r, &resp), 1);
  EXPECT_EQ(resp, nullptr);
  EXPECT_EQ(c.inst->methodSlots, 1u);
}

TEST(Connectionless, TidMatchesLowByteAndEmptyReply) {
  Cl c;
  c.inst->wtp.lastTid = 299;
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
  ASSERT_EQ(r->tid, 300);
  c.net.push("2d 04 20 01 83");  // another TID: dropped
  c.net.push("2c 04 20 01 83");  // 300 mod 256 = 44
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_DATA_READY);
  EXPECT_EQ(r->status, WSP_DATA_READY);
}

TEST(Connectionless, MalformedRepliesAreDropped) {
  Cl c;
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
  uint8_t t = static_cast<uint8_t>(r->tid & 0xFF);
  // The last one: a headers length of 2^32 + 205 in five bytes, then 205
  // header bytes and a body; read as 205 it would pass for a Reply.
  Bytes wraps = {t, 0x04, 0x20, 0x90, 0x80, 0x80, 0x81, 0x4D, 0x83};
  wraps.resize(wraps.size() + 204 + 2, 'x');
  const Bytes bad[] = {{t}, {t, 0x04}, {t, 0x04, 0x20}, {t, 0x04, 0x20, 0x8F}, {t, 0x04, 0x20, 0x7F, 0x83}, wraps};
  for (const Bytes& b : bad) c.net.push(b);
  uint8_t* data = nullptr;
  for (size_t i = 0; i < sizeof bad / sizeof bad[0]; ++i) EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
  EXPECT_EQ(r->status, 0);
}

TEST(Connectionless, ChallengeAnsweredThroughCallback) {
  gCalls = 0;
  LogCapture log;
  Cl c(callback);
  auto sc = loadScenario("d_status_codes.txt", "d3:");
  auto ok = loadScenario("d_status_codes.txt", "d4:");
  ASSERT_EQ(sc.size(), 2u);
  ASSERT_EQ(ok.size(), 2u);
  WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/auth", "Accept: */*");
  uint8_t t = static_cast<uint8_t>(r->tid & 0xFF);
  c.net.push(withFirst(sc[1].bytes, t));
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
  EXPECT_EQ(gCalls, 1);
  EXPECT_EQ(gRealm, "test");
  ASSERT_EQ(c.net.sent.size(), 2u);
  const Bytes& again = c.net.sent[1];
  EXPECT_EQ(again[0], t);
  Bytes field = hex("87 0b 80 75 73 65 72 00 70 61 73 73 00");
  ASSERT_GT(again.size(), field.size());
  EXPECT_TRUE(std::equal(field.begin(), field.end(), again.end() - static_cast<long>(field.size())));
  c.net.push(withFirst(ok[1].bytes, t));
  int32_t n = SVC_wsp_getData(c.inst, r, &data);
  EXPECT_GT(n, 0);
  std::free(data);
  EXPECT_TRUE(log.has("fnWAP_UnitMethodInvoke \n")) << log.text;
  EXPECT_TRUE(log.has("Connectless Session 0 Fetched data OK\n"));
  EXPECT_EQ(log.text.find("pass"), std::string::npos);  // credentials are never printed
}

TEST(Connectionless, AuthorizationField) {
  struct Case {
    const char* user;
    const char* pass;
    Bytes field;
  } cases[] = {
      {"u", "p", hex("87 05 80 75 00 70 00")},
      {"aaaaaaaaaaaaaa", "bbbbbbbbbbbbbb", {}},  // 3 + 28 = 31: long form
  };
  // A single length byte reaches 30; 31 (0x1F) announces that the length follows in its own field.
  // The value is 0x80 and two strings of 14 characters plus NUL, 1 + 15 + 15 = 31, the shortest
  // that needs this form.
  cases[1].field = {0x87, 0x1F, 31, 0x80};
  for (int i = 0; i < 14; ++i) cases[1].field.push_back('a');
  cases[1].field.push_back(0);
  for (int i = 0; i < 14; ++i) cases[1].field.push_back('b');
  cases[1].field.push_back(0);
  for (const Case& k : cases) {
    for (uint8_t method : {uint8_t{0x40}, uint8_t{0x60}}) {
      Cl c;
      // Created but never added to the instance, so nothing is sent and the test destroys the
      // request itself.
      WapRequest* r = fnWAP_ReqCreate(c.inst, method, "http://a/", "Accept: */*", nullptr, 0, nullptr);
      SVC_wsp_setAuth(c.inst, r, "R", k.user, k.pass);
      WapPkt* p = nullptr;
      ASSERT_EQ(method == 0x40 ? fnMETHOD_MakeGetPdu(c.inst, &p, r->desc->url, r->desc->headers, r->desc->headerCount)
                               : fnMETHOD_MakePostPdu(c.inst, &p, r->desc->url, r->desc->headers,
                                                      r->desc->headerCount, nullptr),
                0);
      uint32_t before = p->remaining;
      // The cursor stands at the PDU type, past the TID byte, so in a Post index 1 is the URL
      // length and index 2 the headers length. It must grow with the added field; a Get has no
      // such byte. It is saved now because the call below takes the packet by address and may
      // replace it.
      uint8_t oldHl = method == 0x60 ? p->cursor[2] : 0;
      fnMETHOD_GetAuth(r, &p, method);
      ASSERT_EQ(p->remaining, before + k.field.size());
      EXPECT_EQ(Bytes(p->cursor + p->remaining - k.field.size(), p->cursor + p->remaining), k.field);
      if (method == 0x60) {
        EXPECT_EQ(p->cursor[2], oldHl + k.field.size());
      }
      fnOS_WapPktFree(p);
      fnWAP_ReqHandlerDestroy(r);
    }
  }
}

TEST(Auth, ListAndSetAuth) {
  Cl c;
  WapRequest* r = fnWAP_ReqCreate(c.inst, 0x40, "http://a/", nullptr, nullptr, 0, nullptr);
  EXPECT_EQ(SVC_wsp_setAuth(c.inst, r, "Realm", "u1", "p1"), 1);
  // A null argument leaves the stored value alone: the realm and password survive and only the
  // user changes.
  EXPECT_EQ(SVC_wsp_setAuth(c.inst, r, nullptr, "u2", nullptr), 1);
  EXPECT_STREQ(r->authRealm, "Realm");
  EXPECT_STREQ(r->authUser, "u2");
  EXPECT_STREQ(r->authPassword, "p1");
  // Moving hands the credentials to the session's list and clears them from the request, which is
  // why the last move below, with nothing set since, returns 0.
  EXPECT_EQ(fnMETHOD_MoveAuthToSessionHandler(c.inst, r), 1);
  EXPECT_EQ(r->authUser, nullptr);
  SVC_wsp_setAuth(c.inst, r, "Realm", "u3", "p3");
  fnMETHOD_MoveAuthToSessionHandler(c.inst, r);
  ASSERT_NE(fnMETHOD_findAuth(c.inst, "Realm"), nullptr);
  EXPECT_STREQ(fnMETHOD_findAuth(c.inst, "Realm")->user, "u3");  // newest first
  // Realms are compared with case.
  EXPECT_EQ(fnMETHOD_findAuth(c.inst, "realm"), nullptr);
  EXPECT_EQ(fnMETHOD_MoveAuthToSessionHandler(c.inst, r), 0);
  EXPECT_EQ(SVC_wsp_setAuth(nullptr, r, "x", "y", "z"), 0);
  fnWAP_ReqHandlerDestroy(r);
}

// The one slot of 9200 is given back only by the request in flight: deleting
// a waiting or an answered request while another is in flight keeps it.
TEST(Connectionless, OnlyTheRequestInFlightGivesItsSlotBack) {
  struct Case {
    const char* what;
    bool answerFirst;  // the first request is answered before the second goes out
    int del;           // which request is deleted: 1 first, 2 second
    uint32_t slots;    // methodSlots after the delete
  } cases[] = {
      {"waiting request deleted", false, 2, 0},
      {"request in flight deleted", false, 1, 1},
      {"answered request deleted, the next in flight", true, 1, 0},
  };
  for (const Case& k : cases) {
    Cl c;
    WapRequest* a = SVC_wsp_get(c.inst, "http://a/1", nullptr);
    WapRequest* b = SVC_wsp_get(c.inst, "http://a/2", nullptr);
    uint8_t* data = nullptr;
    if (k.answerFirst) {
      // The read that delivers the first reply also starts the waiting request, so the freed slot
      // is taken again within the same call and methodSlots is back at 0.
      c.net.push(Bytes{static_cast<uint8_t>(a->tid & 0xFF), 0x04, 0x20, 0x01, 0x83, 'x'});
      ASSERT_EQ(SVC_wsp_peekGetData(c.inst, a, &data), 1) << k.what;
      std::free(data);
      ASSERT_EQ(c.inst->activeTail, b) << k.what;  // started by the read
    }
    EXPECT_EQ(c.inst->methodSlots, 0u) << k.what;
    EXPECT_EQ(SVC_wsp_delRequest(c.inst, k.del == 1 ? a : b), 1);
    // Deleting the request in flight leaves the count at 1 although the second request is waiting:
    // the delete itself does not start it.
    EXPECT_EQ(c.inst->methodSlots, k.slots) << k.what;
    size_t before = c.net.sent.size();
    if (k.slots == 0) {
      ASSERT_NE(SVC_wsp_get(c.inst, "http://a/3", nullptr), nullptr);
      EXPECT_EQ(c.net.sent.size(), before) << k.what;  // no second datagram in flight
    }
  }
  {
    Cl c;  // a request reopened while in flight goes out again at once
    WapRequest* a = SVC_wsp_get(c.inst, "http://a/1", nullptr);
    ASSERT_EQ(SVC_wsp_reopenRequest(c.inst, a), a);
    EXPECT_EQ(c.net.sent.size(), 2u);
    EXPECT_EQ(c.inst->activeHead, a);
    EXPECT_EQ(c.inst->methodSlots, 0u);
    EXPECT_EQ(SVC_wsp_delRequest(c.inst, a), 1);
    // Sending twice took the slot once, so the delete brings the count back to 1 and not 2.
    EXPECT_EQ(c.inst->methodSlots, 1u);
  }
}

// Only the request in flight takes a reply. Past 256 requests TID bytes
// repeat: the reply of request 257 carries the TID byte of request 1, whose
// data is still unread. Request 1 keeps its data and request 257 completes.
TEST(Connectionless, ReplyAnswersOnlyTheRequestInFlight) {
  Cl c;
  auto reply = [](const WapRequest* r, char body) {
    return Bytes{static_cast<uint8_t>(r->tid & 0xFF), 0x04, 0x20, 0x01, 0x83, static_cast<uint8_t>(body)};
  };
  WapRequest* first = SVC_wsp_get(c.inst, "http://a/first", nullptr);
  c.net.push(reply(first, 'f'));
  fnWDP_Recv(&c.inst->wdp);  // answered, not read
  ASSERT_EQ(first->status, WSP_DATA_READY);
  uint8_t* data = nullptr;
  for (int i = 1; i <= 256; ++i) {
    WapRequest* r = SVC_wsp_get(c.inst, "http://a/next", nullptr);
    ASSERT_EQ(c.inst->activeTail, r) << i;
    EXPECT_EQ((r->tid & 0xFF) == (first->tid & 0xFF), i == 256) << i;
    c.net.push(reply(r, 'n'));
    ASSERT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), 1) << "request " << i + 1;
    EXPECT_EQ(data[0], 'n');
    std::free(data);
  }
  ASSERT_EQ(SVC_wsp_peekGetData(c.inst, first, &data), 1);
  EXPECT_EQ(data[0], 'f');
  std::free(data);
}

// A datagram with the TID byte of the request in flight answers it only
// when it holds a Reply PDU (0x04).
TEST(Connectionless, OnlyAReplyPduAnswers) {
  struct Case {
    const char* what;
    Bytes pdu;  // after the TID byte
  } cases[] = {
      // Content type text/plain; charset=utf-8 in value-length form, body "hi".
      {"Push", hex("06 04 03 83 81 ea 68 69")},
      {"Push as Kannel sent it",
       hex("06 19 b0 a9 50 79 74 68 6f 6e 2d 75 72 6c 6c 69 62 2f 33 2e 31 31 00 8d 9d c3 93 "
           "02 06 6a 00 85 09 03 31 32 37 2e 30 2e 30 2e 31 3a 31 38 30 38 30 2f 77 6d 6c 00 06 01")},
      {"Get", hex("40 01 2f")},
  };
  Bytes headers = encoded(gppWAP_Header2, 8);
  cases[2].pdu.insert(cases[2].pdu.end(), headers.begin(), headers.end());
  for (const Case& k : cases) {
    LogCapture log;
    Cl c;
    WapRequest* r = SVC_wsp_get(c.inst, "http://a/", nullptr);
    uint8_t t = static_cast<uint8_t>(r->tid & 0xFF);
    Bytes d = {t};
    d.insert(d.end(), k.pdu.begin(), k.pdu.end());
    c.net.push(d);
    uint8_t* data = nullptr;
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING) << k.what;
    EXPECT_EQ(r->status, 0) << k.what;
    EXPECT_EQ(c.inst->methodSlots, 0u) << k.what;
    EXPECT_FALSE(log.has("Fetched data OK")) << k.what;
    c.net.push(Bytes{t, 0x04, 0x20, 0x01, 0x83, 'x'});
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), 1) << k.what;
    std::free(data);
  }
}

namespace {
bool gVary = false;  // the callback answers each challenge with another password
// Backs the pointer the callback gives out, so it must outlive the call; the next call overwrites
// it.
std::string gPassword;
void limitCallback(const char*, char** user, char** password) {
  ++gCalls;
  gPassword = gVary ? "pass" + std::to_string(gCalls) : "pass";
  *user = const_cast<char*>("user");
  *password = gPassword.data();
}
}  // namespace

// A challenge the callback never satisfies: without a limit every challenge
// sends the request again; with a limit of n the same credentials go out n
// times, then the request fails with WSP_ERR_AUTH_RETRIES and gives its slot back. A callback
// that answers with other credentials starts the count again.
TEST(Connectionless, AuthRetryLimit) {
  struct Case {
    uint32_t limit;
    bool vary;
    int challenges;
    int retries;
  } cases[] = {{0, false, 6, 6}, {1, false, 2, 1}, {2, false, 3, 2}, {1, true, 6, 6}};
  auto challenge = loadScenario("d_status_codes.txt", "d3:");
  ASSERT_EQ(challenge.size(), 2u);
  for (const Case& k : cases) {
    gCalls = 0;
    gVary = k.vary;
    Cl c(limitCallback);
    EXPECT_EQ(SVC_wsp_setMaxAuthRetries(c.inst, k.limit), 1);
    WapRequest* r = SVC_wsp_get(c.inst, "http://127.0.0.1:18080/auth", "Accept: */*");
    uint8_t t = static_cast<uint8_t>(r->tid & 0xFF);
    uint8_t* data = nullptr;
    for (int i = 0; i < k.challenges; ++i) {
      c.net.push(withFirst(challenge[1].bytes, t));
      ASSERT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), i < k.retries ? WSP_PENDING : WSP_ERR_AUTH_RETRIES)
          << k.limit << " " << i;
    }
    EXPECT_EQ(c.net.sent.size(), 1u + static_cast<size_t>(k.retries)) << k.limit;
    if (k.retries == k.challenges) continue;
    EXPECT_EQ(SVC_wsp_getData(c.inst, r, &data), WSP_ERR_AUTH_RETRIES);
    EXPECT_EQ(c.inst->methodSlots, 1u);  // no longer in flight
    WapResponse* resp = nullptr;
    ASSERT_EQ(SVC_wsp_getResHeader(c.inst, r, &resp), 1);
    ASSERT_NE(resp, nullptr);
    EXPECT_EQ(resp->status, 0x41u);
    SVC_wsp_freeResponse(resp);
    // The slot is free: a reopen goes out at once, and starts the count again.
    ASSERT_EQ(SVC_wsp_reopenRequest(c.inst, r), r);
    EXPECT_EQ(c.net.sent.size(), 2u + static_cast<size_t>(k.retries));
    t = static_cast<uint8_t>(r->tid & 0xFF);
    c.net.push(withFirst(challenge[1].bytes, t));
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING);
    EXPECT_EQ(c.net.sent.size(), 3u + static_cast<size_t>(k.retries));
  }
  EXPECT_EQ(SVC_wsp_setMaxAuthRetries(nullptr, 1), 0);
}

// Connectionless WSP has no WTP to retransmit a request, so each has a
// deadline. By default a GET is sent again as a session's Invoke would be
// (the same datagram every 2 ticks, as often as the retransmission limit)
// and fails with WSP_ERR_TIMEOUT when the Invoke would have been given up (8 ticks with
// the limit of 3); a POST is sent once. Both are settable. The method slot
// is then free for the next request, and a reply that comes late is dropped.
TEST(Connectionless, UnansweredRequestEndsAtItsDeadline) {
  struct Case {
    const char* name;
    bool post;
    uint32_t deadline;  // 0: the default
    int32_t resends;    // -1: the default
    int32_t maxRcr;
    std::vector<uint32_t> sends;  // ms after the first send
    uint32_t failAt;
  } cases[] = {
      {"GET, the defaults", false, 0, -1, 3, {8000, 16000, 24000}, 32000},
      {"POST, the defaults", true, 0, -1, 3, {}, 32000},
      {"GET, the default from a limit of 5", false, 0, -1, 5, {8000, 16000, 24000, 32000, 40000}, 48000},
      {"GET, never sent again", false, 10000, 0, 3, {}, 10000},
      {"GET, twice again in 9 s", false, 9000, 2, 3, {3000, 6000}, 9000},
      {"GET, a deadline of 2 s", false, 2000, -1, 3, {500, 1000, 1500}, 2000},
      {"POST, resends asked for", true, 2000, 5, 3, {}, 2000},
  };
  for (const Case& k : cases) {
    Cl c;
    SVC_wsp_setMaxRcr(c.inst, k.maxRcr);
    EXPECT_EQ(SVC_wsp_setConnectionlessDeadline(c.inst, k.deadline), 1);
    EXPECT_EQ(SVC_wsp_setConnectionlessResends(c.inst, k.resends), 1);
    const uint32_t t0 = c.net.now;
    WapRequest* r = k.post ? SVC_wsp_post(c.inst, "http://a/b", "x", 1, nullptr, nullptr)
                           : SVC_wsp_get(c.inst, "http://a/b", nullptr);
    ASSERT_EQ(c.net.sent.size(), 1u) << k.name;
    uint8_t* data = nullptr;
    size_t sends = 1;
    for (uint32_t at : k.sends) {
      c.net.now = t0 + at - 1;
      EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING) << k.name;
      EXPECT_EQ(c.net.sent.size(), sends) << k.name << " " << at;
      c.net.now = t0 + at;
      EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING) << k.name;
      ASSERT_EQ(c.net.sent.size(), ++sends) << k.name << " " << at;
      EXPECT_EQ(c.net.sent.back(), c.net.sent.front()) << k.name;  // the TID byte and all
    }
    c.net.now = t0 + k.failAt - 1;
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_PENDING) << k.name;
    c.net.now = t0 + k.failAt;
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_TIMEOUT) << k.name;
    EXPECT_EQ(c.net.sent.size(), sends) << k.name;
    c.net.push(Bytes{static_cast<uint8_t>(r->tid), 0x04, 0x20, 0x01, 0x83, 'o', 'k'});  // too late
    EXPECT_EQ(SVC_wsp_peekGetData(c.inst, r, &data), WSP_ERR_TIMEOUT) << k.name;
    ASSERT_NE(SVC_wsp_get(c.inst, "http://a/c", nullptr), nullptr);
    EXPECT_EQ(c.net.sent.size(), sends + 1) << k.name;
  }
  EXPECT_EQ(SVC_wsp_setConnectionlessDeadline(nullptr, 1), 0);
  EXPECT_EQ(SVC_wsp_setConnectionlessResends(nullptr, 1), 0);
}

// The blocking call waits through the transport's wait up to the deadline.
TEST(Connectionless, BlockingGetDataEndsAtTheDeadline) {
  Cl c;
  const uint32_t t0 = c.net.now;
  WapRequest* r = SVC_wsp_get(c.inst, "http://a/b", nullptr);
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_getData(c.inst, r, &data), WSP_ERR_TIMEOUT);
  EXPECT_EQ(c.net.now - t0, 32000u);
  EXPECT_EQ(c.net.sent.size(), 4u);
}
