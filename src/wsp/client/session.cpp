// The connection-oriented WSP session: Connect, the answer to it,
// Disconnect, and the session-state handlers for the WTP indications.
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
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

// Reads one variable-length integer of seven bits per byte, so 81 00 is 128. Five bytes suffice
// for 32 bits, hence the limit. On success p and left move past it; on failure both stay as they
// were.
bool readUintvar(const uint8_t*& p, uint32_t& left, uint32_t& value) {
  if (left == 0) return false;
  const uint8_t* q = p;
  int32_t limit = static_cast<int32_t>(left > 5 ? 5 : left);
  int32_t n = wsp_expandUintVar(&q, &limit, &value);
  if (n < 0) return false;
  p += n;
  left -= static_cast<uint32_t>(n);
  return true;
}

// Takes over the values the gateway answered with. Each entry is a length, an identifier and a
// value, and the length counts the identifier: an entry with length 2 has a one-byte value and
// fills three bytes in all.
void takeCapabilities(WspSessionState* st, const uint8_t* p, uint32_t capLen) {
  uint32_t left = capLen;
  while (left > 0) {
    uint32_t len = 0;
    // A length of zero or one beyond the remaining bytes ends the walk. Settings taken from
    // earlier entries stay in force, and capabilities not mentioned keep the values proposed in
    // the Connect.
    if (!readUintvar(p, left, len) || len == 0 || len > left) return;
    uint8_t id = p[0] & kWspCapNumberMask;
    const uint8_t* v = p + 1;
    uint32_t vlen = len - 1;
    uint32_t value = 0;
    switch (id) {
      case kWspCapClientSdu:
      case kWspCapClientMessageSize:
      case kWspCapServerMessageSize:
      case kWspCapServerSdu: {
        // The value is read through copies of pointer and length, so that p still marks the start
        // of the entry when it is advanced by len below.
        uint32_t l = vlen;
        if (vlen > 0 && readUintvar(v, l, value)) {
          if (id == kWspCapServerSdu) st->serverSduSize = value;
          else st->clientSduSize = value;
        }
        break;
      }
      case kWspCapProtocolOptions:
        if (vlen >= 1) st->protocolOptions = v[0];
        break;
      case kWspCapMethodMor:
        if (vlen >= 1) st->methodMor = v[0];
        break;
      case kWspCapPushMor:
        if (vlen >= 1) st->pushMor = v[0];
        break;
      // Unknown identifiers are skipped by their length, so the entries after them are still read.
      default:
        break;
    }
    p += len;
    left -= len;
  }
}

// Copies the unread part of a packet. The PDU in the copy starts at offset 4, leaving the four
// bytes ahead of it that the packets built in fnWSP_MakePdu have too; a remaining of 10 therefore
// gives a size of 14.
WapPkt* copyPacket(const WapPkt* p) {
  if (!p) return nullptr;
  WapPkt* c = fnOS_WapPktAlloc(p->remaining);
  if (!c) return nullptr;
  size_t off = static_cast<size_t>(p->cursor - p->data);
  if (off != 4) off = 4;
  std::memcpy(c->data + 4, p->cursor, p->remaining);
  c->cursor = c->data + off;
  c->remaining = p->remaining;
  c->size = p->remaining + 4;
  return c;
}

// Clearing the pointer allows repeated calls, which occur because several paths end the wait for
// the ConnectReply.
void releaseConnectPdu(WspInstance* inst) {
  fnOS_WapPktFree(inst->connectPdu);
  inst->connectPdu = nullptr;
}

}  // namespace

