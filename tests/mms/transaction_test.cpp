// The MMS transactions against the test gateway, in simulated time: an
// M-Notification.ind pushed in the session to the M-Retrieve.conf of its
// Content-Location (the URL as sent) and the M-NotifyResp.ind, the deferred
// flow to its M-Acknowledge.ind driven from the caller's loop, replies
// that are not the message, an M-Send.req answered by its M-Send.conf, and
// which pushes are MMS's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mms/mms_test_util.h"
#include "scenario/rig.h"
#include "wapstack/mms.h"

namespace {

using mmstest::hx;
using scenario::Bytes;
using scenario::SimRig;

// What the MMSC behind the gateway received by POST.
struct Posted {
  // The raw value as sent, with its terminating zero when it came as text, so tests compare it
  // octet by octet with kMmsTypeText.
  Bytes contentType;
  Bytes body;
  // Stays 0 when the body does not decode as an MMS PDU; tid then stays empty and status 0.
  uint8_t type = 0;
  std::string tid;
  uint64_t status = 0;
};

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A multipart.related M-Retrieve.conf larger than one datagram: a SMIL
// root, a UTF-16 text, a JPEG and a WBMP. `extra` goes before its
// Content-Type (a Retrieve-Status, say).
Bytes retrieveConf(const std::string& tid, const std::string& extra = "") {
  // Equal arguments must give equal bytes: a test builds the message a second time and compares it
  // with what the client received.
  static const std::string smil = "<smil><body><par><img src=\"cid:img\"/><text src=\"cid:txt\"/></par></body></smil>";
  // A byte order mark, then big-endian units. The last two are a surrogate pair: 0x10000 + (0x3d
  // << 10) + 0x200 = U+1F600, four octets in UTF-8.
  static const Bytes utf16 = hx("fe ff 00 48 00 e9 00 6c 00 6c 00 f6 d8 3d de 00");  // "Héllö😀"
  // These 2500 octets are what makes the message outgrow a datagram; after the FF D8 start marker
  // they are filler.
  Bytes jpeg(2500, 0x5A);
  jpeg[0] = 0xFF, jpeg[1] = 0xD8;
  static const Bytes wbmp = hx("00 00 08 02 ff 00");
  // Each part header is Content-ID (c0) with a quoted string: 22 opens the quote and 00 ends it.
  // In textType, 05 counts the octets after it: 83 is text/plain, 81 the charset parameter, and 02
  // 03 f7 the two-octet integer 0x3f7 = 1015.
  const Bytes smilHead = hx("c0 22 '<smil>' 00"), textType = hx("05 83 81 02 03 f7"), textHead = hx("c0 22 '<txt>' 00"),
              imgHead = hx("c0 22 '<img>' 00");
  // Zeroed, so fields left unset, such as the WBMP's headers, are null with length 0. The parts
  // hold pointers into the buffers above, which must live until the second encode call.
  WspPart parts[4] = {};
  parts[0].mediaType = "application/smil";
  parts[0].headers = smilHead.data();
  parts[0].headersLength = static_cast<uint32_t>(smilHead.size());
  parts[0].data = reinterpret_cast<const uint8_t*>(smil.data());
  parts[0].dataLength = static_cast<uint32_t>(smil.size());
  parts[1].contentType = textType.data();  // text/plain; charset=UTF-16 (1015)
  parts[1].contentTypeLength = static_cast<uint32_t>(textType.size());
  parts[1].headers = textHead.data();
  parts[1].headersLength = static_cast<uint32_t>(textHead.size());
  parts[1].data = utf16.data();
  parts[1].dataLength = static_cast<uint32_t>(utf16.size());
  parts[2].mediaType = "image/jpeg";
  parts[2].headers = imgHead.data();
  parts[2].headersLength = static_cast<uint32_t>(imgHead.size());
  parts[2].data = jpeg.data();
  parts[2].dataLength = static_cast<uint32_t>(jpeg.size());
  parts[3].mediaType = "image/vnd.wap.wbmp";
  parts[3].data = wbmp.data();
  parts[3].dataLength = static_cast<uint32_t>(wbmp.size());
  // The first call, without a buffer, returns the length needed; the second writes into a body of
  // just that size.
  Bytes body(static_cast<size_t>(SVC_wsp_encodeMultipart(parts, 4, nullptr, 0)));
  SVC_wsp_encodeMultipart(parts, 4, body.data(), static_cast<uint32_t>(body.size()));
  // Content-Type (84) has to be the last header because the body follows it directly, so `extra`
  // goes in front. Its length 1b is 27: b3 and 89 take one octet each, 'application/smil' with its
  // zero 17, 8a one, and '<smil>' with its zero 7. Changing either text means recounting.
  return cat(hx("8c 84 98 '" + tid + "' 00 8d 92 8b 'mid-7' 00 85 04 5f 5e 10 00 96 'Hello' 00 " + extra +
                " 84 1b b3 89 'application/smil' 00 8a '<smil>' 00"),
             body);
}

Bytes notification(const std::string& tid, const std::string& url) {
  // The size 0b b8 is 3000. The expiry's 05 counts its octets: 81 for relative, 03 for the
  // integer's length, then 09 3a 80 = 604800 seconds, seven days. The URL goes in unescaped as
  // text.
  return hx("8c 82 98 '" + tid + "' 00 8d 92 8a 80 8e 02 0b b8 88 05 81 03 09 3a 80 83 '" + url + "' 00");
}

// A session with the test gateway; its origin serves messages and, at
// /mmsc, an MMSC that records what it is sent and answers an M-Send.req
// with an M-Send.conf of `sendStatus` (none at all when 0).
class Flow : public ::testing::Test {
 protected:
  // Capturing `this` makes the handler read sendStatus at each request, so a test can change the
  // MMSC's answer between two POSTs on one session.
  void SetUp() override {
    rig.gw.origin().handle("/mmsc", [this](const wapgw::Request& q) {
      Posted p;
      p.contentType = q.contentType;
      p.body = q.body;
      // Decoded without the strict flag. A body that fails is recorded all the same, with its type
      // left at 0.
      mmstest::Decoded d(q.body, 0);
      if (d.result == MMS_OK) {
        p.type = d.pdu->messageType;
        const char* tid = SVC_mms_text(d.pdu, MMS_TRANSACTION_ID);
        // A PDU may lack the id, and a std::string must not be built from null.
        p.tid = tid ? tid : "";
        SVC_mms_number(d.pdu, MMS_STATUS, &p.status);
      }
      // Recorded before the answer is chosen, so reports and refused messages are kept too.
      posted.push_back(p);
      // Reports get an empty 200, as does an M-Send.req when sendStatus is 0; the latter lets a
      // test see a send that gets no PDU back.
      if (p.type != MMS_M_SEND_REQ || !sendStatus) return wapgw::Response::ok({}, "text/plain");
      // Two hex digits and the terminator: 0xE3 becomes "e3", which hx turns back into one octet.
      char status[3];
      std::snprintf(status, sizeof status, "%02x", sendStatus);
      // The two 92s differ: the first is the value of the version field 8d, 1.2, and the second is
      // the code of the response status, whose value is `status`. The request's own id is echoed.
      return wapgw::Response::ok(hx("8c 81 98 '" + p.tid + "' 00 8d 92 92 " + status + " 8b 'mid-S' 00"),
                                 "application/vnd.wap.mms-message");
    });
    inst = rig.connected();
  }

