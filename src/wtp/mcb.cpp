// The context, control blocks, the dispatcher and the receive classifier.
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"

using wapstack::wap_logf;

// ---- dispatch ----

int32_t fnPUB_EmptyFunc(WspInstance*, T_WAP_MCB*, WapPkt* pkt) {
  // Stands in for a missing state and event pair. Handlers own the packet they are given, so this
  // one has to release it.
  wap_logf("Function not found\n");
  fnOS_WapPktFree(pkt);
  return 0;
}

// Binary search, so the pairs of an event must be sorted by ascending state; in an unsorted table
// existing pairs would be missed. With five pairs it looks at index 2 first, then in the half
// below or above. A miss gives fnPUB_EmptyFunc, but a pair found can still carry a null handler.
WapHandler fnPUB_SearchFunc(const WapEventEntry* entry, uint32_t state) {
  if (entry && entry->count > 0) {
    int32_t low = 0;
    int32_t high = static_cast<int32_t>(entry->count) - 1;
    while (low <= high) {
      int32_t mid = (low + high) / 2;
      uint32_t s = entry->pairs[mid].state;
      if (s == state) return entry->pairs[mid].handler;
      if (s < state) low = mid + 1;
      else high = mid - 1;
    }
  }
  wap_logf("the unfound event state is %d,%d\n", entry ? static_cast<int>(entry->event) : -1,
           static_cast<int>(state));
  return fnPUB_EmptyFunc;
}

int32_t fnPUB_Dispatch(const WapEventEntry* events, WspInstance* host, uint32_t event, uint32_t state,
                       T_WAP_MCB* mcb, WapPkt* pkt) {
  if (event >= EV_Count || !events) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  WapHandler h = fnPUB_SearchFunc(&events[event], state);
  if (!h) {  // a pair without handler
    fnOS_WapPktFree(pkt);
    return 0;
  }
  return h(host, mcb, pkt);
}

int32_t fnWTP_Dispatch(WtpContext* ctx, uint32_t event, uint32_t state, T_WAP_MCB* mcb, WapPkt* pkt) {
  const WapEventEntry* events = ctx && ctx->up ? ctx->up->events : nullptr;
  return fnPUB_Dispatch(events, ctx ? static_cast<WspInstance*>(ctx->user) : nullptr, event, state, mcb, pkt);
}

int32_t fnWTP_Send(WtpContext* ctx, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt) {
  if (!mcb) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  return fnWTP_Dispatch(ctx, event, static_cast<uint8_t>(mcb->wtpState), mcb, pkt);
}

int32_t fnWTP_Indicate(WtpContext* ctx, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt) {
  const WtpUpcalls* up = ctx ? ctx->up : nullptr;
  if (!up || !up->indicate) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  return up->indicate(ctx->user, event, mcb, pkt);
}

// Guard at the head of the handlers. On 0 the packet has already been released, so the handler
// must return without touching it.
int32_t CanContinue(T_WAP_MCB* mcb, WapPkt* pkt) {
  if (mcb && mcb->active) return 1;
  fnOS_WapPktFree(pkt);
  return 0;
}

// ---- control blocks ----

const WapAddress* fnWTP_PeerOf(const T_WAP_MCB* mcb) {
  // A block without a session gets a shared all-zero address, so the result is never null.
  static const WapAddress none{};
  return mcb && mcb->session ? &mcb->session->peer : &none;
}

namespace {

// The values a new control block starts with, beyond all zero.
void setFresh(T_WAP_MCB* m) {
  // Expects a block that is already zeroed, by memCalloc in fnPUB_MCB_Creat or by memset in
  // fnPUB_MCB_Reset.
  m->active = 1;
  m->ttr = 1;
  m->psn = 1;
  m->resumePsn = 1;
  m->sendGroupOption = 1;
  m->maxGroupSize = kWtpMaxGroupSize;
}

// Releases the packets, the NAck list and the Invoke copy the block owns.
void releaseOwned(T_WAP_MCB* m) {
  // Pointers are cleared as their targets go, so a reset followed by a destroy releases nothing
  // twice.
  fnOS_WapPktFree(m->resultPkt);
  m->resultPkt = nullptr;
  m->bodyData = nullptr;
  m->bodyRemaining = 0;
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  for (WapPkt*& slot : m->segmentSlots) {
    fnOS_WapPktFree(slot);
    slot = nullptr;
  }
  for (WtpNackNode* n = m->nackList; n;) {
    // The link is read before the node is freed.
    WtpNackNode* next = n->next;
    wapstack::memFree(n);
    n = next;
  }
  m->nackList = nullptr;
  wapstack::memFree(m->invokeHead);
  m->invokeHead = nullptr;
}

}  // namespace