// Builds a Connect or Disconnect PDU in a new packet that the caller owns. Any other type returns
// 0 with a null packet, so callers have to test the packet as well as the result.
int32_t fnWSP_MakePdu(WspInstance* inst, int32_t type, WapPkt** packet, WapSession* session) {
  *packet = nullptr;
  if (type == kWspPduConnect) {
    // At most 23 bytes are used: two size entries of up to 7 bytes (length, identifier, five-byte
    // integer) and three entries of 3 bytes.
    uint8_t caps[5 * 8];
    const uint32_t sizes[2] = {inst->clientSduSize, inst->serverSduSize};
    uint8_t* c = caps;
    for (int i = 0; i < 2; ++i) {
      // The length covers the identifier, hence the extra one. A size of 1400 is encoded as 8A 78,
      // so the entry is 03, the identifier, 8A 78.
      SVC_wsp_encodeUintvar(&c, static_cast<uint32_t>(fnWAP_UintvarSize(sizes[i]) + 1));
      *c++ = static_cast<uint8_t>(kWspCapIdentifier | i);
      SVC_wsp_encodeUintvar(&c, sizes[i]);
    }
    int32_t capLen = static_cast<int32_t>(c - caps);
    // The order must follow the capability numbers counted up from kWspCapProtocolOptions, since
    // the loop derives each identifier from the index.
    const uint32_t bytes[3] = {inst->protocolOptions, inst->methodMor, inst->pushMor};
    for (int i = 0; i < 3; ++i) {
      caps[capLen++] = 0x02;  // the length: identifier and a one-byte value
      caps[capLen++] = static_cast<uint8_t>(kWspCapIdentifier | (kWspCapProtocolOptions + i));
      caps[capLen++] = static_cast<uint8_t>(bytes[i] & 0xFF);
    }
    uint32_t count = 0;
    char** set = fnWAP_FormatHeader(inst->connectionHeaders, &count);
    WspHeaderItem* items =
        set ? fnWSP_EncodeHttpHeader(set, static_cast<int32_t>(count), inst->omitProfile)
            : fnWSP_EncodeHttpHeader(gppWAP_WapConnectHeader, 10, inst->omitProfile);
    // The text set has served its purpose once the items are encoded. It is null when the default
    // connect headers were used, which the release accepts.
    fnWAP_FreeHeaderSet(set);
    uint32_t hdrLen = 0;
    for (WspHeaderItem* it = items; it; it = it->next) hdrLen += it->size;
    // An upper bound: type and version, then two integers of at most five bytes each. The true
    // length is worked out from the write position at the end.
    uint32_t pdu = 2 + 5 + 5 + static_cast<uint32_t>(capLen) + hdrLen;
    WapPkt* p = fnOS_WapPktAlloc(pdu);
    if (!p) {
      fnWSP_DestroyHeader(items);
      return -1;
    }
    uint8_t* w = p->data + 4;
    *w++ = kWspPduConnect;
    *w++ = kWspVersion;
    SVC_wsp_encodeUintvar(&w, static_cast<uint32_t>(capLen));
    SVC_wsp_encodeUintvar(&w, hdrLen);
    std::memcpy(w, caps, static_cast<size_t>(capLen));
    w += capLen;
    for (WspHeaderItem* it = items; it;) {
      // The link is read before the item is given up, because the list is consumed while it is
      // copied.
      WspHeaderItem* next = it->next;
      std::memcpy(w, it->name, it->size);
      w += it->size;
      fnWSP_ResultosExit(it);
      it = next;
    }
    p->cursor = p->data + 4;
    p->remaining = static_cast<uint32_t>(w - p->cursor);
    p->size = p->remaining + 4;
    *packet = p;
    return 0;
  }
  if (type == kWspPduDisconnect) {
    // One type byte and at most five for the session identifier. Session 300 becomes 82 2C, which
    // makes remaining 3 and size 7.
    WapPkt* p = fnOS_WapPktAlloc(6);
    if (!p) return -1;
    p->cursor = p->data + 4;
    p->cursor[0] = kWspPduDisconnect;
    uint8_t* w = p->cursor + 1;
    int32_t n = SVC_wsp_encodeUintvar(&w, session ? session->serverSessionId : 0);
    p->remaining = static_cast<uint32_t>(1 + n);
    p->size = p->remaining + 4;
    *packet = p;
    return 0;
  }
  return 0;
}

