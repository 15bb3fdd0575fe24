// Finished transactions: a control block that reaches its wait state
// (IniWaitTimeout, ResWaitTimeout) is released at once and only a small
// record waits for late retransmissions and answers them. What the
// session holds through the wait is then a few words per transaction, not
// its control block with the packets it kept.
#include "common/log.h"
#include "common/mem.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"
#include "wtp/wtp_timers.h"

using wapstack::wap_logf;

namespace {

bool waiting(const T_WAP_MCB* m) {
  return m->active && m->timer && (m->wtpState == WTP_IniWaitTimeout || m->wtpState == WTP_ResWaitTimeout);
}

// A record for the block, pushed on the session's list; false (the block
// stays as it is and ends by its own wait timer) when memory runs out.
bool keepRecord(WtpSession* s, const T_WAP_MCB* m) {
  auto* f = static_cast<WtpFinished*>(wapstack::memCalloc(1, sizeof(WtpFinished)));
  if (!f) return false;
  f->tid = m->tid;
  f->responder = m->wtpState == WTP_ResWaitTimeout ? 1 : 0;
  f->digest = f->responder ? m->invokeDigest : 0;
  f->ticks = f->responder ? kWtpFinishedPushTicks : m->timer->ticks;
  f->next = s->finished;
  s->finished = f;
  return true;
}

void release(WtpContext* ctx, T_WAP_MCB* m) {
  m->active = 0;  // finished: no Abort goes out
  fnPUB_MCB_Destroy(ctx, m);
}

// What the initiator of a finished confirmed push repeats while it has no
// Ack: the class 1 invoke with RID, or its Tok Ack.
bool repeatedPush(const WapPkt* pkt, uint16_t tid) {
  const uint8_t b0 = pkt->cursor[0];
  const uint8_t type = fnWTP_PduType(b0);
  if (type == kWtpPduAck) return (b0 & kWtpTveTok) != 0;
  return type == kWtpPduInvoke && pkt->remaining >= kWtpLongHeader && (pkt->cursor[3] & kWtpClassMask) == 1 &&
         (b0 & kWtpRid) && tid != 0;
}

void retire(WtpContext* ctx, WtpSession* s) {
  for (T_WAP_MCB** pp = &s->transactions; *pp;) {
    T_WAP_MCB* m = *pp;
    if (waiting(m) && keepRecord(s, m)) {
      *pp = m->next;
      release(ctx, m);
    } else {
      pp = &m->next;
    }
  }
  if (s->sessionMcb && waiting(s->sessionMcb) && keepRecord(s, s->sessionMcb)) {
    T_WAP_MCB* m = s->sessionMcb;
    s->sessionMcb = nullptr;
    release(ctx, m);
  }
}

}  // namespace

void fnWTP_RetireFinished(WtpContext* ctx) {
  if (!ctx) return;
  // A held invoke that starts may finish at once and free the way for the
  // next one with its TID; each start takes one off the list.
  do {
    if (!ctx->session) return;
    retire(ctx, ctx->session);
  } while (fnWTP_StartHeld(ctx));
}

WtpFinished* fnWTP_FindFinished(WtpContext* ctx, uint16_t tid) {
  for (WtpFinished* f = ctx && ctx->session ? ctx->session->finished : nullptr; f; f = f->next)
    if (f->tid == tid) return f;
  return nullptr;
}

WtpFinished* fnWTP_FindFinishedInvoke(WtpContext* ctx, uint16_t tid, uint32_t digest) {
  for (WtpFinished* f = ctx && ctx->session ? ctx->session->finished : nullptr; f; f = f->next)
    if (f->tid == tid && (!f->responder || f->digest == digest)) return f;
  return nullptr;
}

void fnWTP_RecvFinished(WtpContext* ctx, WtpFinished* f, const WapPkt* pkt) {
  if (!pkt || pkt->remaining < kWtpShortHeader) return;
  const uint8_t b0 = pkt->cursor[0];
  const WapAddress* peer = ctx->session ? &ctx->session->peer : nullptr;
  if (!peer) return;
  if (!f->responder) {
    // A retransmitted result: its Ack was lost, so it goes again.
    if (fnWTP_PduType(b0) == kWtpPduResult && (b0 & kWtpRid)) fnWTP_SendAck(ctx, peer, 0, 1, f->tid);
  } else if (repeatedPush(pkt, f->tid)) {
    fnWTP_AckPushAgain(ctx, peer, f->tid);
    f->ticks = kWtpFinishedPushTicks;
  }
}

void fnWTP_AgeFinished(WtpContext* ctx) {
  WtpSession* s = ctx ? ctx->session : nullptr;
  if (!s) return;
  for (WtpFinished** pp = &s->finished; *pp;) {
    WtpFinished* f = *pp;
    if (f->ticks > 0) f->ticks--;
    if (f->ticks == 0) {
      wap_logf("wait time out\n");
      *pp = f->next;
      wapstack::memFree(f);
    } else {
      pp = &f->next;
    }
  }
}

void fnWTP_ClearFinished(WtpSession* s) {
  if (!s) return;
  for (WtpFinished* f = s->finished; f;) {
    WtpFinished* next = f->next;
    wapstack::memFree(f);
    f = next;
  }
  s->finished = nullptr;
}
