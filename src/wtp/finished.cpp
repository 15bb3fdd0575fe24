// Finished transactions: a control block that reaches its wait state
// (IniWaitTimeout, ResWaitTimeout) is released at once and only a small
// record waits for late retransmissions and answers them. What the
// session holds through the wait is then a few words per transaction, not
// its control block with the packets it kept.
#include "common/log.h"
#include "common/mem.h"
#include "wsp/client/client_types.h"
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
bool keepRecord(WapSession* s, const T_WAP_MCB* m) {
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

void release(WspInstance* inst, T_WAP_MCB* m) {
  m->active = 0;  // finished: no Abort goes out
  fnPUB_MCB_Destroy(inst, m);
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

void retire(WspInstance* inst, WapSession* s) {
  for (T_WAP_MCB** pp = &s->transactions; *pp;) {
    T_WAP_MCB* m = *pp;
    if (waiting(m) && keepRecord(s, m)) {
      *pp = m->next;
      release(inst, m);
    } else {
      pp = &m->next;
    }
  }
  WspSessionState* st = s->sessionState;
  if (st && st->sessionMcb && waiting(st->sessionMcb) && keepRecord(s, st->sessionMcb)) {
    T_WAP_MCB* m = st->sessionMcb;
    st->sessionMcb = nullptr;
    release(inst, m);
  }
}

}  // namespace

void fnWTP_RetireFinished(WspInstance* inst) {
  if (!inst) return;
  // A held invoke that starts may finish at once and free the way for the
  // next one with its TID; each start takes one off the list.
  do {
    if (!inst->session) return;
    retire(inst, inst->session);
  } while (fnWTP_StartHeld(inst));
}

WtpFinished* fnWTP_FindFinished(WspInstance* inst, uint16_t tid) {
  for (WtpFinished* f = inst && inst->session ? inst->session->finished : nullptr; f; f = f->next)
    if (f->tid == tid) return f;
  return nullptr;
}

WtpFinished* fnWTP_FindFinishedInvoke(WspInstance* inst, uint16_t tid, uint32_t digest) {
  for (WtpFinished* f = inst && inst->session ? inst->session->finished : nullptr; f; f = f->next)
    if (f->tid == tid && (!f->responder || f->digest == digest)) return f;
  return nullptr;
}

void fnWTP_RecvFinished(WspInstance* inst, WtpFinished* f, const WapPkt* pkt) {
  if (!pkt || pkt->remaining < kWtpShortHeader) return;
  const uint8_t b0 = pkt->cursor[0];
  const WapAddress* peer = inst->session ? &inst->session->peer : nullptr;
  if (!peer) return;
  if (!f->responder) {
    // A retransmitted result: its Ack was lost, so it goes again.
    if (fnWTP_PduType(b0) == kWtpPduResult && (b0 & kWtpRid)) fnWTP_SendAck(inst, peer, 0, 1, f->tid);
  } else if (repeatedPush(pkt, f->tid)) {
    fnWTP_AckPushAgain(inst, peer, f->tid);
    f->ticks = kWtpFinishedPushTicks;
  }
}

void fnWTP_AgeFinished(WspInstance* inst) {
  WapSession* s = inst ? inst->session : nullptr;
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

void fnWTP_ClearFinished(WapSession* s) {
  if (!s) return;
  for (WtpFinished* f = s->finished; f;) {
    WtpFinished* next = f->next;
    wapstack::memFree(f);
    f = next;
  }
  s->finished = nullptr;
}