  // Runs the transaction to its end and keeps its status.
  int32_t run(MmsTransaction* t) {
    // A limit of 60000 in simulated time, so a stuck transaction ends the test instead of hanging
    // it. The status is read here, before the caller ends the transaction.
    const int32_t r = SVC_mms_run(t, 60000);
    SVC_mms_transactionStatus(t, &status);
    return r;
  }

  SimRig rig;
  WspInstance* inst = nullptr;
  std::vector<Posted> posted;
  // Read by the /mmsc handler; 0 means an answer without a PDU.
  uint8_t sendStatus = MMS_RESPONSE_OK;
  MmsTransactionStatus status{};
};

// The client sends the type by name, zero included, not as the one-octet code 0xBE.
const Bytes kMmsTypeText = hx("'application/vnd.wap.mms-message' 00");

// `ctx` is the address of an MmsPdu pointer that must be null or hold a decoded PDU, since the old
// one is freed first. A later push replaces the earlier one, and the test owns the last.
void keepPdu(void* ctx, const WspPushInfo* push) {
  MmsPdu** out = static_cast<MmsPdu**>(ctx);
  SVC_mms_free(*out);
  EXPECT_EQ(SVC_mms_decodePush(push, 0, out, nullptr), MMS_OK);
}

TEST_F(Flow, PushedNotificationIsRetrievedByItsUrlAsSentAndAnsweredRetrieved) {
  // The URL's escapes and its space go to the gateway as they stand.
  const std::string url = "http://mmsc.test/m/a%2bb c?id=7";
  // Served under the literal path: a client that decoded %2b or escaped the space would ask for
  // something else and miss it.
  rig.gw.origin().serve("/m/a%2bb c", wapgw::Response::ok(retrieveConf("RT-1"), "application/vnd.wap.mms-message"));
  MmsPdu* pushed = nullptr;
  SVC_wsp_setPushCallback(inst, keepPdu, &pushed);
  rig.gw.confirmedPush(*rig.gw.lastClient(), "application/vnd.wap.mms-message",
                       wapgw::wsp::hdr::text("X-Wap-Application-Id", "x-wap-application:mms.ua"),
                       notification("NT-42", url));
  // keepPdu sets `pushed` from within the poll. The bound of 200 rounds turns a lost push into a
  // failed assertion below.
  for (int i = 0; i < 200 && !pushed; ++i) SVC_wsp_pollPush(inst, 100);
  ASSERT_NE(pushed, nullptr);
  ASSERT_EQ(pushed->messageType, MMS_M_NOTIFICATION_IND);

  // Zeroed, so `deferred` is 0 and the answer will be an M-NotifyResp.ind. The url and id set next
  // point into the pushed PDU, which has to live until the start returns.
  MmsRetrieve r{};
  r.url = SVC_mms_text(pushed, MMS_CONTENT_LOCATION);
  r.transactionId = SVC_mms_text(pushed, MMS_TRANSACTION_ID);
  r.mmscUrl = "http://mmsc.test/mmsc";
  MmsTransaction* t = SVC_mms_startRetrieve(inst, &r);
  SVC_mms_free(pushed);  // the start copied what it needs
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(run(t), MMS_OK);

  const auto& requests = rig.gw.origin().requests();
  // The GET of the message and the POST of the answer, in that order.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].uri, url);
  EXPECT_EQ(requests[0].method, wapgw::wsp::kGet);
  EXPECT_EQ(status.replyStatus, 200);
  EXPECT_GT(status.bytesReceived, 1400u);  // it came in segments
  ASSERT_NE(status.reply, nullptr);
  EXPECT_EQ(status.reply->messageType, MMS_M_RETRIEVE_CONF);
  ASSERT_EQ(status.reply->partCount, 4u);
  EXPECT_STREQ(status.reply->parts[1].text.utf8, "H\xc3\xa9ll\xc3\xb6\xf0\x9f\x98\x80");
  // The answer: the notification's id, Retrieved, as an MMS POST.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].contentType, kMmsTypeText);
  EXPECT_EQ(posted[0].type, MMS_M_NOTIFYRESP_IND);
  // The message itself carries RT-1; the answer must name the notification's id instead.
  EXPECT_EQ(posted[0].tid, "NT-42");
  EXPECT_EQ(posted[0].status, MMS_STATUS_RETRIEVED);
  EXPECT_EQ(status.answered, 1);
  EXPECT_EQ(status.answerType, MMS_M_NOTIFYRESP_IND);

  // The message is the caller's, with the bytes it points into.
  uint8_t* bytes = nullptr;
  uint32_t length = 0;
  // Has to come before the transaction ends. The PDU and its bytes are then released separately,
  // the PDU by SVC_mms_free and the bytes by free.
  MmsPdu* message = SVC_mms_takeReply(t, &bytes, &length);
  SVC_mms_endTransaction(t);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(Bytes(bytes, bytes + length), retrieveConf("RT-1"));
  EXPECT_STREQ(SVC_mms_text(message, MMS_SUBJECT), "Hello");
  SVC_mms_free(message);
  std::free(bytes);
}

TEST_F(Flow, DeferredThenRetrievedLaterIsAcknowledgedWithTheRetrieveConfsId) {
  rig.gw.origin().serve("/m/9", wapgw::Response::ok(retrieveConf("RT-2"), "application/vnd.wap.mms-message"));
  // The encoder returns the length it wrote, and the vector is cut down to it so that no trailing
  // zeros are posted.
  std::vector<uint8_t> deferral(64);
  deferral.resize(static_cast<size_t>(
      SVC_mms_encodeNotifyResp("NT-9", 0, MMS_STATUS_DEFERRED, MMS_NO, deferral.data(), 64)));
  MmsTransaction* d = SVC_mms_startPost(inst, "http://mmsc.test/mmsc", deferral.data(),
                                        static_cast<uint32_t>(deferral.size()), nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(run(d), MMS_OK);
  EXPECT_EQ(status.reply, nullptr);  // a report gets no PDU back
  SVC_mms_endTransaction(d);
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].body, Bytes(deferral.begin(), deferral.end()));
  EXPECT_EQ(posted[0].status, MMS_STATUS_DEFERRED);

