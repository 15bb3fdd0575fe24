// Instance configuration, header text, request lists and the error channel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "wdp/fake_io.h"
#include "wsp/client/client_internal.h"

// Exercises a client instance through its calls and through the fields those calls change:
// configuration, start and stop, error reporting, capability negotiation, header text and the
// request lists. A test creates its own instance and destroys it at the end. Where datagrams could
// go out, a FakeNet is installed before SVC_wsp_begin, so net.sent shows what left. Requests take
// a method slot and join the active list, or wait in the pending list when no slot is free.
TEST(ClientInstance, DefaultsAndMethodSlots) {
  struct Case {
    // The requested maximum and the slots it yields: 5 is cut to 3, while 2 and 0 are kept.
    // 0xFFFFFFFF must also give 3, which needs an unsigned comparison; read as -1 it would slip
    // under the cap.
    uint32_t max, slots;
  } cases[] = {{5, 3}, {2, 2}, {0, 0}, {0xFFFFFFFFu, 3}};
  for (const Case& c : cases) {
    WspInstance* inst = SVC_wsp_createInstance(c.max, nullptr, 0);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->methodSlots, c.slots);
    EXPECT_EQ(inst->methodMor, c.slots);
    EXPECT_EQ(inst->clientSduSize, 8000u);
    EXPECT_EQ(inst->serverSduSize, 8000u);
    EXPECT_EQ(inst->protocolOptions, 0u);
    EXPECT_EQ(inst->pushMor, 1u);
    EXPECT_EQ(inst->connectType, 9201u);
    EXPECT_EQ(SVC_wsp_getMaxRcr(inst), 3);
    EXPECT_EQ(fnWap_GetSegPduLen(inst), 1300);
    EXPECT_EQ(inst->wdp.timerTick, 4000u);
    EXPECT_EQ(SVC_wsp_destroyInstance(inst), 1);
  }
  EXPECT_EQ(SVC_wsp_destroyInstance(nullptr), 0);
}

// The calls build on each other, because the instance keeps what earlier calls stored, so their
// order matters.
TEST(ClientInstance, SetParam) {
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  EXPECT_EQ(SVC_wsp_setParam(inst, "1.2.3.4", 9201, 100, 200), 1);
  EXPECT_STREQ(inst->gatewayIp, "1.2.3.4");
  EXPECT_EQ(SVC_wsp_setParam(inst, "1.2.3.4", 9203, 1, 2), 1);
  EXPECT_EQ(inst->connectType, 9203u);
  // The type 1234 makes the call return 0, yet the new gateway is already stored: this failure
  // does not mean that nothing changed.
  EXPECT_EQ(SVC_wsp_setParam(inst, "5.6.7.8", 1234, 1, 2), 0);
  EXPECT_STREQ(inst->gatewayIp, "5.6.7.8");
  // A null text selects the default gateway, and does so even though the client size of 0 fails
  // the call.
  EXPECT_EQ(SVC_wsp_setParam(inst, nullptr, 9201, 0, 5), 0);
  EXPECT_STREQ(inst->gatewayIp, gpWAP_DefaultWapGatewayIp);
  // An oversized client SDU is cut to 524288, not refused.
  EXPECT_EQ(SVC_wsp_setParam(inst, nullptr, 9201, 600000, 5), 1);
  EXPECT_EQ(inst->clientSduSize, 524288u);
  // Type 9200 brings the slots and the MOR down to 1, although the instance was created with 3.
  EXPECT_EQ(SVC_wsp_setParam(inst, nullptr, 9200, 10, 10), 1);
  EXPECT_EQ(inst->methodSlots, 1u);
  EXPECT_EQ(inst->methodMor, 1u);
  // Zero and negative counts leave the value reading 3.
  SVC_wsp_setMaxRcr(inst, 0);
  EXPECT_EQ(SVC_wsp_getMaxRcr(inst), 3);
  SVC_wsp_setMaxRcr(inst, -4);
  EXPECT_EQ(SVC_wsp_getMaxRcr(inst), 3);
  SVC_wsp_setMaxRcr(inst, 0x105);  // a signed byte: low 8 bits
  EXPECT_EQ(SVC_wsp_getMaxRcr(inst), 5);
  EXPECT_EQ(SVC_wsp_setParam(nullptr, nullptr, 0, 1, 1), 0);
  SVC_wsp_destroyInstance(inst);
}

