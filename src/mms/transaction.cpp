// The MMS transactions of a handset over the client: a push to the PDU it
// carries, the retrieval of a message (the GET of its Content-Location,
// then the M-NotifyResp.ind or M-Acknowledge.ind), and the POST of a PDU a
// handset sends (an M-Send.req answered by its M-Send.conf). They use the
// client as any caller does, through client.h: requests on the caller's
// instance, read with SVC_wsp_peekGetData, so a transaction moves on in
// the caller's own event loop or in SVC_mms_run's.
#include <strings.h>

#include <cstdint>
#include <cstring>
#include <new>

#include "common/mem.h"
#include "wapstack/client.h"
#include "wapstack/mms.h"
#include "wapstack/waptime.h"

namespace {

constexpr const char* kMmsType = "application/vnd.wap.mms-message";
constexpr int32_t kMmsTypeNumber = 0x3E;  // its WSP well-known number
constexpr const char* kMmsApplication = "x-wap-application:mms.ua";
constexpr int32_t kMmsApplicationNumber = 0x04;

char* copyText(const char* s) {
  if (!s) return nullptr;
  const size_t n = std::strlen(s) + 1;
  auto* d = static_cast<char*>(wapstack::memAlloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

// The .conf a request of a handset is answered with, or 0 for the PDUs
// answered by none (the .ind reports, M-Cancel.conf).
uint8_t answerTypeOf(uint8_t request) {
  static const uint8_t kPairs[][2] = {
      {MMS_M_SEND_REQ, MMS_M_SEND_CONF},           {MMS_M_FORWARD_REQ, MMS_M_FORWARD_CONF},
      {MMS_M_MBOX_STORE_REQ, MMS_M_MBOX_STORE_CONF}, {MMS_M_MBOX_VIEW_REQ, MMS_M_MBOX_VIEW_CONF},
      {MMS_M_MBOX_UPLOAD_REQ, MMS_M_MBOX_UPLOAD_CONF}, {MMS_M_MBOX_DELETE_REQ, MMS_M_MBOX_DELETE_CONF},
      {MMS_M_DELETE_REQ, MMS_M_DELETE_CONF}};
  for (const auto& p : kPairs)
    if (p[0] == request) return p[1];
  return 0;
}

// A PDU's own verdict: the octet of its Response-Status or Retrieve-Status
// (the plain token forms; the indexed ones of the delete PDUs are
// per-message), 0 when it carries none.
uint8_t mmsStatusOf(const MmsPdu* pdu) {
  for (uint8_t code : {uint8_t{MMS_RESPONSE_STATUS}, uint8_t{MMS_RETRIEVE_STATUS}}) {
    const MmsField* f = SVC_mms_field(pdu, code, 0);
    if (f && f->kind == MMS_VALUE_TOKEN) return f->token;
  }
  return 0;
}

// The version an answer goes out with: the one asked for, else the
// answered PDU's when it is 1.0 to 1.3, else 1.2.
uint8_t answerVersion(uint8_t asked, uint8_t answered) {
  if (asked) return asked;
  return (answered >> 4) == 1 && (answered & 0x0F) <= 3 ? answered : MMS_VERSION_1_2;
}

}  // namespace

struct MmsTransaction {
  WspInstance* inst = nullptr;
  // The request under way and what it carries.
  WapRequest* request = nullptr;
  uint8_t method = 0;       // 0x40 GET, 0x60 POST
  char* url = nullptr;      // of the request under way
  uint8_t* body = nullptr;  // a POST's PDU, borrowed by its request
  uint32_t bodyLength = 0;
  uint8_t expect = 0;       // the message type the reply must be; 0: no PDU
  // The retrieval's answer.
  char* mmscUrl = nullptr;
  char* transactionId = nullptr;  // the notification's, when given
  bool deferred = false;
  uint8_t version = 0;
  uint8_t reportAllowed = 0;
  uint32_t decodeFlags = 0;
  char* headers = nullptr;
  char* answerTid = nullptr;
  // What came back.
  uint8_t* reply = nullptr;
  uint32_t replyLength = 0;
  MmsPdu* pdu = nullptr;
  MmsTransactionStatus status{};
};

namespace {

void releaseRequest(MmsTransaction* t) {
  if (t->request) SVC_wsp_delRequest(t->inst, t->request);
  t->request = nullptr;
  wapstack::memFree(t->body);
  t->body = nullptr;
  t->bodyLength = 0;
}

int32_t finish(MmsTransaction* t, int32_t result) {
  releaseRequest(t);
  t->status.result = result;
  return result;
}

// Opens the request of the phase. False when the client refused it.
bool open(MmsTransaction* t) {
  t->request = t->method == 0x40 ? SVC_wsp_get(t->inst, t->url, t->headers)
                                 : SVC_wsp_post(t->inst, t->url, t->body, t->bodyLength, t->headers, kMmsType);
  return t->request != nullptr;
}

// The answer to a retrieved message, POSTed to the MMSC.
int32_t startAnswer(MmsTransaction* t) {
  const char* tid = t->transactionId && !t->deferred ? t->transactionId : SVC_mms_text(t->pdu, MMS_TRANSACTION_ID);
  if (!tid) return finish(t, MMS_MISSING_FIELD);
  const uint8_t version = answerVersion(t->version, t->pdu->version);
  auto encode = [&](uint8_t* out, uint32_t room) {
    return t->deferred ? SVC_mms_encodeAcknowledge(tid, version, t->reportAllowed, out, room)
                       : SVC_mms_encodeNotifyResp(tid, version, MMS_STATUS_RETRIEVED, t->reportAllowed, out, room);
  };
  const int32_t size = encode(nullptr, 0);
  if (size < 0) return finish(t, size);
  t->answerTid = copyText(tid);
  t->body = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(size)));
  wapstack::memFree(t->url);
  t->url = copyText(t->mmscUrl);
  if (!t->answerTid || !t->body || !t->url) return finish(t, MMS_NO_MEMORY);
  t->bodyLength = static_cast<uint32_t>(encode(t->body, static_cast<uint32_t>(size)));
  t->method = 0x60;
  t->expect = 0;
  t->status.phase = MMS_PHASE_ANSWER;
  t->status.answerType = t->deferred ? MMS_M_ACKNOWLEDGE_IND : MMS_M_NOTIFYRESP_IND;
  t->status.answerTransactionId = t->answerTid;
  if (!open(t)) return finish(t, MMS_NO_MEMORY);
  return MMS_PENDING;
}

// The reply's body as the PDU the request is answered with: kept, or the
// transaction's result.
int32_t takePdu(MmsTransaction* t, uint8_t* data, uint32_t length) {
  MmsPdu* pdu = nullptr;
  MmsError& e = t->status.error;
  const int32_t r = data ? SVC_mms_decode(data, length, t->decodeFlags, &pdu, &e)
                         : (e = MmsError{MMS_NOT_MMS, 0, 0, nullptr, "the reply has no body"}, MMS_NOT_MMS);
  if (r == MMS_NO_MEMORY) {
    wapstack::memFree(data);
    return finish(t, MMS_NO_MEMORY);
  }
  if (r == MMS_OK) t->status.replyType = pdu->messageType;
  if (r != MMS_OK || pdu->messageType != t->expect) {
    SVC_mms_free(pdu);
    wapstack::memFree(data);
    return finish(t, MMS_WRONG_REPLY);
  }
  t->reply = data;
  t->replyLength = length;
  t->pdu = pdu;
  t->status.reply = pdu;
  t->status.mmsStatus = mmsStatusOf(pdu);
  if (t->status.mmsStatus && t->status.mmsStatus != MMS_RESPONSE_OK) return finish(t, MMS_REFUSED);
  return MMS_OK;
}

// The request has ended: n is what SVC_wsp_peekGetData gave, data the body.
int32_t ended(MmsTransaction* t, int32_t n, uint8_t* data) {
  WapResponse* response = nullptr;
  SVC_wsp_getResHeader(t->inst, t->request, &response);
  const uint32_t wspStatus = response ? response->status : 0;
  SVC_wsp_freeResponse(response);
  t->status.bytesReceived += SVC_wsp_getReqBytesReceived(t->inst, t->request);
  SVC_wsp_delRequest(t->inst, t->request);
  t->request = nullptr;
  // A reply came when it has a status: with a body, without one
  // (WSP_DATA_READY), or a failure status without one (WSP_ERR_ABORTED).
  const bool replied = wspStatus && (n >= 0 || n == WSP_DATA_READY || n == WSP_ERR_ABORTED);
  if (!replied) {
    wapstack::memFree(data);
    t->status.wspResult = n < 0 ? n : WSP_ERR_ABORTED;
    return finish(t, MMS_REQUEST_FAILED);
  }
  t->status.replyStatus = fnWSP_WapStatus2HTTP(static_cast<int32_t>(wspStatus));
  if (t->status.replyStatus < 200 || t->status.replyStatus > 299) {
    wapstack::memFree(data);
    return finish(t, MMS_REPLY_STATUS);
  }
  const uint32_t length = n > 0 ? static_cast<uint32_t>(n) : 0;
  if (!length) {
    wapstack::memFree(data);
    data = nullptr;
  }
  if (t->status.phase == MMS_PHASE_ANSWER) {
    wapstack::memFree(data);
    t->status.answered = 1;
    return finish(t, MMS_OK);
  }
  if (!t->expect) {  // a report: whatever body comes is no PDU of ours
    wapstack::memFree(data);
    return finish(t, MMS_OK);
  }
  const int32_t r = takePdu(t, data, length);
  if (r != MMS_OK) return r;
  if (t->mmscUrl) return startAnswer(t);
  return finish(t, MMS_OK);
}

MmsTransaction* start(WspInstance* inst, const char* headers) {
  auto* t = static_cast<MmsTransaction*>(wapstack::memAlloc(sizeof(MmsTransaction)));
  if (!t) return nullptr;
  new (t) MmsTransaction();
  t->inst = inst;
  t->status.result = MMS_PENDING;
  t->status.phase = MMS_PHASE_REQUEST;
  t->headers = copyText(headers);
  if (headers && !t->headers) {
    SVC_mms_endTransaction(t);
    return nullptr;
  }
  return t;
}

// The push's content type and application id name MMS.
bool isMmsPush(const WspPushInfo* p) {
  const bool type = p->contentTypeCode == kMmsTypeNumber ||
                    (p->contentTypeCode < 0 && p->contentType && strcasecmp(p->contentType, kMmsType) == 0);
  if (!type) return false;
  if (p->applicationIdCode >= 0) return p->applicationIdCode == kMmsApplicationNumber;
  return !p->applicationId || strcasecmp(p->applicationId, kMmsApplication) == 0;
}

}  // namespace