  // Later, from the caller's own loop: the step never blocks.
  MmsRetrieve r{};
  r.url = "http://mmsc.test/m/9";
  r.transactionId = "NT-9";
  // Selects the M-Acknowledge.ind as the final answer. It carries the id of the M-Retrieve.conf,
  // RT-2, and not the NT-9 given above.
  r.deferred = 1;
  r.mmscUrl = "http://mmsc.test/mmsc";
  MmsTransaction* t = SVC_mms_startRetrieve(inst, &r);
  ASSERT_NE(t, nullptr);
  int rounds = 0;
  int32_t result = MMS_PENDING;
  // Each round lets the session work first, then the transaction act on what arrived, and waits
  // when it is still pending. The round limit stops a transaction that makes no progress.
  for (; result == MMS_PENDING && rounds < 10000; ++rounds) {
    SVC_wsp_process(inst);
    result = SVC_mms_process(t);
    if (result == MMS_PENDING) {
      const int32_t timeout = SVC_wsp_getTimeout(inst);
      // A negative timeout means there is no timer to wait for, so the wait is capped at 1000.
      SVC_wsp_wait(inst, timeout < 0 ? 1000u : static_cast<uint32_t>(timeout));
    }
  }
  EXPECT_EQ(result, MMS_OK);
  // More than two rounds show that the work was spread over steps and not done in one call.
  EXPECT_GT(rounds, 2);
  SVC_mms_transactionStatus(t, &status);
  EXPECT_EQ(status.answerType, MMS_M_ACKNOWLEDGE_IND);
  EXPECT_STREQ(status.answerTransactionId, "RT-2");
  SVC_mms_endTransaction(t);
  ASSERT_EQ(posted.size(), 2u);
  EXPECT_EQ(posted[1].type, MMS_M_ACKNOWLEDGE_IND);
  EXPECT_EQ(posted[1].tid, "RT-2");
}

