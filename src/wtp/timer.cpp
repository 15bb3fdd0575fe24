// Per-transaction timers counted in ticks, and the timer-driven handlers of
// the initiator (retransmission, acknowledgement, wait) and of the responder
// (retransmission of the Result).
#include <cstdlib>

#include "common/log.h"
#include "common/mem.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"
#include "wtp/wtp_timers.h"

using wapstack::wap_logf;

// Keeps a context's timers in a linked list and turns their expiry into events for the state
// machines. Arming stores an event and a tick count, fnWTP_CheckTimer counts down, and
// fnWTP_ProcessTimerEvent dispatches what has reached zero, with a null packet. The handlers then
// retransmit, acknowledge, wait longer or give up by clearing active.
void fnWTP_AddTimer(WtpContext* ctx, WtpTimer* timer) {
  timer->ticks = 0;
  timer->next = ctx->timerList;
  ctx->timerList = timer;
}

// Walks the links themselves, so the head needs no special case. The record is freed, so the
// caller's pointer is dead afterwards; a timer not in the list is only logged.
void fnWTP_KillTimer(WtpContext* ctx, WtpTimer* timer) {
  for (WtpTimer** pp = &ctx->timerList; *pp; pp = &(*pp)->next) {
    if (*pp == timer) {
      *pp = timer->next;
      wap_logf("kill timer of tid=%d\n", timer->mcb ? timer->mcb->tid : 0);
      wapstack::memFree(timer);
      return;
    }
  }
  wapstack::wap_logf_error("fatal error ,timer is lost\n");
}

void fnWTP_StopTimer(WtpTimer* timer) {
  // Zero is also the count that fnWTP_ProcessTimerEvent treats as due, so a block left active
  // without a new arming gets its last event again on the next pass.
  if (timer) timer->ticks = 0;
}

void fnWTP_ArmTimer(T_WAP_MCB* mcb, WtpTimerSetting setting) {
  if (!mcb || !mcb->timer) return;
  // A block has one timer and one event: arming replaces whatever was pending.
  mcb->timer->event = setting.event;
  mcb->timer->ticks = setting.ticks;
}

void fnWTP_CheckTimer(WtpContext* ctx) {
  for (WtpTimer* t = ctx->timerList; t; t = t->next)
    if (t->ticks > 0) t->ticks--;
  wap_logf("fnWTP_CheckTimer in\n");
}

void fnWTP_ProcessTimerEvent(WtpContext* ctx) {
  wap_logf("enter process_timer\n");
  // The link is read after the handler returns, so a handler must not free its timer record; the
  // ones here just clear active.
  for (WtpTimer* t = ctx->timerList; t; t = t->next) {
    if (t->ticks == 0 && t->mcb && t->mcb->active)
      fnWTP_Dispatch(ctx, static_cast<uint8_t>(t->event), static_cast<uint8_t>(t->mcb->wtpState), t->mcb, nullptr);
  }
  wap_logf("leave process_timer\n");
}

int32_t fnWTP_TimerToR_IniResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  // With the default maxRcr of 3 and rcr starting at 0, three expiries retransmit and the fourth
  // gives up.
  if (m->rcr < ctx->maxRcr) {
    m->rcr++;
    fnWTP_ArmTimer(m, kWtpArmRetransmission);
    // The order matters: a peer verifying the TID needs the Tok Ack, not the Invoke. The group
    // branches are reached once lastSentPkt is gone, which an accepted result segment sees to.
    if (m->tidOkSent) {
      fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 1, 1, m->tid);
    } else if (m->lastSentPkt) {
      fnWTP_SendInvoke(ctx, fnWTP_PeerOf(m), 1, m, m->lastSentPkt);
    } else if (m->lastAckKind == 1) {
      fnWTP_SendGroupAck(ctx, fnWTP_PeerOf(m), 0, 1, m->tid, m->groupBasePsn);
      m->groupAckCount++;
    } else if (m->lastAckKind == 2) {
      fnWTP_SendNegativeAck(ctx, 1, m);
    } else if (m->resultPkt) {
      // A segmented result has begun and nothing has been asked for yet:
      // the NAck names what the group still lacks.
      fnWTP_SendNegativeAck(ctx, 0, m);
      m->lastAckKind = 2;
    }
    wap_logf("retramission timeout,transmit again\n");
    return 0;
  }
  // Given up, also in the middle of a segmented result: what has arrived
  // of it is not the result, so it is never delivered as one.
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  fnWTP_Indicate(ctx, EV_AbortInd, m, nullptr);
  m->active = 0;
  return 0;
}

int32_t fnWTP_TimerToR_ResResultResWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  if (m->rcr < ctx->maxRcr) {
    m->rcr++;
    // The kept Result goes out again with RID set, marking it as a repeat.
    fnWTP_SendResult(ctx, fnWTP_PeerOf(m), 1, m->lastSentPkt, m->tid);
    fnWTP_ArmTimer(m, kWtpArmResultSent);
    wap_logf("retramission timeout,transmit again\n");
    return 0;
  }
  fnWTP_Indicate(ctx, EV_AbortInd, m, nullptr);
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  m->active = 0;
  wapstack::wap_logf_error("retramission timeout,give up\n");
  return 0;
}

int32_t fnWTP_TimerToA_IniResultResWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  // Without userAck the result is acknowledged here and the block enters its wait state; otherwise
  // the layer above gets more time, up to the limit on aec.
  if (!m->userAck) {
    fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid);
    fnWTP_ArmTimer(m, kWtpArmAckedByTimer);
    m->wtpState = WTP_IniWaitTimeout;
    fnOS_WapPktFree(m->lastSentPkt);
    m->lastSentPkt = nullptr;
    return 0;
  }
  if (m->aec > kWtpMaxAckWaits) {
    fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, kWtpReasonNoResponse);
    m->active = 0;
  } else {
    m->aec++;
    fnWTP_ArmTimer(m, kWtpArmAckWaitAgain);
  }
  return 0;
}

int32_t fnWTP_TimerToW(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  // Only marks the block as ended; its memory is released elsewhere, after the timer list has been
  // walked.
  m->active = 0;
  wap_logf("wait time out\n");
  return 0;
}
