// WSP methods over WTP: starting a Get or Post transaction, the Reply,
// redirections, aborts.
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "common/url.h"
#include "wapstack/common_alloc.h"
#include "wapstack/wsp.h"
#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_pdu.h"
#include "wtp/wtp_pdu.h"

using wapstack::wap_logf;

namespace {

WspSessionState* stateOf(const T_WAP_MCB* m) {
  WapSession* s = fnWSP_SessionOf(m);
  return s ? s->sessionState : nullptr;
}

void lowerOutstanding(const T_WAP_MCB* m) {
  if (WspSessionState* st = stateOf(m)) st->outstandingMethods--;
}

// An abort gives back the method's slot only while the method still holds
// it (the result, once delivered, has given it back already).
void lowerIfHeld(const T_WAP_MCB* m) {
  if (fnMETHOD_HoldsSlot(m)) lowerOutstanding(m);
}

void raiseOutstanding(WspInstance* inst) {
  if (inst->session && inst->session->sessionState) inst->session->sessionState->outstandingMethods++;
}

int32_t abortCommon(WspInstance* inst, T_WAP_MCB* m) {
  lowerIfHeld(m);
  m->methodState = MTH_Aborted;
  fnWTP_Send(&inst->wtp, EV_AbortReq, m, nullptr);
  // A request that has already failed (the session it was sent on ended)
  // keeps its reason.
  WapRequest* r = fnWAP_FindReq(inst, static_cast<int16_t>(m->tid));
  if (r && r->status == WSP_OK) r->status = WSP_ERR_ABORTED;
  return 0;
}

// Reads status and headers length of a Reply at pkt->cursor. False when the
// PDU is too short or the uintvar is malformed or longer than the PDU.
bool replyFrame(const WapPkt* pkt, uint32_t skip, uint8_t& status, uint8_t*& hdr, uint32_t& hl) {
  if (pkt->remaining < skip + 3) return false;
  status = pkt->cursor[skip + 1];
  const uint8_t* q = pkt->cursor + skip + 2;
  int32_t limit = static_cast<int32_t>(pkt->remaining - skip - 2);
  int32_t n = wsp_expandUintVar(&q, &limit, &hl);
  if (n < 0) return false;
  uint32_t after = skip + 2 + static_cast<uint32_t>(n);
  if (hl > pkt->remaining - after) return false;
  hdr = pkt->cursor + after;
  return true;
}

// TR-Result.res for a result the request has finished with, unless WTP
// already acknowledged it by its timer.
void acknowledgeResult(WspInstance* inst, T_WAP_MCB* m) {
  if ((inst->connectType == 9201 || inst->connectType == 9203) && m->resultForced != 1)
    fnWAP_Dispatch(inst, EV_SMethodResult, m->methodState, m, nullptr);
}

// Every result the method has taken is answered, so the gateway stops
// resending it: Completing, and the acknowledgement. (User acknowledgement
// was asked for, so WTP never acknowledges by its own timer.) A result
// that starts a new attempt aborts its transaction instead.
void completeResult(WspInstance* inst, T_WAP_MCB* m) {
  m->methodState = MTH_Completing;
  acknowledgeResult(inst, m);
}

void followRedirect(WspInstance* inst, WapRequest* r, WapPkt* pkt) {
  r->redirected = 1;
  fnMETHOD_MoveAuthToSessionHandler(inst, r);
  char* target = nullptr;
  char* absolute = wapstack::absoluteUrlDup(r->desc->url);
  if (absolute) {
    const char* loc = r->response ? r->response->location : nullptr;
    char* resolved = loc ? wapstack::resolveUrlDup(absolute, loc) : nullptr;
    SVC_common_free(absolute);
    if (!resolved) {
      r->status = WSP_ERR_URL;
      fnOS_WapPktFree(pkt);
      return;
    }
    target = static_cast<char*>(wapstack::memAlloc(std::strlen(resolved) + 1));
    if (target) std::strcpy(target, resolved);
    SVC_common_free(resolved);
  } else if (r->response && r->response->location) {
    target = r->response->location;
    r->response->location = nullptr;
  } else {
    r->status = WSP_ERR_URL;
    fnOS_WapPktFree(pkt);
    return;
  }
  if (!target) {
    r->status = WSP_ERR_INVALID;
    fnOS_WapPktFree(pkt);
    return;
  }
  wapstack::memFree(r->desc->url);
  r->desc->url = target;
  int16_t oldTid = r->tid;
  r->tid = fnWAP_Transaction(inst);
  fnWAP_ResDestroy(r);
  fnOS_WapPktFree(pkt);
  r->response = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
  r->desc->method = kWspPduGet;
  r->desc->body = nullptr;
  r->desc->bodyLength = 0;
  wapstack::memFree(r->desc->contentType);
  r->desc->contentType = nullptr;
  fnWAP_Method(inst, r->tid, kWspPduGet, r->desc->url, r->desc->headers, r->desc->headerCount, nullptr, 0, nullptr);
  fnWAP_WspAbortTransaction(inst, oldTid);  // its result gave back its slot: the abort takes none
}

}  // namespace