// A gateway text longer than dotted IPv4 can be is refused and changes
// nothing: it used to be ignored, so the Connect (with the caller's headers
// and credentials) went to the gateway the instance had before. A shorter
// text that is no dotted IPv4 is kept, and SVC_wsp_begin refuses it.
TEST(ClientInstance, GatewayTextThatDoesNotFit) {
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  ASSERT_EQ(SVC_wsp_setParam(inst, "1.2.3.4", 9201, 100, 200), 1);
  // The texts have 16, 19 and 16 characters, one or more beyond the 15 that fit. The other
  // arguments differ from the values set above, so a partial update would show: type 9200, for
  // example, would drop the slots from 3 to 1.
  for (const char* text : {"1234567890123456", "gateway.example.com", "255.255.255.2555"}) {
    EXPECT_EQ(SVC_wsp_setParam(inst, text, 9200, 300, 400), WSP_ERR_GATEWAY_TEXT) << text;
    EXPECT_STREQ(inst->gatewayIp, "1.2.3.4") << text;
    EXPECT_EQ(inst->connectType, 9201u) << text;
    EXPECT_EQ(inst->clientSduSize, 100u) << text;
    EXPECT_EQ(inst->serverSduSize, 200u) << text;
    EXPECT_EQ(inst->methodSlots, 3u) << text;
  }
  EXPECT_EQ(SVC_wsp_setParam(inst, "255.255.255.255", 9201, 100, 200), 1);  // 15 characters fit
  EXPECT_STREQ(inst->gatewayIp, "255.255.255.255");
  for (const char* text : {"localhost", "wap.example", "10.0.0"}) {
    EXPECT_EQ(SVC_wsp_setParam(inst, text, 9201, 100, 200), 1) << text;
    EXPECT_EQ(SVC_wsp_begin(inst), 0) << text;
    EXPECT_EQ(inst->session, nullptr) << text;
  }
  // Beginning on type 9201 sends a Connect, so the empty list shows that the address is refused
  // before anything goes out.
  EXPECT_TRUE(net.sent.empty());
  SVC_wsp_destroyInstance(inst);
}

TEST(ClientInstance, BeginRefusals) {
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  // A refused begin leaves no session behind, so the same instance can be configured again and
  // begun, as the third attempt does.
  SVC_wsp_setParam(inst, "10.0.0", 9200, 1, 1);
  EXPECT_EQ(SVC_wsp_begin(inst), 0);
  EXPECT_EQ(inst->session, nullptr);
  SVC_wsp_setParam(inst, "10.0.0.1", 2948, 1, 1);
  EXPECT_EQ(SVC_wsp_begin(inst), 0);  // a push listener, and this transport cannot listen
  EXPECT_EQ(inst->session, nullptr);
  SVC_wsp_setParam(inst, "10.0.0.1", 9200, 1, 1);
  // Set before begin, this 1 does not survive it: the count reads 3 again afterwards.
  SVC_wsp_setMaxRcr(inst, 1);
  EXPECT_EQ(SVC_wsp_begin(inst), 1);
  EXPECT_EQ(SVC_wsp_getMaxRcr(inst), 3);
  EXPECT_EQ(fnWAP_IsConnected(inst), 1);
  // Connectionless: ready returns at once without the flag, peekReady sets it.
  EXPECT_EQ(SVC_wsp_ready(inst), 0);
  EXPECT_EQ(SVC_wsp_checkWspState(inst), 0);
  EXPECT_EQ(SVC_wsp_peekReady(inst), 0);
  EXPECT_EQ(SVC_wsp_checkWspState(inst), 2);
  EXPECT_EQ(fnWap_SetSegPduLen(inst, 1000), 0);  // ready: refused
  // Leaving the session clears the ready state, which lets the segment length be changed again.
  // 299 is still refused and keeps 1300, while 1000 is accepted.
  EXPECT_EQ(SVC_wsp_exit(inst), 0);
  EXPECT_EQ(SVC_wsp_checkWspState(inst), 0);
  EXPECT_EQ(fnWap_SetSegPduLen(inst, 299), 0);
  EXPECT_EQ(fnWap_GetSegPduLen(inst), 1300);
  EXPECT_EQ(fnWap_SetSegPduLen(inst, 1000), 1);
  // Written straight to the field, since SVC_wsp_setParam returns 0 for this type.
  inst->connectType = 1234;
  EXPECT_EQ(fnWAP_IsConnected(inst), -1);
  SVC_wsp_destroyInstance(inst);
}