void fnPUB_MCB_Reset(T_WAP_MCB* m) {
  if (!m) return;
  releaseOwned(m);
  const T_WAP_MCB keep = *m;
  std::memset(m, 0, sizeof *m);
  m->tid = keep.tid;
  m->transClass = keep.transClass;
  m->userAck = keep.userAck;
  m->timer = keep.timer;
  m->session = keep.session;
  m->next = keep.next;
  m->wtp = keep.wtp;
  setFresh(m);
}

T_WAP_MCB* fnPUB_MCB_Creat(WtpContext* ctx, WtpSession* session) {
  auto* m = static_cast<T_WAP_MCB*>(wapstack::memCalloc(1, sizeof(T_WAP_MCB)));
  if (!m) return nullptr;
  auto* t = static_cast<WtpTimer*>(wapstack::memCalloc(1, sizeof(WtpTimer)));
  if (!t) {
    wapstack::memFree(m);
    return nullptr;
  }
  t->mcb = m;
  m->timer = t;
  m->wtp = ctx;
  fnWTP_AddTimer(ctx, t);
  setFresh(m);
  if (session) {
    m->session = session;
    m->next = session->transactions;
    session->transactions = m;
  }
  wap_logf("MCB_create end\n");
  return m;
}

T_WAP_MCB* fnPUB_MCB_Find(WtpContext* ctx, WapPkt* pkt, uint16_t tid) {
  WtpSession* s = ctx ? ctx->session : nullptr;
  if (!s) return nullptr;
  for (T_WAP_MCB* m = s->transactions; m; m = m->next) {
    if (m->tid == tid) {
      if (pkt) pkt->inTransactionList = 1;
      return m;
    }
  }
  if (s->sessionMcb && s->sessionMcb->tid == tid) {
    if (pkt) pkt->inTransactionList = 0;
    return s->sessionMcb;
  }
  return nullptr;
}

WtpSession* fnPUB_IndexFind(WtpContext* ctx, const WapAddress* address) {
  // The context serves one session (an instance has one at a time).
  WtpSession* s = ctx ? ctx->session : nullptr;
  return s && std::memcmp(&s->peer, address, sizeof(WapAddress)) == 0 ? s : nullptr;
}

void fnPUB_MCB_Destroy(WtpContext* ctx, T_WAP_MCB* mcb) {
  if (!mcb) return;
  releaseOwned(mcb);
  if (mcb->timer) fnWTP_KillTimer(ctx, mcb->timer);
  mcb->timer = nullptr;
  if (mcb->active) fnWTP_SendAbort(ctx, fnWTP_PeerOf(mcb), kWtpAbortUser, mcb->tid, kWtpReasonBlockDestroyed);
  wapstack::memFree(mcb);
  wap_logf("T_WAP_MCB destroyed\n");
}

void fnPUB_MCB_Free_Unused(WtpContext* ctx, int32_t all) {
  wap_logf("Free unused mcb\n");
  WtpSession* s = ctx ? ctx->session : nullptr;
  if (!s) return;
  T_WAP_MCB** pp = &s->transactions;
  while (*pp) {
    T_WAP_MCB* m = *pp;
    if (all || !m->active) {
      *pp = m->next;
      fnPUB_MCB_Destroy(ctx, m);
    } else {
      pp = &m->next;
    }
  }
  if (s->sessionMcb && (all || !s->sessionMcb->active)) {
    T_WAP_MCB* m = s->sessionMcb;
    s->sessionMcb = nullptr;
    fnPUB_MCB_Destroy(ctx, m);
  }
}

// ---- classifier ----

