// Requests: creation, the two lists, method slots, sending, handing out the
// data and the response record.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_pdu.h"

using wapstack::wap_logf;

// Shared by requests for which no header text could be split, so fnWAP_FreeHeaderSet recognises it
// by address and leaves it alone. Its null first entry makes fnWAP_Method switch to the default
// headers.
char* kEmptyHeaderSet[1] = {nullptr};

// Splits header lines into alternating names and values inside one copy of the text. "A: b", CRLF,
// "C: d" gives four strings: "A", " b", "C" and " d"; the blank after the colon stays in the
// value. Empty text, text over 32767 bytes, an odd number of strings or lack of memory gives null
// and leaves *count as it was.
char** fnWAP_FormatHeader(const char* text, uint32_t* count) {
  if (!text || !count) return nullptr;
  size_t len = std::strlen(text);
  if (len == 0 || len > 32767) return nullptr;
  char* copy = static_cast<char*>(wapstack::memAlloc(len + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text, len + 1);
  uint32_t n = 0;
  bool inValue = false;
  for (size_t i = 0; i < len; ++i) {
    // The first colon of a line is the separator; later ones belong to the value, so "Host: a:80"
    // keeps its port.
    if (!inValue && copy[i] == ':') {
      copy[i] = '\0';
      ++n;
      inValue = true;
    } else if (copy[i] == '\r' && i + 1 < len && copy[i + 1] == '\n') {
      copy[i] = '\0';
      ++n;
      inValue = false;
    }
  }
  // A last line without a line break ends at the terminating NUL and is counted here: "A: b"
  // reaches 1 at the colon and 2 at this step.
  if (copy[len - 1] != '\n') ++n;
  if (n == 0 || (n & 1)) {
    wapstack::memFree(copy);
    return nullptr;
  }
  char** set = static_cast<char**>(wapstack::memCalloc(n, sizeof(char*)));
  if (!set) {
    wapstack::memFree(copy);
    return nullptr;
  }
  // The first string begins where the copy begins, so set[0] is also the pointer that later
  // releases all the text.
  set[0] = copy;
  size_t i = 0;
  for (uint32_t k = 1; k < n; ++k) {
    while (i < len && copy[i] != '\0') ++i;
    ++i;  // past the NUL
    // The line feed of a CRLF is still in the copy and would otherwise become the first character
    // of the next name.
    if (i < len && copy[i] == '\n' && copy[i - 1] == '\0') ++i;
    // The limit keeps the pointer inside the copy. For "A:" the value starts at offset 2, the
    // terminating NUL, and is an empty string.
    set[k] = copy + (i <= len ? i : len);
  }
  *count = n;
  return set;
}

// A set consists of two blocks, the text behind set[0] and the pointer array, so the text must go
// first, while set[0] can still be read.
void fnWAP_FreeHeaderSet(char** set) {
  if (!set || set == kEmptyHeaderSet) return;
  if (set[0]) wapstack::memFree(set[0]);
  wapstack::memFree(set);
}

// Requests hold the TID as a signed 16-bit number and casts convert it for WTP: 0x8001 is -32767
// here, and the two forms must not be compared without a cast.
int16_t fnWAP_Transaction(WspInstance* inst) { return static_cast<int16_t>(fnWTP_NextTid(&inst->wtp)); }

namespace {

// Copies s up to the first stop character or its end, so "/a#b" with '#' gives "/a". A stop of NUL
// copies the whole string.
char* dupUpTo(const char* s, char stop) {
  size_t n = 0;
  while (s[n] && s[n] != stop) ++n;
  char* d = static_cast<char*>(wapstack::memAlloc(n + 1));
  if (!d) return nullptr;
  std::memcpy(d, s, n);
  d[n] = '\0';
  return d;
}

// Tries the request's own headers, then the connection's, then the shared empty set. The result is
// therefore not null, even when memory runs out, and *count matches it.
char** headerSetFor(WspInstance* inst, const char* headers, uint32_t* count) {
  char** set = fnWAP_FormatHeader(headers, count);
  if (!set) set = fnWAP_FormatHeader(inst->connectionHeaders, count);
  if (!set) {
    *count = 0;
    set = kEmptyHeaderSet;
  }
  return set;
}

}  // namespace

// Builds a request that is on no list yet; the caller must add it with fnWAP_ReqAdd. URL, content
// type and headers are copied, but the body is kept as a pointer, so the caller's buffer must stay
// valid for as long as the request may be sent or reopened.
WapRequest* fnWAP_ReqCreate(WspInstance* inst, uint32_t method, const char* url, const char* headers,
                            const void* body, uint32_t bodyLength, const char* contentType) {
  if ((method != kWspPduGet && method != kWspPduPost) || !url) return nullptr;
  if (bodyLength && !body) return nullptr;
  auto* d = static_cast<WapRequestDesc*>(wapstack::memCalloc(1, sizeof(WapRequestDesc)));
  if (!d) return nullptr;
  d->method = static_cast<uint8_t>(method);
  d->url = dupUpTo(url, '#');
  if (bodyLength) {
    d->body = body;
    d->bodyLength = bodyLength;
  }
  if (contentType) d->contentType = dupUpTo(contentType, '\0');
  d->headers = headerSetFor(inst, headers, &d->headerCount);
  auto* r = static_cast<WapRequest*>(wapstack::memCalloc(1, sizeof(WapRequest)));
  auto* resp = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
  // The allocations are checked together so that one exit releases whatever succeeded. The TID is
  // taken after this point, so a failed creation uses none up.
  if (!d->url || (contentType && !d->contentType) || !r || !resp) {
    fnWAP_ReqDestroy(d);
    wapstack::memFree(r);
    wapstack::memFree(resp);
    return nullptr;
  }
  r->response = resp;
  r->tid = fnWAP_Transaction(inst);
  r->desc = d;
  return r;
}

// Appends to the active list (1) or the pending list (2); any other number adds nothing. The
// return value is 1 for the pending list alone, so 0 does not mean failure.
int32_t fnWAP_ReqAdd(WspInstance* inst, int32_t list, WapRequest* r) {
  WapRequest** head;
  WapRequest** tail;
  if (list == 1) {
    head = &inst->activeHead;
    tail = &inst->activeTail;
  } else if (list == 2) {
    head = &inst->pendingHead;
    tail = &inst->pendingTail;
  } else {
    return 0;
  }
  // The link is overwritten, so a request must be off its old list before it is added, or the rest
  // of that list is lost.
  r->next = nullptr;
  if (*tail) (*tail)->next = r;
  else *head = r;
  *tail = r;
  return list == 2 ? 1 : 0;
}

namespace {
bool unlinkFrom(WapRequest** head, WapRequest** tail, WapRequest* r) {
  WapRequest* prev = nullptr;
  for (WapRequest* q = *head; q; prev = q, q = q->next) {
    if (q != r) continue;
    if (prev) prev->next = q->next;
    else *head = q->next;
    // When the last element goes, the tail steps back to its predecessor, or to null if the list
    // is now empty, which is what fnWAP_ReqAdd tests.
    if (*tail == q) *tail = prev;
    q->next = nullptr;
    return true;
  }
  return false;
}
}  // namespace

// Unlinks r without releasing it and reports where it was: 0 for pending, 1 for active. This
// numbering differs from fnWAP_ReqAdd, where pending is 2, so *list cannot be passed back to it.
// Null means r was on neither list, and *list is then unchanged.
WapRequest* fnWAP_ReqDeleteFromList(WspInstance* inst, WapRequest* r, int32_t* list) {
  if (!inst || !r || !list) return nullptr;
  if (unlinkFrom(&inst->pendingHead, &inst->pendingTail, r)) {
    *list = 0;
    return r;
  }
  if (unlinkFrom(&inst->activeHead, &inst->activeTail, r)) {
    *list = 1;
    return r;
  }
  return nullptr;
}

WapRequest* fnWAP_FindReq(WspInstance* inst, int16_t tid) {
  for (WapRequest* r = inst->pendingHead; r; r = r->next)
    if (r->tid == tid) return r;
  return fnWAP_FindActive(inst, tid);
}

WapRequest* fnWAP_FindActive(WspInstance* inst, int16_t tid) {
  for (WapRequest* r = inst->activeHead; r; r = r->next)
    if (r->tid == tid) return r;
  return nullptr;
}

// Tells whether a method may be sent now. Connectionless service has a single slot flag; a session
// compares its outstanding methods with methodMor, so with methodMor 1 a second request waits
// until the first one's slot is returned. Other connect types give 0.
int32_t fnWAP_CheckMomStat(WspInstance* inst) {
  if (inst->connectType == 9200) return inst->methodSlots != 0 ? 1 : 0;
  if (inst->connectType == 9201 || inst->connectType == 9203) {
    // Requests wait until the ConnectReply has set up the session: a
    // method invoked while Connecting would meet the Connect's handlers.
    WspSessionState* st = inst->session ? inst->session->sessionState : nullptr;
    return st && st->state == SES_Connected && st->outstandingMethods < static_cast<int32_t>(st->methodMor) ? 1
                                                                                                       : 0;
  }
  return 0;
}

int32_t fnWAP_Method(WspInstance* inst, int16_t tid, uint8_t method, const char* url, char** headers,
                     uint32_t count, const void* body, uint32_t bodyLength, const char* contentType) {
  if (!headers || !headers[0]) {
    // Takes care of the empty set from headerSetFor: its null first entry leads to the eight
    // default headers, and the count must change along with the pointer.
    headers = const_cast<char**>(gppWAP_Header2);
    count = 8;
  }
  switch (inst->connectType) {
    case 9200:
      // The slot is taken before the invoke, so that fnWAP_CheckMomStat already refuses another
      // request while this one is being sent.
      inst->methodSlots = 0;
      fnWAP_UnitMethodInvoke(inst, tid, method, url, headers, count, body, bodyLength, contentType);
      return 1;
    case 9201:
    case 9203:
      fnWAP_MethodInvoke(inst, static_cast<uint16_t>(tid), method, url, headers, count, body, bodyLength,
                         contentType);
      return 1;
    default:
      return 0;
  }
}

int32_t fnWAP_MethodOf(WspInstance* inst, WapRequest* r) {
  WapRequestDesc* d = r->desc;
  return fnWAP_Method(inst, r->tid, d->method, d->url, d->headers, d->headerCount, d->body, d->bodyLength,
                      d->contentType);
}

// Starts at most one waiting request, the oldest, since requests are appended at the tail and
// taken from the head. The result is 1 if one was started, so a caller can loop until slots or
// requests run out.
int32_t fnWAP_TidManager(WspInstance* inst) {
  if (!fnWAP_CheckMomStat(inst) || !inst->pendingHead) return 0;
  WapRequest* r = inst->pendingHead;
  int32_t list = 0;
  fnWAP_ReqDeleteFromList(inst, r, &list);
  // The request moves to the active list before it is sent, because fnWAP_FindActive must be able
  // to find its TID from then on.
  fnWAP_ReqAdd(inst, 1, r);
  fnWAP_MethodOf(inst, r);
  return 1;
}

// Hands the result body of an active request to the caller and returns its length. Zero means no
// result yet, an empty body, or a request that is not active; *data is then not set.
int32_t fnWAP_ReadFrom(WspInstance* inst, WapRequest* request, uint8_t** data) {
  for (WapRequest* r = inst->activeHead; r; r = r->next) {
    if (r != request) continue;
    WapPkt* p = r->resultPkt;
    if (!p) return 0;
    int32_t n = static_cast<int32_t>(p->remaining);
    r->resultPkt = nullptr;
    if (n <= 0) {
      fnOS_WapPktFree(p);
      return 0;
    }
    *data = p->cursor;  // the body stands at the start of the block
    // Detaches the data block, which now belongs to the caller, so that releasing the packet does
    // not take the body with it.
    p->data = nullptr;
    fnOS_WapPktFree(p);
    return n;
  }
  return 0;
}

// Applies to connect type 9201 alone. A missing session object does not count as ended, but a
// session without a state record does.
bool fnWAP_SessionEnded(const WspInstance* inst) {
  if (inst->connectType != 9201 || !inst->session) return false;
  const WspSessionState* st = inst->session->sessionState;
  return !st || st->state == SES_None;
}

// Requests that already have a status keep it, so an earlier and more exact error is not
// overwritten.
void fnWAP_FailUnanswered(WspInstance* inst, int32_t code) {
  for (WapRequest* head : {inst->pendingHead, inst->activeHead})
    for (WapRequest* r = head; r; r = r->next)
      if (r->status == WSP_OK) r->status = code;
}

// Returns 0 when the TID has no control block or there is no session state to dispatch on; there
// is then nothing to abort.
int32_t fnWAP_WspAbortTransaction(WspInstance* inst, int16_t tid) {
  T_WAP_MCB* m = fnPUB_MCB_Find(&inst->wtp, nullptr, static_cast<uint16_t>(tid));
  if (!m || !inst->session || !inst->session->sessionState) return 0;
  return fnWAP_Dispatch(inst, EV_SMethodAbort, inst->session->sessionState->state, m, nullptr);
}

void fnWAP_FreeResponse(WapResponse* r) {
  if (!r) return;
  wapstack::memFree(r->contentType);
  wapstack::memFree(r->contentEncoding);
  wapstack::memFree(r->charset);
  wapstack::memFree(r->location);
  wapstack::memFree(r->etag);
  wapstack::memFree(r->contentLanguage);
  wapstack::memFree(r->lastModified);
  wapstack::memFree(r);
}

// The body is not released, since the description merely points to the caller's buffer.
int32_t fnWAP_ReqDestroy(WapRequestDesc* d) {
  if (!d) return 0;
  wapstack::memFree(d->url);
  fnWAP_FreeHeaderSet(d->headers);
  wapstack::memFree(d->contentType);
  wapstack::memFree(d);
  return 1;
}

// Releases the response record and any body not yet fetched. Both pointers are cleared because the
// request itself may live on, as in SVC_wsp_reopenRequest.
int32_t fnWAP_ResDestroy(WapRequest* r) {
  if (!r) return 0;
  fnWAP_FreeResponse(r->response);
  r->response = nullptr;
  fnOS_WapPktFree(r->resultPkt);
  r->resultPkt = nullptr;
  return 1;
}

// Does not unlink r. The caller must take it off its list first or, as SVC_wsp_delAllRequest does
// for pending requests, save the next pointer and reset the list afterwards.
int32_t fnWAP_ReqHandlerDestroy(WapRequest* r) {
  if (!r) return 0;
  fnWAP_UnitForget(r);
  fnWAP_ReqDestroy(r->desc);
  fnWAP_ResDestroy(r);
  wapstack::memFree(r->authRealm);
  wapstack::memFree(r->authUser);
  fnMETHOD_FreeSecret(r->authPassword);
  wapstack::memFree(r);
  return 1;
}

namespace {
bool onList(const WapRequest* head, const WapRequest* r) {
  for (const WapRequest* q = head; q; q = q->next)
    if (q == r) return true;
  return false;
}

// On 9200 the one method slot belongs to the request in flight: sent (on
// the active list, list 1) and not answered yet (status 0). Only it may
// give the slot back.
bool connectionlessInFlight(const WspInstance* inst, const WapRequest* r, int32_t list) {
  return inst->connectType == 9200 && list == 1 && r->status == 0;
}

}  // namespace

// Writes one byte in front of p, so p must point at least one byte into a writable buffer. With hl
// 20 the decoder gets 21 bytes starting at p - 1. The response record is created again here if
// SVC_wsp_getResHeader has already given it away.
WspHeaderItem* fnWAP_DecodeReplyHeaders(WapRequest* r, uint8_t* p, uint32_t hl) {
  if (!r->response) r->response = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
  int32_t challenge = 0;
  p[-1] = kWspFieldContentType;  // the content type reads as a Content-Type header
  WspHeaderItem* list = fnWSP_DecodeHttpHeader(p - 1, static_cast<int32_t>(hl + 1), r->response, &challenge);
  if (challenge) r->basicChallenge = 1;
  return list;
}

extern "C" {

// Sends the request at once if a method slot is free and otherwise queues it. The caller gets the
// same handle either way and learns the outcome from SVC_wsp_getData or SVC_wsp_peekGetData.
WAPSTACK_API WapRequest* SVC_wsp_openRequest(WspInstance* inst, uint32_t method, const char* url,
                                             const char* headers, const void* body, uint32_t bodyLength,
                                             const char* contentType) {
  if (!inst) return nullptr;
  WapRequest* r = fnWAP_ReqCreate(inst, method, url, headers, body, bodyLength, contentType);
  if (!r) return nullptr;
  if (fnWAP_CheckMomStat(inst)) {
    fnWAP_ReqAdd(inst, 1, r);
    fnWAP_MethodOf(inst, r);
  } else {
    fnWAP_ReqAdd(inst, 2, r);
  }
  return r;
}

WAPSTACK_API WapRequest* SVC_wsp_get(WspInstance* inst, const char* url, const char* headers) {
  return SVC_wsp_openRequest(inst, kWspPduGet, url, headers, nullptr, 0, nullptr);
}

WAPSTACK_API WapRequest* SVC_wsp_post(WspInstance* inst, const char* url, const void* body, uint32_t bodyLength,
                                      const char* headers, const char* contentType) {
  return SVC_wsp_openRequest(inst, kWspPduPost, url, headers, body, bodyLength, contentType);
}

// Blocks until the request has a body, an error or an end without a body. A positive result is the
// body length, and *data then belongs to the caller.
WAPSTACK_API int32_t SVC_wsp_getData(WspInstance* inst, WapRequest* request, uint8_t** data) {
  if (!inst || !request || !data) return WSP_ERR_INVALID;
  // The event loop's step (which also starts the requests waiting for a
  // method slot as slots come free), then its wait, until the request ends.
  for (;;) {
    if (!inst->session) return WSP_ERR_INVALID;
    SVC_wsp_process(inst);
    int32_t e = SVC_wsp_getLastError(inst, request);
    // WSP_DATA_READY is negative too but is no failure: a body may be waiting, so it must reach
    // fnWAP_ReadFrom before it is returned.
    if (e < 0 && e != WSP_DATA_READY) return e;
    int32_t n = fnWAP_ReadFrom(inst, request, data);
    if (n) return n;
    if (e == WSP_DATA_READY) return WSP_DATA_READY;
    fnWAP_Wait(inst, UINT32_MAX);  // for a datagram, the next tick or a deadline
  }
}

// The variant that does not wait: one poll, then a body length, an error, WSP_DATA_READY for an
// end without a body, or WSP_PENDING.
WAPSTACK_API int32_t SVC_wsp_peekGetData(WspInstance* inst, WapRequest* request, uint8_t** data) {
  if (!inst || !request || !data) return WSP_ERR_INVALID;
  uint32_t t = inst->connectType;
  if (t != 9200 && t != 9201 && t != 9203 && t != 2948) return 0;
  fnWAP_Poll(inst);
  int32_t e = SVC_wsp_getLastError(inst, request);
  int32_t sid = inst->session ? static_cast<int32_t>(inst->session->serverSessionId) : -1;
  if (e < 0) {
    wap_logf("Ses=%d  tid=%d error=%d\n", sid, request->tid, e);
    if (e != WSP_DATA_READY) {
      // A failed request may have given back its slot, so the next waiting one gets its chance
      // before the error is returned.
      fnWAP_TidManager(inst);
      return (e == WSP_ERR_INVALID || e == WSP_ERR_NETWORK) ? WSP_ERR_DISCONNECT : e;
    }
  }
  int32_t n = fnWAP_ReadFrom(inst, request, data);
  if (n) {
    wap_logf("session %d get data success tid=%d\n", sid, request->tid);
    fnWAP_TidManager(inst);
    return n;
  }
  return e == WSP_DATA_READY ? WSP_DATA_READY : WSP_PENDING;
}

// Moves the response record to the caller, who releases it with SVC_wsp_freeResponse. A second
// call still returns 1, but with a null record unless a new one has been made meanwhile.
WAPSTACK_API int32_t SVC_wsp_getResHeader(WspInstance* inst, WapRequest* request, WapResponse** response) {
  if (!inst || !request || !response) return 0;
  for (WapRequest* r = inst->activeHead; r; r = r->next) {
    if (r != request) continue;
    *response = r->response;
    r->response = nullptr;
    return 1;
  }
  return 0;
}

WAPSTACK_API void SVC_wsp_freeResponse(WapResponse* response) { fnWAP_FreeResponse(response); }

namespace {
T_WAP_MCB* blockOf(WspInstance* inst, WapRequest* r) {
  return fnPUB_MCB_Find(&inst->wtp, nullptr, static_cast<uint16_t>(r->tid));
}
}  // namespace

WAPSTACK_API uint32_t SVC_wsp_getReqBytesReceived(WspInstance* inst, WapRequest* r) {
  if (!inst || !r) return 0;
  // A count stored in the request wins; while it is zero, the figure comes from the live control
  // block, if there is one.
  if (r->bytesReceived) return r->bytesReceived;
  T_WAP_MCB* m = blockOf(inst, r);
  return m ? m->bytesReceived : 0;
}

WAPSTACK_API uint32_t SVC_wsp_getReqBytesSent(WspInstance* inst, WapRequest* r) {
  if (!inst || !r) return 0;
  if (r->bytesSent) return r->bytesSent;
  T_WAP_MCB* m = blockOf(inst, r);
  return m ? m->bytesSent : 0;
}

// Sends the same request again under a new TID and returns the same handle. Fetched state,
// counters and deadline are reset, while the description is kept.
WAPSTACK_API WapRequest* SVC_wsp_reopenRequest(WspInstance* inst, WapRequest* r) {
  if (!inst || !r) return nullptr;
  int32_t list = 0;
  bool pending = onList(inst->pendingHead, r);
  bool active = !pending && onList(inst->activeHead, r);
  if (!pending && !active) return nullptr;  // not a request of this instance
  // A connectionless request still in flight hands its slot to the new attempt.
  if (connectionlessInFlight(inst, r, active ? 1 : 0)) inst->methodSlots = 1;
  // Lookups go by TID, so a late answer to the earlier attempt no longer matches this request.
  r->tid = fnWAP_Transaction(inst);
  r->status = 0;
  r->redirects = r->authRetries = 0;  // the caller's new attempt counts afresh
  fnWAP_UnitForget(r);                // and has a deadline of its own once sent
  fnWAP_ResDestroy(r);
  r->response = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
  if (fnWAP_CheckMomStat(inst)) {
    if (pending) {  // a request sent must be on the active list
      fnWAP_ReqDeleteFromList(inst, r, &list);
      fnWAP_ReqAdd(inst, 1, r);
    }
    fnWAP_MethodOf(inst, r);
  } else {
    // Without a free slot the request goes to the end of the pending list, even if it was already
    // waiting there.
    fnWAP_ReqDeleteFromList(inst, r, &list);
    fnWAP_ReqAdd(inst, 2, r);
  }
  return r;
}

WAPSTACK_API WapRequest* SVC_wsp_reopenRequestNewUrl(WspInstance* inst, WapRequest* r, const char* url,
                                                     const char* headers) {
  if (!inst || !r || !url) return nullptr;
  if (!onList(inst->pendingHead, r) && !onList(inst->activeHead, r)) return nullptr;  // another instance's
  size_t n = std::strlen(url);
  char* copy = static_cast<char*>(wapstack::memAlloc(n + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, url, n + 1);
  // The old URL is released after the copy succeeded, so a lack of memory leaves the request
  // unchanged and the caller may pass the request's present URL.
  wapstack::memFree(r->desc->url);
  r->desc->url = copy;
  fnWAP_FreeHeaderSet(r->desc->headers);
  r->desc->headers = headerSetFor(inst, headers, &r->desc->headerCount);
  return SVC_wsp_reopenRequest(inst, r);
}

// Unlinks, aborts and then releases; the handle is invalid after a return of 1. A request on
// neither list gives 0 and is not touched.
WAPSTACK_API int32_t SVC_wsp_delRequest(WspInstance* inst, WapRequest* r) {
  if (!inst || !r) return 0;
  int32_t list = -1;
  if (!fnWAP_ReqDeleteFromList(inst, r, &list)) return 0;
  // Needs both the list number reported by the unlinking and the request's status, so it stands
  // before the request is released.
  if (connectionlessInFlight(inst, r, list)) inst->methodSlots = 1;
  if (list == 1) fnWAP_WspAbortTransaction(inst, r->tid);
  fnWAP_ReqHandlerDestroy(r);
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_delAllRequest(WspInstance* inst) {
  if (!inst) return 0;
  // Pending requests have no transaction to abort, so they are simply released; next is read first
  // because r is gone afterwards.
  for (WapRequest* r = inst->pendingHead; r;) {
    WapRequest* next = r->next;
    fnWAP_ReqHandlerDestroy(r);
    r = next;
  }
  inst->pendingHead = inst->pendingTail = nullptr;
  // Unlink each request before aborting its transaction: the abort handlers
  // look requests up by TID and must not find one being released.
  while (inst->activeHead) {
    WapRequest* r = inst->activeHead;
    inst->activeHead = r->next;
    if (!inst->activeHead) inst->activeTail = nullptr;
    fnWAP_WspAbortTransaction(inst, r->tid);
    fnWAP_ReqHandlerDestroy(r);
  }
  inst->activeTail = nullptr;
  if (inst->session && inst->session->sessionState) inst->session->sessionState->outstandingMethods = 0;
  return 0;
}

}  // extern "C"
