// Invokes from the peer under a TID already in use. WTP lets a TID name one
// transaction per peer, but Kannel sends every confirmed push it held for a
// handset under TID 0, all at once after the Connect, and resends the
// unacknowledged ones with RID. So an Invoke's content tells transactions
// apart: the same TID and content is a repeat (answered, never delivered
// again), the same TID with other content while one is open is another
// transaction, held unanswered until the open one ends and then started as
// WTP's responder starts any (TID verification, delivery, one Ack).
#include "common/log.h"
#include "common/mem.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"

using wapstack::wap_logf;

namespace {

// FNV-1a, 32 bits.
constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

uint32_t mix(uint32_t h, uint8_t b) { return (h ^ b) * kFnvPrime; }

bool isResponder(const T_WAP_MCB* m) { return m->wtpState >= WTP_ResListen; }

WtpHeld* heldWith(const WtpSession* s, uint16_t tid) {
  for (WtpHeld* h = s ? s->held : nullptr; h; h = h->next)
    if (h->tid == tid) return h;
  return nullptr;
}

}  // namespace

uint32_t fnWTP_InvokeDigest(const uint8_t* pdu, uint32_t length) {
  uint32_t h = kFnvBasis;
  for (uint32_t i = 0; i < length; ++i) h = mix(h, i == 0 ? static_cast<uint8_t>(pdu[0] & ~kWtpRid) : pdu[i]);
  return h;
}

WtpInvokeKind fnWTP_SortInvoke(WtpContext* ctx, const T_WAP_MCB* m, uint16_t tid, uint32_t digest,
                               WtpFinished** record) {
  // A block of the client's own (a TID the peer has no business invoking
  // on), or the open transaction's own Invoke: its block's handlers judge.
  if (m && (!isResponder(m) || m->invokeDigest == digest)) return WtpInvokeKind::Own;
  if ((*record = fnWTP_FindFinishedInvoke(ctx, tid, digest))) return WtpInvokeKind::Repeat;
  if ((m && m->active) || heldWith(ctx->session, tid)) return WtpInvokeKind::Another;
  return WtpInvokeKind::New;
}

void fnWTP_HoldInvoke(WtpContext* ctx, WapPkt* pkt, uint16_t tid, uint32_t digest) {
  WtpSession* s = ctx->session;
  WtpHeld** tail = &s->held;
  int count = 0;
  for (; *tail; tail = &(*tail)->next, ++count) {
    if ((*tail)->tid == tid && (*tail)->digest == digest) {  // its first copy waits already
      fnOS_WapPktFree(pkt);
      return;
    }
  }
  auto* h = count < kWtpMaxHeld ? static_cast<WtpHeld*>(wapstack::memCalloc(1, sizeof(WtpHeld))) : nullptr;
  if (!h) {
    wap_logf("invoke tid=%d dropped: %d held already\n", tid, count);
    fnOS_WapPktFree(pkt);
    return;
  }
  h->tid = tid;
  h->digest = digest;
  h->pkt = pkt;
  *tail = h;
  wap_logf("invoke tid=%d held: another transaction with that tid is open\n", tid);
}

int32_t fnWTP_StartHeld(WtpContext* ctx) {
  WtpSession* s = ctx ? ctx->session : nullptr;
  if (!s) return 0;
  for (WtpHeld** pp = &s->held; *pp; pp = &(*pp)->next) {
    WtpHeld* h = *pp;
    T_WAP_MCB* m = fnPUB_MCB_Find(ctx, nullptr, h->tid);
    if (m && m->active) continue;  // (so are the younger ones with its TID)
    *pp = h->next;
    WapPkt* pkt = h->pkt;
    uint16_t tid = h->tid;
    uint32_t digest = h->digest;
    wapstack::memFree(h);
    fnWTP_OpenResponder(ctx, pkt, tid, digest);
    return 1;
  }
  return 0;
}

void fnWTP_ClearHeld(WtpSession* s) {
  if (!s) return;
  for (WtpHeld* h = s->held; h;) {
    WtpHeld* next = h->next;
    fnOS_WapPktFree(h->pkt);
    wapstack::memFree(h);
    h = next;
  }
  s->held = nullptr;
}