namespace {

void advance(WapPkt* p, uint32_t n) {
  // remaining is unsigned and would wrap below zero. With 5 bytes left, a skip of 7 moves 5 and
  // leaves 0.
  if (n > p->remaining) n = p->remaining;
  p->cursor += n;
  p->remaining -= n;
}

int32_t tpisAt(T_WAP_MCB* m, const WapPkt* p, uint32_t offset) {
  // Nothing after the header means no TPIs, and the subtraction below cannot wrap. The result is
  // the length of the TPIs, which callers add to the header when they skip to the data.
  if (offset >= p->remaining) return 0;
  return fnPUB_ParseTpi(m, p->cursor + offset, static_cast<int32_t>(p->remaining - offset));
}

// GTR, TTR and RID of a Result or Segmented Result.
void readGroupBits(T_WAP_MCB* m, uint8_t b0) {
  m->gtr = (b0 & kWtpGtr) ? 1 : 0;
  m->ttr = (b0 & kWtpTtr) ? 1 : 0;
  m->rid = b0 & kWtpRid;
}

void malformed(WtpContext* ctx, T_WAP_MCB* m, WapPkt* p) {
  m->abortReason = kWtpReasonProtoErr;
  wap_logf("packet length is less than 3 byte\n");
  fnWTP_Dispatch(ctx, EV_RcvError, static_cast<uint8_t>(m->wtpState), m, p);
}

void nack(WtpContext* ctx, T_WAP_MCB* m, WapPkt* p, uint8_t b0, uint8_t n) {
  if (m->nackList) {
    fnWTP_Dispatch(ctx, EV_RcvNAck, static_cast<uint8_t>(m->wtpState), m, p);
    return;
  }
  m->nackReceived = 1;
  uint32_t listEnd = kWtpLongHeader + n;
  if (n > 4) {  // more missing packets than a group can hold
    m->abortReason = kWtpReasonNotImplementedSar;
    if (b0 & kWtpCon) tpisAt(m, p, listEnd);
    fnWTP_Dispatch(ctx, EV_RcvAbort, static_cast<uint8_t>(m->wtpState), m, p);
    return;
  }
  if (listEnd > p->remaining) {
    malformed(ctx, m, p);
    return;
  }
  m->resumePsn = m->psn ? m->psn : 255;
  WtpNackNode** tail = &m->nackList;
  auto add = [&](uint8_t psn) {
    auto* node = static_cast<WtpNackNode*>(wapstack::memCalloc(1, sizeof(WtpNackNode)));
    if (!node) return;
    node->psn = psn;
    *tail = node;
    tail = &node->next;
  };
  if (n >= 1) {
    for (uint32_t i = 0; i < n; ++i) add(p->cursor[kWtpLongHeader + i]);
    m->psn = p->cursor[kWtpLongHeader];
  } else {
    // Every PSN after the last acknowledged one up to psn; 8-bit, bounded.
    for (uint32_t q = static_cast<uint32_t>(m->ackedPsn) + 1; q <= m->psn && q <= 255; ++q)
      add(static_cast<uint8_t>(q));
  }
  m->invokeRemaining = m->invokeLength;
  m->bodyResume = m->bodyRemaining;
  m->bodyRemaining = m->bodyLength;
  m->bodyData = m->bodyStart;
  if (m->rcr > 1) m->rcr--;
  if (b0 & kWtpCon) tpisAt(m, p, listEnd);
  fnWTP_Dispatch(ctx, EV_RcvNAck, static_cast<uint8_t>(m->wtpState), m, p);
}

// The first four bytes of the PDU, 0 for those it lacks.
void readHeader(const WapPkt* p, uint8_t b[4]) {
  for (uint32_t i = 0; i < 4; ++i) b[i] = i < p->remaining ? p->cursor[i] : 0;
}

// A new responder transaction for the peer's Invoke, in ResListen; null
// (the packet taken) when there is none to make, or its version is not 0.
T_WAP_MCB* openResponder(WtpContext* ctx, WapPkt* p, uint16_t tid, uint32_t digest) {
  WtpSession* s = fnPUB_IndexFind(ctx, &p->peer);
  T_WAP_MCB* m = s && ctx->session ? fnPUB_MCB_Creat(ctx, s) : nullptr;
  if (!m) {
    fnOS_WapPktFree(p);
    return nullptr;
  }
  m->wtpState = WTP_ResListen;
  m->session = ctx->session;
  m->tid = tid;
  m->invokeDigest = digest;
  uint8_t b[4];
  readHeader(p, b);
  if ((b[3] >> kWtpVersionShift) != 0) {
    m->abortReason = kWtpReasonWtpVersionOne;
    fnWTP_Dispatch(ctx, EV_RcvError, WTP_ResListen, m, p);
    return nullptr;
  }
  return m;
}

// Steps 5 to 7 for one PDU and its block. 0 ends the processing of the datagram.
int classify(WtpContext* ctx, T_WAP_MCB* m, WapPkt* p, uint16_t tid) {
  uint8_t b[4];
  readHeader(p, b);
  uint8_t type = fnWTP_PduType(b[0]);
  if (!m->active) {
    fnOS_WapPktFree(p);
    return 0;
  }
  if (p->remaining < kWtpShortHeader) {
    malformed(ctx, m, p);
    return 0;
  }
  m->tid = tid;
  uint32_t st = static_cast<uint8_t>(m->wtpState);
  bool fixed4 = type == kWtpPduInvoke || type == kWtpPduAbort || type == kWtpPduSegInvoke ||
                type == kWtpPduSegResult || type == kWtpPduNAck;
  if (fixed4 && p->remaining < kWtpLongHeader) {
    malformed(ctx, m, p);
    return 0;
  }
  switch (type) {
    case kWtpPduInvoke:
      m->tidNew = (b[3] & kWtpTidNew) ? 1 : 0;
      m->userAck = (b[3] & kWtpUserAck) ? 1 : 0;
      m->rid = b[0] & kWtpRid;
      m->transClass = b[3] & kWtpClassMask;
      advance(p, kWtpLongHeader);
      fnWTP_Dispatch(ctx, EV_RcvInvoke, st, m, p);
      break;
    case kWtpPduResult: {
      readGroupBits(m, b[0]);
      int32_t t = (b[0] & kWtpCon) ? tpisAt(m, p, kWtpShortHeader) : 0;
      // While a segmented result is being joined, a Result (one with TTR
      // too) is a duplicate of its first packet, never a new result.
      if (!m->resultPkt) m->segmented = m->ttr ? 0 : 1;
      advance(p, kWtpShortHeader + static_cast<uint32_t>(t));
      fnWTP_Dispatch(ctx, EV_RcvResult, st, m, p);
      break;
    }
    case kWtpPduAck:
      m->rid = b[0] & kWtpRid;
      m->tidVerify = (b[0] & kWtpTveTok) ? 1 : 0;
      m->tpiPsn = 0;
      if (b[0] & kWtpCon) tpisAt(m, p, kWtpShortHeader);
      fnWTP_Dispatch(ctx, EV_RcvAck, st, m, p);
      break;
    case kWtpPduAbort:
      m->abortType = b[0] & kWtpAbortTypeMask;
      m->abortReason = b[3];
      fnOS_WapPktFree(p);
      fnWTP_Dispatch(ctx, EV_RcvAbort, st, m, nullptr);
      break;
    case kWtpPduSegInvoke:  // the client does not reassemble segmented invokes
      m->abortReason = kWtpReasonNotImplementedSar;
      fnWTP_Dispatch(ctx, EV_RcvAbort, st, m, p);
      break;
    case kWtpPduSegResult: {
      readGroupBits(m, b[0]);
      m->psn = b[3];
      int32_t t = (b[0] & kWtpCon) ? tpisAt(m, p, kWtpLongHeader) : 0;
      advance(p, kWtpLongHeader + static_cast<uint32_t>(t));
      fnWTP_Dispatch(ctx, EV_RcvSegResult, st, m, p);
      break;
    }
    case kWtpPduNAck:
      nack(ctx, m, p, b[0], b[3]);
      break;
    case kWtpPduConcatenated:
      m->abortReason = kWtpReasonUnknown;
      fnWTP_Dispatch(ctx, EV_RcvAbort, st, m, p);
      break;
    default:  // types 8..15 are not WTP PDUs: dropped
      fnOS_WapPktFree(p);
      break;
  }
  return 1;
}

// Steps 2 to 7 for one PDU. 0 ends the processing of the datagram.
int handlePdu(WtpContext* ctx, WapPkt* p) {
  uint8_t b[4];
  readHeader(p, b);
  uint8_t type = fnWTP_PduType(b[0]);
  uint16_t tid = static_cast<uint16_t>(((b[1] << 8) | b[2]) ^ kWtpTidDirection);

  T_WAP_MCB* m = fnPUB_MCB_Find(ctx, p, tid);
  if (type == kWtpPduInvoke) {
    uint32_t digest = fnWTP_InvokeDigest(p->cursor, p->remaining);
    WtpFinished* f = nullptr;
    switch (fnWTP_SortInvoke(ctx, m, tid, digest, &f)) {
      case WtpInvokeKind::Own: break;
      case WtpInvokeKind::Repeat:
        fnWTP_RecvFinished(ctx, f, p);
        fnOS_WapPktFree(p);
        return 1;
      case WtpInvokeKind::Another: fnWTP_HoldInvoke(ctx, p, tid, digest); return 1;
      case WtpInvokeKind::New:
        m = openResponder(ctx, p, tid, digest);
        if (!m) return 0;
        break;
    }
  } else if (!m) {
    if (WtpFinished* f = fnWTP_FindFinished(ctx, tid)) {
      fnWTP_RecvFinished(ctx, f, p);
      fnOS_WapPktFree(p);
      return 1;
    }
    wap_logf("get a packet,but can't find machine.tid:  %d \n", tid);
    fnOS_WapPktFree(p);
    return 0;
  }
  return classify(ctx, m, p, tid);
}

// The length in front of a PDU of a concatenation (kWtpConcatLongLength):
// the octets it takes, 0 when the datagram ends inside it.
uint32_t concatenatedLength(const uint8_t* p, uint32_t left, uint32_t* length) {
  if (left < 1) return 0;
  if (!(p[0] & kWtpConcatLongLength)) {
    *length = p[0];
    return 1;
  }
  if (left < 2) return 0;
  *length = (static_cast<uint32_t>(p[0] & ~kWtpConcatLongLength) << 8) | p[1];
  return 2;
}

}  // namespace