// The instance's own error comes first and is cleared by the read. The next read falls through to
// the request's status, or gives 0 when no request is passed.
TEST(ClientInstance, LastErrorIsReadOnce) {
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  EXPECT_EQ(SVC_wsp_getLastError(nullptr, nullptr), WSP_ERR_INVALID);
  WapRequest req{};
  req.status = WSP_DATA_READY;
  inst->lastError = WSP_ERR_NETWORK;
  EXPECT_EQ(SVC_wsp_getLastError(inst, &req), WSP_ERR_NETWORK);
  EXPECT_EQ(SVC_wsp_getLastError(inst, &req), WSP_DATA_READY);
  EXPECT_EQ(SVC_wsp_getLastError(inst, nullptr), 0);
  SVC_wsp_destroyInstance(inst);
}

// Sizes can only shrink here: 500 replaces 8000, but 9000 leaves the server size at 8000. Options
// are masked with the instance's own, which are 0, and the result is written back into the
// caller's array. The value 2 lowers both the MOR and the slots from 3, and the entry with id 7
// changes none of the checked fields.
TEST(ClientInstance, Capabilities) {
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  WspCapability caps[] = {{0, 500}, {1, 9000}, {2, 0x80}, {3, 2}, {7, 1}};
  fnWSP_CheckCapabilities(inst, caps, 5);
  EXPECT_EQ(inst->clientSduSize, 500u);
  EXPECT_EQ(inst->serverSduSize, 8000u);
  EXPECT_EQ(caps[2].value, 0);
  EXPECT_EQ(inst->protocolOptions, 0u);
  EXPECT_EQ(inst->methodMor, 2u);
  EXPECT_EQ(inst->methodSlots, 2u);
  // A null list must be tolerated even with a count of 3.
  fnWSP_CheckCapabilities(inst, nullptr, 3);
  SVC_wsp_destroyInstance(inst);
}