TEST_F(Flow, AReplyThatIsNotTheMessageIsAnErrorAndNothingIsAnswered) {
  // The cut case below keeps 20 octets: 8 for type and id, 2 for the version, 7 for the message
  // id, then 85 04 5f. The date announces four octets and has one, hence MMS_TRUNCATED.
  const Bytes full = retrieveConf("RT-3");
  struct Case {
    const char* what;
    std::string url;
    wapgw::Response response;
    int32_t result;
    int32_t detail;  // error.code, replyStatus, wspResult or mmsStatus, by result
  } cases[] = {
      {"a notification", "/n", wapgw::Response::ok(notification("NT-1", "http://x/"), "application/vnd.wap.mms-message"),
       MMS_WRONG_REPLY, MMS_OK},
      {"an HTML page", "/html", wapgw::Response::ok(wapgw::bytesOf("<html>sorry</html>"), "text/html"),
       MMS_WRONG_REPLY, MMS_NOT_MMS},
      {"an empty body", "/empty", wapgw::Response::ok({}, "application/vnd.wap.mms-message"), MMS_WRONG_REPLY,
       MMS_NOT_MMS},
      {"a message cut short", "/cut", wapgw::Response::ok(Bytes(full.begin(), full.begin() + 20)), MMS_WRONG_REPLY,
       MMS_TRUNCATED},
      {"not found", "/gone", wapgw::Response::withStatus(wapgw::wsp::kNotFound), MMS_REPLY_STATUS, 404},
      {"a Retrieve-Status of failure", "/expired",
       wapgw::Response::ok(retrieveConf("RT-4", "99 e2"), "application/vnd.wap.mms-message"), MMS_REFUSED, 0xE2},
      {"a URL the client refuses", "/caf\xc3\xa9", wapgw::Response::ok(full), MMS_REQUEST_FAILED, WSP_ERR_URL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has its own path, so an answer left from an earlier case cannot be fetched by
    // mistake.
    rig.gw.origin().serve(c.url, c.response);
    MmsRetrieve r{};
    const std::string url = "http://mmsc.test" + c.url;
    r.url = url.c_str();
    r.transactionId = "NT-1";
    // An MMSC address is given in each case, so the empty `posted` at the end shows a decision not
    // to answer, not a lack of anywhere to send it.
    r.mmscUrl = "http://mmsc.test/mmsc";
    MmsTransaction* t = SVC_mms_startRetrieve(inst, &r);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(run(t), c.result);
    EXPECT_EQ(SVC_mms_process(t), c.result);  // and it stays so
    const int32_t detail = c.result == MMS_WRONG_REPLY    ? status.error.code
                           : c.result == MMS_REPLY_STATUS ? status.replyStatus
                           : c.result == MMS_REFUSED      ? status.mmsStatus
                                                          : status.wspResult;
    EXPECT_EQ(detail, c.detail);
    // The notification decodes without error and is wrong by its type alone, so error.code is
    // MMS_OK and replyType tells what came.
    if (c.result == MMS_WRONG_REPLY && c.detail == MMS_OK) {
      EXPECT_EQ(status.replyType, MMS_M_NOTIFICATION_IND);
    }
    // A refusal keeps its PDU; a wrong reply is no message.
    EXPECT_EQ(status.reply != nullptr, c.result == MMS_REFUSED);
    EXPECT_EQ(status.answerType, 0);
    SVC_mms_endTransaction(t);
  }
  EXPECT_TRUE(posted.empty());
}

TEST_F(Flow, SendReqIsPostedAndItsSendConfReadBack) {
  mmstest::SendReqFixture f;
  std::vector<uint8_t> big(3000, 0x42);  // a POST in segments
  // Replaces the third part's data before encode() runs; `big` must outlive that call.
  f.parts[2].data = big.data();
  f.parts[2].length = static_cast<uint32_t>(big.size());
  const std::vector<uint8_t> req = f.encode();
  struct Case {
    uint8_t sendStatus;  // 0: the MMSC answers with no PDU
    int32_t result;
  } cases[] = {{MMS_RESPONSE_OK, MMS_OK}, {0xE3, MMS_REFUSED}, {0, MMS_WRONG_REPLY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sendStatus);
    // Sets the fixture's member, which the /mmsc handler reads when the POST arrives.
    sendStatus = c.sendStatus;
    MmsTransaction* t = SVC_mms_startPost(inst, "http://mmsc.test/mmsc", req.data(),
                                          static_cast<uint32_t>(req.size()), nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(run(t), c.result);
    ASSERT_FALSE(posted.empty());
    // `posted` grows with each case, so the last entry is this one's.
    EXPECT_EQ(posted.back().body, Bytes(req.begin(), req.end()));
    EXPECT_EQ(posted.back().contentType, kMmsTypeText);
    EXPECT_EQ(status.mmsStatus, c.sendStatus);
    // A refusal such as 0xE3 still brings a readable M-Send.conf; with 0 there is no PDU to look
    // at and mmsStatus is 0.
    if (c.sendStatus) {
      ASSERT_NE(status.reply, nullptr);
      EXPECT_EQ(status.reply->messageType, MMS_M_SEND_CONF);
      EXPECT_STREQ(SVC_mms_text(status.reply, MMS_TRANSACTION_ID), "S-1");
      EXPECT_STREQ(SVC_mms_text(status.reply, MMS_MESSAGE_ID), "mid-S");
    }
    SVC_mms_endTransaction(t);
  }
  // Ended while under way: its request goes with it.
  MmsTransaction* t = SVC_mms_startPost(inst, "http://mmsc.test/mmsc", req.data(),
                                        static_cast<uint32_t>(req.size()), nullptr);
  SVC_mms_endTransaction(t);
  // A length of 0 is refused at the start with null, so there is no transaction to end.
  EXPECT_EQ(SVC_mms_startPost(inst, "http://mmsc.test/mmsc", req.data(), 0, nullptr), nullptr);
}

TEST(MmsSlots, ARetrievalWaitsForTheMethodSlotOfTheCallersRequest) {
  wapgw::GatewayOptions o;
  o.maxMethodMor = 1;  // one request at a time on the session
  SimRig rig(o);
  wapgw::Response slow = wapgw::Response::ok(wapgw::bytesOf("later"));
  // The first answer takes 3000 ms of simulated time and holds the single slot for that long.
  slow.delayMs = 3000;
  rig.gw.origin().serve("/slow", slow);
  rig.gw.origin().serve("/m/1", wapgw::Response::ok(retrieveConf("RT-5"), "application/vnd.wap.mms-message"));
  WspInstance* inst = rig.connected();
  WapRequest* first = SVC_wsp_get(inst, "http://origin.test/slow", nullptr);
  MmsRetrieve r{};
  r.url = "http://mmsc.test/m/1";
  // No mmscUrl is set, so no answer is posted and the origin sees two requests in all. The start
  // succeeds although the slot is taken; the wait happens inside the run.
  MmsTransaction* t = SVC_mms_startRetrieve(inst, &r);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(SVC_mms_run(t, 60000), MMS_OK);
  SVC_mms_endTransaction(t);
  // The caller's request was answered first and waits to be read.
  const auto& requests = rig.gw.origin().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].path, "/slow");
  uint8_t* data = nullptr;
  // Five is the length of "later". The data comes back in a buffer the caller frees, and the
  // request has to be deleted as well.
  EXPECT_EQ(SVC_wsp_peekGetData(inst, first, &data), 5);
  std::free(data);
  SVC_wsp_delRequest(inst, first);
}