bool fnMETHOD_HoldsSlot(const T_WAP_MCB* m) {
  const WspSessionState* st = stateOf(m);
  if (!st || m == st->owner->sessionMcb) return false;  // the session's own transaction holds none
  if (m->methodState != MTH_Requesting && m->methodState != MTH_Waiting) return false;
  return m->wtpState == WTP_IniNull || m->wtpState == WTP_IniResultWait;
}

int32_t fnWAP_MethodInvoke(WspInstance* inst, uint16_t tid, uint8_t method, const char* url, char** headers,
                           uint32_t count, const void* body, uint32_t bodyLength, const char* contentType) {
  WapSession* s = inst->session;
  WspSessionState* st = s ? s->sessionState : nullptr;
  if (st && (st->state == SES_Connecting || st->state == SES_Connected || st->state == SES_Resuming))
    fnMETHOD_MethodInvokeReq_Null(inst, s, tid, url, headers, count, method, body, bodyLength, contentType);
  return 0;
}

int32_t fnMETHOD_MethodInvokeReq_Null(WspInstance* inst, WapSession* session, uint16_t tid, const char* url,
                                      char** headers, uint32_t count, uint8_t method, const void* body,
                                      uint32_t bodyLength, const char* contentType) {
  WapRequest* r = fnWAP_FindReq(inst, static_cast<int16_t>(tid));
  T_WAP_MCB* m = fnPUB_MCB_Creat(&inst->wtp, session);
  if (!m) {
    if (r) r->status = WSP_ERR_INVALID;
    return WSP_ERR_INVALID;
  }
  m->tid = tid;
  m->transClass = 2;
  m->userAck = 1;
  m->ttr = 1;
  m->session = session;
  WapPkt* pkt = nullptr;
  int32_t err;
  if (method == kWspPduPost) {
    m->bodyData = m->bodyStart = static_cast<const uint8_t*>(body);
    m->bodyRemaining = m->bodyResume = m->bodyLength = static_cast<int32_t>(bodyLength);
    err = fnMETHOD_MakePostPdu(inst, &pkt, url, headers, count, contentType);
  } else {
    err = fnMETHOD_MakeGetPdu(inst, &pkt, url, headers, count);
  }
  if (err && r) r->status = err;
  if (pkt && r && r->basicChallenge == 1) {
    fnMETHOD_GetAuth(r, &pkt, method);
    r->basicChallenge = 0;
  }
  if (!pkt) {
    m->active = 0;
    return err;
  }
  if (static_cast<uint64_t>(bodyLength) + pkt->remaining >= inst->wtp.segmentSize) {
    m->segmented = 1;
    m->gtr = 1;
    m->ttr = 0;
  } else if (bodyLength > 0 && body) {
    size_t off = static_cast<size_t>(pkt->cursor - pkt->data);
    auto* buf = static_cast<uint8_t*>(wapstack::memAlloc(pkt->size + bodyLength));
    if (!buf) {
      fnOS_WapPktFree(pkt);
      m->active = 0;
      if (r) r->status = WSP_ERR_INVALID;
      return WSP_ERR_INVALID;
    }
    std::memcpy(buf, pkt->data, off + pkt->remaining);
    std::memcpy(buf + off + pkt->remaining, body, bodyLength);
    wapstack::memFree(pkt->data);
    pkt->data = buf;
    pkt->cursor = buf + off;
    pkt->remaining += bodyLength;
    pkt->size += bodyLength;
    m->bodyData = nullptr;
    m->bodyRemaining = 0;
  }
  m->methodState = MTH_Requesting;
  m->invokeLength = static_cast<int32_t>(pkt->remaining);
  raiseOutstanding(inst);
  fnWTP_Send(&inst->wtp, EV_InvokeReq, m, pkt);
  return 0;
}

int32_t fnMETHOD_TRInvokeCnf_Requesting(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  m->methodState = MTH_Waiting;
  return 0;
}

