// Finished transactions: a control block that reaches its wait state
// (IniWaitTimeout, ResWaitTimeout) is released at once and only a small
// record waits out the wait timer, answering retransmissions. What the
// session holds through the wait is then a few words per transaction, not
// its control block with the packets it kept.
#include "common/log.h"
#include "common/mem.h"
#include "wsp/client/client_types.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"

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
  f->ticks = m->timer->ticks;
  f->responder = m->wtpState == WTP_ResWaitTimeout ? 1 : 0;
  f->next = s->finished;
  s->finished = f;
  return true;
}

void release(WspInstance* inst, T_WAP_MCB* m) {
  m->active = 0;  // finished: no Abort goes out
  fnPUB_MCB_Destroy(inst, m);
}

}  // namespace

void fnWTP_RetireFinished(WspInstance* inst) {
  WapSession* s = inst ? inst->session : nullptr;
  if (!s) return;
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

WtpFinished* fnWTP_FindFinished(WspInstance* inst, uint16_t tid) {
  for (WtpFinished* f = inst && inst->session ? inst->session->finished : nullptr; f; f = f->next)
    if (f->tid == tid) return f;
  return nullptr;
}

void fnWTP_RecvFinished(WspInstance* inst, const WtpFinished* f, const WapPkt* pkt) {
  if (!pkt || pkt->remaining < kWtpShortHeader) return;
  const uint8_t b0 = pkt->cursor[0];
  const uint8_t type = fnWTP_PduType(b0);
  const WapAddress* peer = inst->session ? &inst->session->peer : nullptr;
  if (!peer) return;
  if (!f->responder && type == kWtpPduResult) {
    // A retransmitted result: its Ack was lost, so it goes again.
    if (b0 & kWtpRid) fnWTP_SendAck(inst, peer, 0, 1, f->tid);
  } else if (f->responder && type == kWtpPduInvoke && pkt->remaining >= kWtpLongHeader) {
    const uint8_t tclass = pkt->cursor[3] & kWtpClassMask;
    if (tclass == 1 && (b0 & kWtpRid) && f->tid != 0) fnWTP_SendAck(inst, peer, 1, 1, f->tid);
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