extern "C" {

WAPSTACK_API int32_t SVC_mms_decodePush(const WspPushInfo* push, uint32_t flags, MmsPdu** out, MmsError* error) {
  if (out) *out = nullptr;
  if (!push || !out) return MMS_BAD_ARGUMENT;
  if (!isMmsPush(push)) {
    if (error) *error = MmsError{MMS_NOT_MMS_PUSH, 0, 0, nullptr, "the push is not for the MMS user agent"};
    return MMS_NOT_MMS_PUSH;
  }
  return SVC_mms_decode(push->body, push->bodyLength, flags | MMS_DECODE_COPY, out, error);
}

WAPSTACK_API MmsTransaction* SVC_mms_startRetrieve(WspInstance* inst, const MmsRetrieve* r) {
  if (!inst || !r || !r->url) return nullptr;
  MmsTransaction* t = start(inst, r->headers);
  if (!t) return nullptr;
  t->url = copyText(r->url);
  t->mmscUrl = copyText(r->mmscUrl);
  t->transactionId = copyText(r->transactionId);
  t->deferred = r->deferred != 0;
  t->version = r->version;
  t->reportAllowed = r->reportAllowed;
  t->decodeFlags = r->decodeFlags;
  t->method = 0x40;
  t->expect = MMS_M_RETRIEVE_CONF;
  if (!t->url || (r->mmscUrl && !t->mmscUrl) || (r->transactionId && !t->transactionId) || !open(t)) {
    SVC_mms_endTransaction(t);
    return nullptr;
  }
  return t;
}

WAPSTACK_API MmsTransaction* SVC_mms_startPost(WspInstance* inst, const char* url, const uint8_t* pdu,
                                               uint32_t length, const char* headers) {
  if (!inst || !url || !pdu || length == 0) return nullptr;
  MmsTransaction* t = start(inst, headers);
  if (!t) return nullptr;
  t->url = copyText(url);
  t->body = static_cast<uint8_t*>(wapstack::memAlloc(length));
  if (t->body) std::memcpy(t->body, pdu, length);
  t->bodyLength = length;
  t->method = 0x60;
  // X-Mms-Message-Type comes first: 0x8C and the type.
  t->expect = length >= 2 && pdu[0] == 0x80 + MMS_MESSAGE_TYPE ? answerTypeOf(pdu[1]) : 0;
  if (!t->url || !t->body || !open(t)) {
    SVC_mms_endTransaction(t);
    return nullptr;
  }
  return t;
}

WAPSTACK_API int32_t SVC_mms_process(MmsTransaction* t) {
  if (!t) return MMS_BAD_ARGUMENT;
  if (t->status.result != MMS_PENDING) return t->status.result;
  uint8_t* data = nullptr;
  const int32_t n = SVC_wsp_peekGetData(t->inst, t->request, &data);
  if (n == WSP_PENDING) return MMS_PENDING;
  return ended(t, n, data);
}

WAPSTACK_API int32_t SVC_mms_run(MmsTransaction* t, uint32_t timeoutMs) {
  if (!t) return MMS_BAD_ARGUMENT;
  const uint32_t started = waptime_getElapsedMs();
  for (;;) {
    // SVC_mms_process polls the instance; its step is needed besides only
    // to start a request waiting for a method slot (a timeout of 0).
    if (SVC_wsp_getTimeout(t->inst) == 0) SVC_wsp_process(t->inst);
    const int32_t r = SVC_mms_process(t);
    const uint32_t spent = waptime_getElapsedMs() - started;
    if (r != MMS_PENDING || spent >= timeoutMs) return r;
    SVC_wsp_wait(t->inst, timeoutMs - spent);
  }
}

WAPSTACK_API int32_t SVC_mms_transactionStatus(const MmsTransaction* t, MmsTransactionStatus* out) {
  if (!t || !out) return MMS_BAD_ARGUMENT;
  *out = t->status;
  return MMS_OK;
}

WAPSTACK_API MmsPdu* SVC_mms_takeReply(MmsTransaction* t, uint8_t** bytes, uint32_t* length) {
  if (bytes) *bytes = nullptr;
  if (length) *length = 0;
  if (!t || !bytes || !length || !t->pdu) return nullptr;
  MmsPdu* pdu = t->pdu;
  *bytes = t->reply;
  *length = t->replyLength;
  t->pdu = nullptr;
  t->reply = nullptr;
  t->replyLength = 0;
  t->status.reply = nullptr;
  return pdu;
}

WAPSTACK_API void SVC_mms_endTransaction(MmsTransaction* t) {
  if (!t) return;
  releaseRequest(t);
  SVC_mms_free(t->pdu);
  wapstack::memFree(t->reply);
  wapstack::memFree(t->url);
  wapstack::memFree(t->mmscUrl);
  wapstack::memFree(t->transactionId);
  wapstack::memFree(t->headers);
  wapstack::memFree(t->answerTid);
  t->~MmsTransaction();
  wapstack::memFree(t);
}

}  // extern "C"