void fnPUB_MCB_Fill(WtpContext* ctx, WapPkt* pkt) {
  if (!pkt) return;
  if (pkt->remaining >= 1 && pkt->cursor[0] == kWtpPduConcatenated) {
    const uint8_t* p = pkt->cursor + 1;
    uint32_t left = pkt->remaining - 1;
    while (left > 0) {
      uint32_t len = 0;
      uint32_t used = concatenatedLength(p, left, &len);
      // A cut length, a PDU of no bytes or one longer than what is left
      // ends the datagram: nothing after it can be found.
      if (used == 0) break;
      left -= used;
      p += used;
      if (len == 0 || len > left) break;
      WapPkt* sub = fnOS_WapPktAlloc(len);
      if (!sub) break;
      std::memcpy(sub->data, p, len);
      sub->size = len;
      sub->remaining = len;
      sub->cursor = sub->data;
      sub->peer = pkt->peer;
      p += len;
      left -= len;
      if (!handlePdu(ctx, sub)) break;
    }
    fnOS_WapPktFree(pkt);
    return;
  }
  handlePdu(ctx, pkt);
}

void fnWTP_OpenResponder(WtpContext* ctx, WapPkt* pkt, uint16_t tid, uint32_t digest) {
  if (!pkt) return;
  if (T_WAP_MCB* m = openResponder(ctx, pkt, tid, digest)) classify(ctx, m, pkt, tid);
}