TEST(MmsPush, ContentTypeAndApplicationIdNameMmsInEitherForm) {
  std::vector<uint8_t> body = notification("NT-5", "http://mmsc.example/m/5");
  struct Case {
    // The code with its high bit removed, 0xBE giving 0x3E, or -1 when there is none; appCode
    // works the same way, 0x84 giving 0x04.
    int32_t typeCode;
    const char* type;
    int32_t appCode;
    const char* app;
    int32_t result;
  } cases[] = {
      {0x3E, "application/vnd.wap.mms-message", -1, nullptr, MMS_OK},                  // 0xBE, no id
      {-1, "application/vnd.wap.mms-message", -1, "x-wap-application:mms.ua", MMS_OK},  // as Kannel sends it
      {-1, "Application/VND.WAP.MMS-Message", 0x04, "x-wap-application:mms.ua", MMS_OK},
      {0x3E, "application/vnd.wap.mms-message", -1, "X-WAP-Application:MMS.UA", MMS_OK},
      {0x3E, "application/vnd.wap.mms-message", 0x02, "x-wap-application:wml.ua", MMS_NOT_MMS_PUSH},
      {-1, "application/vnd.wap.mms-message", -1, "x-wap-application:push.sia", MMS_NOT_MMS_PUSH},
      {0x2E, "application/vnd.wap.sic", 0x04, "x-wap-application:mms.ua", MMS_NOT_MMS_PUSH},
      {-1, "text/plain", -1, nullptr, MMS_NOT_MMS_PUSH},
  };
  // A type named MMS is accepted without an application id, in any letter case; an id for another
  // application rejects it, and the MMS id does not make up for another content type.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + (c.app ? c.app : "-"));
    WspPushInfo p{};
    p.contentTypeCode = c.typeCode;
    p.contentType = c.type;
    p.applicationIdCode = c.appCode;
    p.applicationId = c.app;
    std::vector<uint8_t> copy = body;
    p.body = copy.data();
    p.bodyLength = static_cast<uint32_t>(copy.size());
    static MmsPdu before;
    // Starts non-null, so the null expected after a failure must have been written by the decoder.
    MmsPdu* pdu = &before;  // overwritten either way
    MmsError e{};
    EXPECT_EQ(SVC_mms_decodePush(&p, 0, &pdu, &e), c.result);
    EXPECT_EQ(e.code, c.result);
    if (c.result != MMS_OK) {
      EXPECT_EQ(pdu, nullptr);
      continue;
    }
    // The record outlives the push's bytes.
    std::memset(copy.data(), 0, copy.size());
    EXPECT_STREQ(SVC_mms_text(pdu, MMS_TRANSACTION_ID), "NT-5");
    EXPECT_STREQ(SVC_mms_text(pdu, MMS_CONTENT_LOCATION), "http://mmsc.example/m/5");
    // The first field's raw octets are also a copy: they still hold the message type after the
    // push's bytes were zeroed.
    EXPECT_EQ(pdu->fields[0].raw[0], MMS_M_NOTIFICATION_IND);
    SVC_mms_free(pdu);
  }
  MmsPdu* pdu = nullptr;
  // A null push is reported by the return value, and the error pointer may be null too.
  EXPECT_EQ(SVC_mms_decodePush(nullptr, 0, &pdu, nullptr), MMS_BAD_ARGUMENT);
}

}  // namespace