int32_t fnMETHOD_TRResultInd_Waiting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  if (!pkt) return 0;
  wap_logf("enter TRResultInd_Waiting\n");
  // The result gives back the slot also when its request has moved on to a
  // new transaction (reopened) and is no longer found.
  lowerOutstanding(m);
  WapRequest* r = fnWAP_FindActive(inst, static_cast<int16_t>(m->tid));
  if (!r) {  // its request is gone or has moved on: dropped, and answered
    fnOS_WapPktFree(pkt);
    completeResult(inst, m);
    return 0;
  }
  uint8_t status = 0;
  uint8_t* hdr = nullptr;
  uint32_t hl = 0;
  if (!replyFrame(pkt, 0, status, hdr, hl)) {  // not a readable Reply: refused as such
    fnOS_WapPktFree(pkt);
    m->abortReason = kWspReasonProtoErr;
    abortCommon(inst, m);
    return 0;
  }
  WspHeaderItem* list = fnWAP_DecodeReplyHeaders(r, hdr, hl);
  if (!r->response) {  // no memory for a response record
    fnWSP_DestroyHeader(list);
    fnOS_WapPktFree(pkt);
    r->status = WSP_ERR_INVALID;
    completeResult(inst, m);
    return 0;
  }
  if (r->response->status != 0 && r->response->status != kWspProfileWarningOk) inst->omitProfile = 1;
  if (r->basicChallenge == 1) {
    fnMETHOD_HandleChallenge(inst, m, r, pkt, list);
    if (m->methodState == MTH_Waiting) completeResult(inst, m);  // kept (WSP_ERR_AUTH), not sent again
    return 0;
  }
  fnWSP_DestroyHeader(list);
  r->response->status = status;
  uint32_t consumed = static_cast<uint32_t>(hdr - pkt->cursor) + hl;
  pkt->cursor += consumed;
  pkt->remaining -= consumed;
  r->bytesReceived = m->bytesReceived;
  r->bytesSent = m->bytesSent;
  if (fnWSP_IsRedirect(status)) {
    if (inst->maxRedirects && r->redirects >= inst->maxRedirects) {
      fnMETHOD_MoveAuthToSessionHandler(inst, r);  // the redirect accepted them
      fnOS_WapPktFree(pkt);
      fnMETHOD_EndAtLimit(inst, m, r, WSP_ERR_REDIRECTS);
      return 0;
    }
    ++r->redirects;
    followRedirect(inst, r, pkt);
    if (m->methodState == MTH_Waiting) completeResult(inst, m);  // the target did not resolve
    return 0;
  }
  if (status == kWspStatusOk || status == kWspStatusNotModified) {
    fnMETHOD_MoveAuthToSessionHandler(inst, r);
  } else if (pkt->remaining == 0) {
    fnOS_WapPktFree(pkt);
    r->status = WSP_ERR_ABORTED;
    completeResult(inst, m);
    return 0;
  }
  if (r->redirected == 1) {
    if (!r->response->location) {
      size_t n = std::strlen(r->desc->url);
      r->response->location = static_cast<char*>(wapstack::memAlloc(n + 1));
      if (r->response->location) std::memcpy(r->response->location, r->desc->url, n + 1);
    }
    r->redirected = 0;
  }
  if (pkt->remaining) std::memmove(pkt->data, pkt->cursor, pkt->remaining);
  pkt->cursor = pkt->data;
  fnOS_WapPktFree(r->resultPkt);
  r->resultPkt = pkt;
  r->status = WSP_DATA_READY;
  wap_logf("Session %d Fetched transaction %d OK\n",
           static_cast<int>(m->session ? m->session->serverSessionId : 0), m->tid);
  completeResult(inst, m);  // a failure with a body too
  return 0;
}

void fnMETHOD_EndAtLimit(WspInstance* inst, T_WAP_MCB* m, WapRequest* r, int32_t code) {
  r->status = code;
  completeResult(inst, m);
}

namespace {
int32_t abortIndCommon(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  lowerIfHeld(m);
  // WTP ended it because the result did not fit the receive buffer.
  if (WapRequest* r = fnWAP_FindReq(inst, static_cast<int16_t>(m->tid)))
    r->status = m->resultTooLarge ? WSP_ERR_TOO_LARGE : WSP_ERR_ABORTED;
  return 0;
}
int32_t abortHandler(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  return abortCommon(inst, m);
}
}  // namespace

int32_t fnMETHOD_TRAbortInd_Requesting(WspInstance* i, T_WAP_MCB* m, WapPkt* p) { return abortIndCommon(i, m, p); }
int32_t fnMETHOD_TRAbortInd_Waiting(WspInstance* i, T_WAP_MCB* m, WapPkt* p) { return abortIndCommon(i, m, p); }
int32_t fnMETHOD_TRAbortInd_Completing(WspInstance* i, T_WAP_MCB* m, WapPkt* p) { return abortIndCommon(i, m, p); }

int32_t fnMETHOD_MethodResultRes_Completing(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  return fnWTP_Send(&inst->wtp, EV_ResultRes, m, nullptr);
}

int32_t fnMETHOD_MethodAbortReq_Requesting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  m->abortReason = kWspReasonPeerReq;
  return abortHandler(inst, m, pkt);
}

int32_t fnMETHOD_MethodAbortReq_Waiting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  m->abortReason = kWspReasonPeerReq;
  return abortHandler(inst, m, pkt);
}

int32_t fnMETHOD_Abort_Requesting(WspInstance* i, T_WAP_MCB* m, WapPkt* p) { return abortHandler(i, m, p); }
int32_t fnMETHOD_Abort_Waiting(WspInstance* i, T_WAP_MCB* m, WapPkt* p) { return abortHandler(i, m, p); }

extern "C" WAPSTACK_API int32_t SVC_wsp_setMaxRedirects(WspInstance* inst, uint32_t n) {
  if (!inst) return 0;
  inst->maxRedirects = n;
  return 1;
}