// Starts a new session: replaces the old state record and own transaction, builds the Connect and
// sends it. Returning 0 means the Connect was handed to WTP, not that the session exists; that is
// decided in fnWSP_ResultInd_Connecting.
int32_t fnWSP_ConnectNull(WspInstance* inst, WspCapability* caps, int32_t count) {
  WapSession* s = inst->session;
  if (!s) return -1;
  if (s->sessionMcb) {  // the own transaction of the state record replaced
    s->sessionMcb->active = 0;
    fnPUB_MCB_Destroy(&inst->wtp, s->sessionMcb);
    s->sessionMcb = nullptr;
  }
  if (s->sessionState) {
    wapstack::memFree(s->sessionState);
    s->sessionState = nullptr;
  }
  auto* st = static_cast<WspSessionState*>(wapstack::memCalloc(1, sizeof(WspSessionState)));
  if (!st) return -1;
  // Both old pointers are already null here, so a failure leaves the session without a state
  // record instead of with a stale one.
  T_WAP_MCB* own = fnPUB_MCB_Creat(&inst->wtp, nullptr);
  if (!own) {
    wapstack::memFree(st);
    return -1;
  }
  own->session = s;
  s->sessionMcb = own;
  s->sessionState = st;
  fnWSP_CheckCapabilities(inst, caps, count);
  // fnWSP_CheckCapabilities runs first because these lines copy the instance's values. They are
  // the proposal; takeCapabilities replaces them with what the gateway answers.
  st->clientSduSize = inst->clientSduSize;
  st->serverSduSize = inst->serverSduSize;
  st->protocolOptions = inst->protocolOptions;
  st->methodMor = inst->methodMor;
  st->pushMor = inst->pushMor;
  st->owner = s;
  WapPkt* pkt = nullptr;
  if (fnWSP_MakePdu(inst, kWspPduConnect, &pkt, s) != 0 || !pkt) return -1;
  // The state is set before sending, since fnWSP_Recv picks the handler for the answer by it.
  st->state = SES_Connecting;
  T_WAP_MCB* m = s->sessionMcb;
  m->tid = fnWTP_NextTid(&inst->wtp);
  // Class 2 is the WTP transaction that returns a result, which here carries the ConnectReply.
  m->transClass = 2;
  m->userAck = 1;
  releaseConnectPdu(inst);
  // A copy is kept before the packet goes to WTP, because a redirect has to send the same Connect
  // again.
  inst->connectPdu = copyPacket(pkt);
  fnWTP_Send(&inst->wtp, EV_InvokeReq, m, pkt);
  return 0;
}

// Entry point for WTP events: the handler is looked up by event and session state. A handler that
// is called takes over the packet; on the other paths it is released here.
int32_t fnWSP_Recv(WspInstance* inst, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt) {
  WspSessionState* st = stateOf(mcb);
  if (!st || event >= EV_Count) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  WapHandler h = fnPUB_SearchFunc(&fnWAP_Events(inst)[event], st->state);
  // fnPUB_EmptyFunc marks an event that is a protocol error in this state and aborts the
  // transaction, whereas a null handler means the event is ignored.
  if (h == fnPUB_EmptyFunc) {
    mcb->abortReason = kWspReasonProtoErr;
    fnOS_WapPktFree(pkt);
    return fnWTP_Send(&inst->wtp, EV_AbortReq, mcb, nullptr);
  }
  if (!h) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  return h(inst, mcb, pkt);
}

// Raises an abort for each transaction of the session, choosing the handler by that transaction's
// method state. The session's own block is used when the transaction list is empty. The reason is
// stored first so that the handlers can read it.
void fnWSP_AbortMethod(WspInstance* inst, uint8_t reason, WspSessionState* st) {
  if (!st || !st->owner) return;
  if (st->owner->transactions) {
    for (T_WAP_MCB* m = st->owner->transactions; m; m = m->next) {
      m->abortReason = reason;
      fnWAP_Dispatch(inst, EV_Abort, m->methodState, m, nullptr);
    }
  } else if (st->owner->sessionMcb) {
    st->owner->sessionMcb->abortReason = reason;
    fnWAP_Dispatch(inst, EV_Abort, st->owner->sessionMcb->methodState, st->owner->sessionMcb, nullptr);
  }
}

void fnWSP_EndSession(WspInstance* inst, WspSessionState* st) {
  if (!st) return;
  // With the state no longer Connected, fnWAP_CheckMomStat returns 0, so nothing called during the
  // aborts below can start a waiting request on the dead session.
  st->state = SES_None;
  inst->ready = 0;
  releaseConnectPdu(inst);
  // Before the methods are aborted, whose handlers would report
  // WSP_ERR_ABORTED: these
  // requests failed because the session is gone, and a new session
  // (SVC_wsp_exit, SVC_wsp_begin) is what the caller needs.
  fnWAP_FailUnanswered(inst, WSP_ERR_SESSION);
  fnWSP_AbortMethod(inst, kWspReasonDisconnect, st);
  wapstack::wap_logf_error("Session %d ended by the gateway\n",
                           static_cast<int>(st->owner ? st->owner->serverSessionId : 0));
}