void fnWTP_Recv(WtpContext* ctx, WapPkt* pkt) {
  fnPUB_MCB_Fill(ctx, pkt);
  fnWTP_RetireFinished(ctx);
}

namespace {

// An invoke from the gateway (a confirmed push) that can never be received
// whole: unanswered, the gateway would resend it until it gave up, and an
// Ack would tell it the push had been delivered. So it is aborted (provider,
// MESSAGETOOLARGE) from its first bytes, without a control block: a resend
// that still comes meets the same answer. An invoke of a transaction that
// is known (a control block or a finished record has its TID) is left to
// that transaction; class 0 asks for no answer.
void abortOversizedInvoke(WtpContext* ctx, const uint8_t* head, uint32_t length, uint16_t tid) {
  if (length < kWtpLongHeader || (head[3] & kWtpClassMask) == 0 || !ctx->session) return;
  if (fnPUB_MCB_Find(ctx, nullptr, tid) || fnWTP_FindFinished(ctx, tid)) return;
  wap_logf("invoke tid=%d larger than the receive buffer: aborted\n", tid);
  fnWTP_SendAbort(ctx, &ctx->session->peer, kWtpAbortProvider, tid, kWtpReasonMessageTooLarge);
}

}  // namespace

void fnWTP_RecvOversized(WtpContext* ctx, const uint8_t* head, uint32_t length) {
  // A concatenation cannot be taken apart from its first bytes alone.
  if (!head || length < kWtpShortHeader || head[0] == kWtpPduConcatenated) return;
  uint8_t type = fnWTP_PduType(head[0]);
  uint16_t tid = static_cast<uint16_t>(((head[1] << 8) | head[2]) ^ kWtpTidDirection);
  if (type == kWtpPduInvoke) {
    abortOversizedInvoke(ctx, head, length, tid);
    return;
  }
  if (type != kWtpPduResult && type != kWtpPduSegResult) return;
  T_WAP_MCB* m = fnPUB_MCB_Find(ctx, nullptr, tid);
  if (!m || !m->active || m->wtpState != WTP_IniResultWait) return;
  m->abortReason = kWtpReasonMessageTooLarge;
  m->resultTooLarge = 1;
  fnWTP_Dispatch(ctx, EV_RcvError, static_cast<uint8_t>(m->wtpState), m, nullptr);
}