// The set alternates names and values, so two headers count as n = 4. Lines end at CR LF, not at a
// bare LF, and only the first colon splits, which keeps the time in the Date value whole. The
// space after the colon stays, and an empty value is kept as "". One line without a colon voids
// the whole set.
TEST(ClientRequests, HeaderText) {
  struct Case {
    const char* text;
    std::vector<std::string> want;  // empty: no set
  } cases[] = {
      {"Accept: text/plain\r\nX-Test: 1", {"Accept", " text/plain", "X-Test", " 1"}},
      {"Accept: text/plain\r\nX-Test: 1\r\n", {"Accept", " text/plain", "X-Test", " 1"}},
      {"Date: Sun, 06 Nov 1994 08:49:37 GMT", {"Date", " Sun, 06 Nov 1994 08:49:37 GMT"}},
      {"A: x\ny\r\nB:", {"A", " x\ny", "B", ""}},
      {"Accept: a\r\nX", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    uint32_t n = 0;
    char** set = fnWAP_FormatHeader(c.text, &n);
    if (c.want.empty()) {
      EXPECT_EQ(set, nullptr) << c.text;
      continue;
    }
    ASSERT_NE(set, nullptr) << c.text;
    ASSERT_EQ(n, c.want.size()) << c.text;
    for (uint32_t i = 0; i < n; ++i) EXPECT_EQ(std::string(set[i]), c.want[i]) << c.text;
    fnWAP_FreeHeaderSet(set);
  }
  uint32_t n = 0;
  EXPECT_EQ(fnWAP_FormatHeader(nullptr, &n), nullptr);
}

TEST(ClientRequests, CreateAndLists) {
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  SVC_wsp_setParam(inst, "127.0.0.1", 9200, 8000, 8000);
  ASSERT_EQ(SVC_wsp_begin(inst), 1);
  static const char body[] = "hello";
  // A null body is refused with a length of 5, but accepted with 0, as for c below.
  EXPECT_EQ(SVC_wsp_post(inst, "http://a/", nullptr, 5, nullptr, nullptr), nullptr);
  EXPECT_EQ(SVC_wsp_openRequest(inst, 0x41, "http://a/", nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(SVC_wsp_get(inst, nullptr, nullptr), nullptr);
  WapRequest* a = SVC_wsp_get(inst, "http://a/x#top", "Accept: a\r\nX");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->desc->url, "http://a/x");
  EXPECT_EQ(a->desc->headers, kEmptyHeaderSet);  // odd header text: no set
  EXPECT_EQ(inst->activeHead, a);
  // Type 9200 has a single slot, and the GET has taken it; the two posts that follow have to wait,
  // so only one datagram is sent.
  EXPECT_EQ(inst->methodSlots, 0u);
  WapRequest* b = SVC_wsp_post(inst, "http://a/p", body, 5, nullptr, "text/plain");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(inst->pendingHead, b);  // one request at a time on 9200
  WapRequest* c = SVC_wsp_post(inst, "http://a/q", nullptr, 0, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(net.sent.size(), 1u);
  // Deleting the active request returns its slot, from 0 to 1, but does not itself start b, which
  // is still pending further down.
  EXPECT_EQ(SVC_wsp_delRequest(inst, a), 1);
  EXPECT_EQ(inst->methodSlots, 1u);
  EXPECT_EQ(SVC_wsp_delRequest(inst, a), 0);
  // A request that is in none of the instance's lists gives 0, just as the second delete of a
  // does.
  WapRequest other{};
  EXPECT_EQ(SVC_wsp_delRequest(inst, &other), 0);
  // Another instance's request is neither reopened nor changed.
  WspInstance* second = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(second);
  SVC_wsp_setParam(second, "127.0.0.1", 9200, 8000, 8000);
  ASSERT_EQ(SVC_wsp_begin(second), 1);
  WapRequest* theirs = SVC_wsp_get(second, "http://b/", nullptr);
  EXPECT_EQ(SVC_wsp_reopenRequest(inst, theirs), nullptr);
  EXPECT_EQ(SVC_wsp_reopenRequestNewUrl(inst, theirs, "http://z/", "A: b"), nullptr);
  EXPECT_STREQ(theirs->desc->url, "http://b/");
  EXPECT_EQ(theirs->desc->headers, kEmptyHeaderSet);
  SVC_wsp_exit(second);
  SVC_wsp_destroyInstance(second);
  WapResponse* resp = nullptr;
  EXPECT_EQ(SVC_wsp_getResHeader(inst, b, &resp), 0);  // still pending
  // Exit must also drop requests that were queued and not started, here b and c.
  SVC_wsp_exit(inst);
  EXPECT_EQ(inst->pendingHead, nullptr);
  SVC_wsp_destroyInstance(inst);
}

TEST(ClientRequests, PeekOnOtherTypesAndNetworkError) {
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  SVC_wsp_setParam(inst, "127.0.0.1", 9200, 8000, 8000);
  ASSERT_EQ(SVC_wsp_begin(inst), 1);
  // Set only after begin, which sends nothing on type 9200, so the failure falls on the request's
  // first send.
  net.failOpen = true;
  WapRequest* r = SVC_wsp_get(inst, "http://a/", nullptr);
  uint8_t* data = nullptr;
  EXPECT_EQ(SVC_wsp_peekGetData(inst, r, &data), WSP_ERR_DISCONNECT);  // the network error reads so here
  // The first peek consumed the error, so the request now reads as merely pending.
  EXPECT_EQ(SVC_wsp_peekGetData(inst, r, &data), WSP_PENDING);
  inst->connectType = 1234;
  EXPECT_EQ(SVC_wsp_peekGetData(inst, r, &data), 0);
  inst->connectType = 9200;
  EXPECT_EQ(SVC_wsp_peekGetData(nullptr, r, &data), WSP_ERR_INVALID);
  SVC_wsp_destroyInstance(inst);
}