// ---- event 14: S-Disconnect.req, dispatched with no control block ----

int32_t fnWSP_SDisconnect_Connecting(WspInstance*, T_WAP_MCB*, WapPkt* pkt) {
  fnOS_WapPktFree(pkt);
  return 0;
}
int32_t fnWSP_SDisconnect_Suspended(WspInstance*, T_WAP_MCB*, WapPkt* pkt) {
  fnOS_WapPktFree(pkt);
  return 0;
}

// Sends a Disconnect in a new transaction that replaces the session's own one. The control block
// argument is unused, as the session is taken from the instance.
int32_t fnWSP_SDisconnect_Connected(WspInstance* inst, T_WAP_MCB*, WapPkt* pkt) {
  fnOS_WapPktFree(pkt);
  WapSession* s = inst ? inst->session : nullptr;
  if (!s || !s->sessionState) return 0;
  WspSessionState* st = s->sessionState;
  WapPkt* pdu = nullptr;
  // The PDU is built before anything is torn down, so a failure here leaves the existing
  // transaction in place.
  if (fnWSP_MakePdu(inst, kWspPduDisconnect, &pdu, s) != 0 || !pdu) return 0;
  if (st->owner->sessionMcb) {
    st->owner->sessionMcb->active = 0;
    fnPUB_MCB_Destroy(&inst->wtp, st->owner->sessionMcb);
    st->owner->sessionMcb = nullptr;
  }
  T_WAP_MCB* m = fnPUB_MCB_Creat(&inst->wtp, nullptr);
  if (!m) {
    fnOS_WapPktFree(pdu);
    return 0;
  }
  // Class 0 gets no acknowledgement, so nothing is awaited from the gateway and no user
  // acknowledgement is asked for.
  m->transClass = 0;
  m->session = s;
  m->tid = fnWTP_NextTid(&inst->wtp);
  m->userAck = 0;
  st->owner->sessionMcb = m;
  return fnWTP_Send(&inst->wtp, EV_InvokeReq, m, pdu);
}

// ---- handlers that are never raised, kept for the tables ----

#define WSP_NOTHING(name)                                   \
  int32_t name(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {   \
    if (!CanContinue(m, pkt)) return 0;                     \
    fnOS_WapPktFree(pkt);                                   \
    return 0;                                               \
  }

// Each of these handlers consumes its packet and returns 0. An event that reaches one through
// fnWSP_Recv is thus dropped quietly, without the protocol-error abort that fnPUB_EmptyFunc
// causes.
WSP_NOTHING(fnWSP_Disconnect_Suspended)
WSP_NOTHING(fnWSP_SSuspend_Connected)
WSP_NOTHING(fnWSP_SSuspend_Resuming)
WSP_NOTHING(fnWSP_SResume_Connected)
WSP_NOTHING(fnWSP_SResume_Suspended)
WSP_NOTHING(fnWSP_SMethodInvoke)
WSP_NOTHING(fnWSP_SMethodResult_Connected)
WSP_NOTHING(fnWSP_SPushAbort_Connected)
WSP_NOTHING(fnWSP_SUSPEND_Connecting)
WSP_NOTHING(fnWSP_SUSPEND_Connected)
WSP_NOTHING(fnWSP_InvokeInd_Suspended)
WSP_NOTHING(fnWSP_InvokeInd_Resuming)
WSP_NOTHING(fnWSP_InvokeCnf_Suspended)
WSP_NOTHING(fnWSP_InvokeCnf_Resuming)
WSP_NOTHING(fnWSP_ResultInd_Resuming)
WSP_NOTHING(fnWSP_AbortInd_Suspended)
WSP_NOTHING(fnWSP_AbortInd_Resuming)
WSP_NOTHING(fnWSP_InvokeCnf_Connecting)

int32_t fnWSP_DISCONNECT_Connecting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  inst->lastError = WSP_ERR_SESSION;
  return 0;
}

int32_t fnWSP_DISCONNECT_Connected(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  inst->lastError = WSP_ERR_ABORTED;
  return 0;
}

int32_t fnWSP_SConfirmedPush_Connected(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  WspSessionState* st = stateOf(m);
  if (!st) return 0;
  // The push is counted before the comparison: with pushMor 1 the first push gives 1 and passes, a
  // second outstanding one gives 2 and is aborted.
  st->outstandingPushes++;
  if (st->outstandingPushes > static_cast<int32_t>(st->pushMor)) {
    m->abortReason = kWspReasonMorExceeded;
    fnWTP_Send(&inst->wtp, EV_AbortReq, m, nullptr);
  }
  return 0;
}

// ---- indications from WTP in the session states ----

namespace {
// The PDU begins at offset 4 and size includes those four bytes, so a size of 4 or less holds no
// type. 0xFF then stands for no PDU.
uint8_t pduTypeOf(const WapPkt* p) { return p && p->size > 4 && p->data ? p->data[4] : 0xFF; }
}  // namespace

int32_t fnWSP_InvokeInd_Connecting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  // With a push callback a push is taken even now: the gateway pushes only
  // into a session it accepted, and its ConnectReply may have been lost or
  // overtaken (push.cpp).
  if (fnWSP_SessionTakesPush(inst, m, pkt)) return fnWSP_PushInd(inst, m, pkt);
  // A confirmed push that is not taken for delivery counts as a protocol error before the session
  // is established: the saved Connect is dropped and the transactions are aborted. Other invokes
  // are discarded.
  if (m->transClass == 1 && pduTypeOf(pkt) == kWspPduConfirmedPush) {
    releaseConnectPdu(inst);
    m->abortReason = kWspReasonProtoErr;
    fnWSP_AbortMethod(inst, kWspReasonProtoErr, stateOf(m));
  }
  fnOS_WapPktFree(pkt);
  return 0;
}

int32_t fnWSP_InvokeInd_Connected(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  // With a push callback pushes are delivered and answered (push.cpp),
  // whatever Protocol Options the ConnectReply granted: Kannel grants 0x00
  // and pushes all the same.
  if (fnWSP_SessionTakesPush(inst, m, pkt)) return fnWSP_PushInd(inst, m, pkt);
  WspSessionState* st = stateOf(m);
  uint8_t type = pduTypeOf(pkt);
  // The gateway's Disconnect arrives as a class 0 invoke and ends the whole session, not just this
  // transaction.
  if (m->transClass == 0 && type == kWspPduDisconnect) {
    m->abortReason = kWspReasonDisconnect;
    fnWSP_EndSession(inst, st);
  } else if (m->transClass == 1 && type == kWspPduConfirmedPush && st && (st->protocolOptions & kWspOptConfirmedPush)) {
    // The handler gets no packet, so the release below remains the single one.
    fnWAP_Dispatch(inst, EV_SConfirmedPush, m->methodState, m, nullptr);
  }
  fnOS_WapPktFree(pkt);
  return 0;
}

int32_t fnWSP_InvokeCnf_Connected(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  // Second stage of the dispatch: the session state led here, and the method state of the
  // transaction now picks the handler, which takes over the packet. Results in
  // fnWSP_ResultInd_Connected go the same way.
  return fnWAP_Dispatch(inst, EV_InvokeCnf, m->methodState, m, pkt);
}

int32_t fnWSP_ResultInd_Connected(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  return fnWAP_Dispatch(inst, EV_ResultInd, m->methodState, m, pkt);
}

int32_t fnWSP_AbortInd_Connected(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  // A user abort with reason DISCONNECT: the gateway no longer has our
  // session (a restarted Kannel aborts every method of the old one so).
  // The session ends, not only this transaction.
  const bool gone = m->abortType == kWtpAbortUser && m->abortReason == kWspReasonDisconnect;
  const int32_t r = fnWAP_Dispatch(inst, EV_AbortInd, m->methodState, m, pkt);
  if (!gone) return r;
  if (m->methodState != MTH_Null)
    if (WapRequest* q = fnWAP_FindReq(inst, static_cast<int16_t>(m->tid))) q->status = WSP_ERR_DISCONNECT;
  m->active = 0;  // ended by the gateway's Abort: not aborted again
  fnWSP_EndSession(inst, stateOf(m));
  return r;
}

int32_t fnWSP_AbortInd_Connecting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  inst->lastError = WSP_ERR_SESSION;
  // A method that held a slot gives it back, or the count would stay too high and keep later
  // requests waiting.
  if (fnMETHOD_HoldsSlot(m)) stateOf(m)->outstandingMethods--;
  return 0;
}

int32_t fnWSP_SMethodAbort(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  // fnWAP_WspAbortTransaction dispatches by session state, and this step goes on by method state,
  // so the abort fits how far the method has got.
  return fnWAP_Dispatch(inst, EV_SMethodAbort, m->methodState, m, nullptr);
}

// Handles the answer to the Connect. A ConnectReply establishes the session, a Redirect may repeat
// the Connect to another peer, Reply and Disconnect mean refusal, and anything else is a protocol
// error.
int32_t fnWSP_ResultInd_Connecting(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  if (!pkt) return 0;
  WspSessionState* st = stateOf(m);
  if (!st) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  // An answer above the receive limit, or one marked as being in the transaction list, is not
  // parsed; the transaction is aborted with kWspReasonMruExceeded and the connection attempt
  // fails.
  if (pkt->inTransactionList == 1 || pkt->remaining > kWdpRecvBufferSize) {
    if (pkt->remaining > kWdpRecvBufferSize) releaseConnectPdu(inst);
    m->abortReason = kWspReasonMruExceeded;
    if (st->owner->sessionMcb) st->owner->sessionMcb->abortReason = kWspReasonMruExceeded;
    fnWTP_Send(&inst->wtp, EV_AbortReq, st->owner->sessionMcb, pkt);
    fnWSP_AbortMethod(inst, kWspReasonConnectErr, st);
    inst->lastError = WSP_ERR_SESSION;
    return 0;
  }
  const uint8_t* p = pkt->cursor;
  uint32_t left = pkt->remaining;
  // An empty packet gets type 0, matches none of the branches and ends in the protocol-error path
  // at the bottom.
  uint8_t type = left ? p[0] : 0;
  if (left) {
    ++p;
    --left;
  }
  if (type == kWspPduConnectReply) {
    releaseConnectPdu(inst);
    // The result is acknowledged before it is parsed, so the gateway gets its answer even if the
    // contents turn out to be unreadable.
    fnWTP_Send(&inst->wtp, EV_ResultRes, m, nullptr);
    uint32_t sid = 0, capLen = 0, hdrLen = 0;
    bool framed = readUintvar(p, left, sid);
    if (framed) st->owner->serverSessionId = sid;
    // Three integers follow the type: 05 03 00 means session 5, three bytes of capabilities and no
    // headers. The && chain stops at the first one that cannot be read.
    framed = framed && readUintvar(p, left, capLen) && readUintvar(p, left, hdrLen);
    if (!framed) {  // a ConnectReply we cannot read: the session is not established
      fnOS_WapPktFree(pkt);
      fnWSP_AbortMethod(inst, kWspReasonConnectErr, st);
      st->state = SES_None;
      inst->lastError = WSP_ERR_SESSION;
      return 0;
    }
    // Lengths beyond the packet are cut to what is there. With 10 bytes left, a claimed 12 becomes
    // 10 and no bytes remain for headers.
    if (capLen > left) capLen = left;
    takeCapabilities(st, p, capLen);
    p += capLen;
    left -= capLen;
    if (hdrLen > left) hdrLen = left;
    if (hdrLen) {
      // The record lives on the stack, so its strings are released one by one below;
      // fnWAP_FreeResponse would also try to free the record itself.
      WapResponse scratch;
      std::memset(&scratch, 0, sizeof scratch);
      WspHeaderItem* list = fnWSP_DecodeHttpHeader(p, static_cast<int32_t>(hdrLen), &scratch, nullptr);
      // A status other than kWspProfileWarningOk is remembered in the instance, and fnWSP_MakePdu
      // passes it to the header encoder for the next Connect.
      if (scratch.status != 0 && scratch.status != kWspProfileWarningOk) inst->omitProfile = 1;
      wapstack::memFree(scratch.contentType);
      wapstack::memFree(scratch.contentEncoding);
      wapstack::memFree(scratch.charset);
      wapstack::memFree(scratch.location);
      wapstack::memFree(scratch.etag);
      wapstack::memFree(scratch.contentLanguage);
      wapstack::memFree(scratch.lastModified);
      fnWSP_DestroyHeader(list);
    }
    // Must precede the loop below, because fnWAP_CheckMomStat lets requests start in the Connected
    // state alone. Each round takes one request off the pending list, so the loop ends.
    st->state = SES_Connected;
    fnOS_WapPktFree(pkt);
    wap_logf("Session Create OK\n");
    while (fnWAP_TidManager(inst)) {
    }  // the requests opened while connecting, as many as the session takes
    return 0;
  }
  if (type == kWspPduRedirect && left >= kWspRedirectLength) {
    fnWTP_Send(&inst->wtp, EV_ResultRes, m, nullptr);
    uint8_t flags = p[0];
    const uint8_t* a = p + 1;
    uint8_t bearer = a[1];
    // The port is in network byte order: 23 F1 gives 9201. The four address bytes after it are put
    // together in the same way.
    uint32_t port = (static_cast<uint32_t>(a[2]) << 8) | a[3];
    uint32_t ip = (static_cast<uint32_t>(a[4]) << 24) | (static_cast<uint32_t>(a[5]) << 16) |
                  (static_cast<uint32_t>(a[6]) << 8) | a[7];
    if (!fnWSP_IsIpBearer(bearer)) {
      inst->lastError = WSP_ERR_BEARER;
      fnOS_WapPktFree(pkt);
      return 0;
    }
    // A permanent redirect is not followed; it is reported as a session error for the caller to
    // handle.
    if (flags & kWspRedirectPermanent) {
      inst->lastError = WSP_ERR_SESSION;
      fnOS_WapPktFree(pkt);
      return 0;
    }
    // The address bytes lie inside the packet, so this one is saved before the packet is released.
    uint8_t first = a[0];
    fnOS_WapPktFree(pkt);
    fnWSP_AbortMethod(inst, kWspReasonConnectErr, st);
    fnWDP_DropSession(&inst->wdp);
    st->owner->peer.ip = ip;
    // An address without a port changes the host alone, and the earlier port stays in use.
    if (first & kWspAddressHasPort) st->owner->peer.port = port;
    T_WAP_MCB* sm = st->owner->sessionMcb;
    if (sm) {  // the Connect starts again as a new transaction
      fnPUB_MCB_Reset(sm);
      if (sm->timer) sm->timer->ticks = 1;
      // A new TID keeps late packets of the first Connect from being matched to the repeated one.
      sm->tid = fnWTP_NextTid(&inst->wtp);
    }
    st->state = SES_Connecting;
    if (flags & kWspRedirectReuseSecurity) {
      // A copy is sent and the saved Connect stays in the instance, so a further redirect can be
      // followed as well.
      WapPkt* copy = copyPacket(inst->connectPdu);
      if (copy) fnWTP_Send(&inst->wtp, EV_InvokeReq, sm, copy);
    } else {
      wap_logf("redirect WTLS init again!\n");
    }
    return 0;
  }
  // The gateway refused the session. The result is still acknowledged, then the waiting
  // transactions are aborted and the state returns to SES_None.
  if (type == kWspPduReply || type == kWspPduDisconnect) {
    inst->lastError = WSP_ERR_SESSION;
    releaseConnectPdu(inst);
    fnOS_WapPktFree(pkt);
    fnWTP_Send(&inst->wtp, EV_ResultRes, m, nullptr);
    fnWSP_AbortMethod(inst, kWspReasonConnectErr, st);
    st->state = SES_None;
    wapstack::wap_logf_error("Session Create Failed\n");
    return 0;
  }
  // Reached for unknown types, empty packets and a Redirect that is too short. The packet is
  // passed on with the abort request, so it is not released here.
  releaseConnectPdu(inst);
  if (st->owner->sessionMcb) st->owner->sessionMcb->abortReason = kWspReasonProtoErr;
  fnWTP_Send(&inst->wtp, EV_AbortReq, st->owner->sessionMcb, pkt);
  fnWSP_AbortMethod(inst, kWspReasonConnectErr, st);
  st->state = SES_None;
  inst->lastError = WSP_ERR_SESSION;
  return 0;
}
