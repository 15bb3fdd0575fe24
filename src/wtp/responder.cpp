// The WTP responder: transactions the gateway starts (confirmed pushes and
// the gateway's Disconnect), with TID verification and acknowledgement.
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"
#include "wtp/wtp_timers.h"

namespace {

// Carries a transaction started by the peer from its first Invoke to its end, through handlers
// chosen by event and wtpState. An Invoke whose TID is accepted goes up at once; otherwise it is
// held in lastSentPkt until the peer's Ack confirms the TID. The same field later holds the Result
// for retransmission, so dropKept clears the pointer as it frees the packet. Past the CanContinue
// check, a handler frees its packet, keeps it there or gives it to fnWTP_Indicate, and it ends the
// transaction by clearing active.
void dropKept(T_WAP_MCB* m) {
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
}
}  // namespace

int32_t fnWTP_RcvInvoke_ResListen(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  // Class 0 expects no answer, so the transaction ends as soon as the Invoke has been handed up.
  if (m->transClass == 0) {
    fnWTP_Indicate(ctx, EV_InvokeInd, m, pkt);
    m->active = 0;
    return 0;
  }
  if (fnWTP_IsTidValid(ctx, m)) {
    // State and timer are set before the upcall, because fnWTP_Send picks the handler for an
    // answer by wtpState.
    m->wtpState = WTP_ResInvokeRespWait;
    fnWTP_ArmTimer(m, kWtpArmInvokeIndicated);
    fnWTP_Indicate(ctx, EV_InvokeInd, m, pkt);
    return 0;
  }
  // Tve is set and RID clear: the peer is asked to confirm the TID before the layer above hears of
  // the Invoke.
  fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 1, 0, m->tid);
  m->wtpState = WTP_ResTidWait;
  dropKept(m);
  m->lastSentPkt = pkt;
  fnWTP_ArmTimer(m, kWtpArmTidWait);
  return 0;
}

int32_t fnWTP_RcvInvoke_ResTidWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  if (!pkt) {  // the wait ran out: the WSP layer never saw the Invoke
    dropKept(m);
    m->active = 0;
    return 0;
  }
  // Only a repeat marked with RID renews the question and the wait. The new copy is freed either
  // way, since the first one is still held.
  if (m->rid) {
    fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 1, 1, m->tid);
    fnWTP_ArmTimer(m, kWtpArmTidWait);
  }
  fnOS_WapPktFree(pkt);
  return 0;
}

int32_t fnWTP_RcvInvoke_ResResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  // A repeat is answered only after a timer handler has sent an Ack and set ackSent; before that
  // it is dropped.
  if (m->rid && m->ackSent == 1) fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 1, 1, m->tid);
  fnOS_WapPktFree(pkt);
  return 0;
}

void fnWTP_AckPushAgain(WtpContext* ctx, const WapAddress* peer, uint16_t tid) {
  fnWTP_SendAck(ctx, peer, 0, 1, tid);
}

// In ResWaitTimeout only when no record could be kept for the transaction
// (finished.cpp); the record answers the same repeats the same way.
int32_t fnWTP_RcvInvoke_ResWaitTimeout(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  dropKept(m);
  // The timer is not armed again here, so repeats do not prolong the wait.
  if (m->transClass == 1 && m->rid && m->tid != 0) fnWTP_AckPushAgain(ctx, fnWTP_PeerOf(m), m->tid);
  return 0;
}

int32_t fnWTP_RcvAck_ResWaitTimeout(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  if (m->transClass == 1 && m->tidVerify) fnWTP_AckPushAgain(ctx, fnWTP_PeerOf(m), m->tid);
  return 0;
}

int32_t fnWTP_RcvAck_ResTidWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  // An Ack without the TID confirmation changes nothing, and the Invoke stays held.
  if (m->tidVerify && (m->transClass == 1 || m->transClass == 2)) {
    fnWTP_SetTid(ctx, m);
    fnWTP_ArmTimer(m, kWtpArmInvokeIndicated);
    m->wtpState = WTP_ResInvokeRespWait;
    WapPkt* held = m->lastSentPkt;
    // fnWTP_Indicate takes the packet, so the block must let go of it first, or a later dropKept
    // would free it a second time.
    m->lastSentPkt = nullptr;
    fnWTP_Indicate(ctx, EV_InvokeInd, m, held);
  }
  return 0;
}

int32_t fnWTP_RcvAck_ResResultResWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  fnWTP_StopTimer(m->timer);
  // Clearing active is what ends the retransmissions, since fnWTP_ProcessTimerEvent passes over
  // inactive blocks.
  m->active = 0;
  fnOS_WapPktFree(pkt);
  return 0;
}

// No TR-Abort.ind is raised, because the Invoke is still held here and the layer above never
// learned of the transaction.
int32_t fnWTP_RcvAbort_ResTidWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  dropKept(m);
  fnWTP_StopTimer(m->timer);
  fnOS_WapPktFree(pkt);
  m->active = 0;
  return 0;
}

int32_t fnWTP_RcvError_ResListen(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  dropKept(m);
  // The reason comes from the block here, whereas the other error handlers always report a
  // protocol error.
  fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, m->abortReason);
  fnOS_WapPktFree(pkt);
  m->active = 0;
  return 0;
}

int32_t fnWTP_RcvError_ResTidWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  dropKept(m);
  fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, kWtpReasonProtoErr);
  fnOS_WapPktFree(pkt);
  m->active = 0;
  return 0;
}

int32_t fnWTP_RcvError_ResOther(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  dropKept(m);
  fnWTP_StopTimer(m->timer);
  fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, kWtpReasonProtoErr);
  // The abort is reported upwards, and the packet goes with it, so it must not be freed here.
  fnWTP_Indicate(ctx, EV_AbortInd, m, pkt);
  m->active = 0;
  return 0;
}

int32_t fnWTP_InvokeRes_ResInvokeRespWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  if (m->transClass == 1) {
    fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid);
    fnWTP_ArmTimer(m, kWtpArmPushAcked);
    m->wtpState = WTP_ResWaitTimeout;
    dropKept(m);
  } else if (m->transClass == 2) {
    // Class 2 sends no Ack yet, as the Result may follow soon and answer the Invoke itself. The
    // timer covers the case where it is late.
    fnWTP_ArmTimer(m, kWtpArmInvokeIndicated);
    m->wtpState = WTP_ResResultWait;
  }
  return 0;
}

int32_t fnWTP_TimerToA_ResInvokeRespWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  // Without userAck, WTP acknowledges on its own when the layer above has not answered in time.
  // With userAck only that layer may accept, so the wait is extended a limited number of times.
  if (m->transClass == 1 && !m->userAck) {
    fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid);
    fnWTP_ArmTimer(m, kWtpArmPushAcked);
    m->wtpState = WTP_ResWaitTimeout;
    dropKept(m);
  } else if (m->transClass == 2 && !m->userAck) {
    fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid);
    m->ackSent = 1;
    m->wtpState = WTP_ResResultWait;
  } else if (m->aec > kWtpMaxAckWaits) {
    // The limit is tested before aec is raised: with a limit of 2 and aec starting at 0, three
    // expiries extend the wait and the fourth aborts.
    fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, kWtpReasonNoResponse);
    m->active = 0;
  } else {
    m->aec++;
    fnWTP_ArmTimer(m, kWtpArmAckWaitAgain);
  }
  return 0;
}

int32_t fnWTP_TimerToA_ResResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid);
  // From now on a repeated Invoke with RID is acknowledged again by fnWTP_RcvInvoke_ResResultWait.
  m->ackSent = 1;
  return 0;
}

int32_t fnWTP_ResultReq(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnWTP_StopTimer(m->timer);
  m->rcr = 0;
  // The caller may pass the packet already kept; freeing it then would destroy the Result about to
  // be sent.
  if (m->lastSentPkt != pkt) dropKept(m);
  // The block keeps the Result so that fnWTP_TimerToR_ResResultResWait can send it again, with rcr
  // counting from zero.
  m->lastSentPkt = pkt;
  fnWTP_ArmTimer(m, kWtpArmResultSent);
  fnWTP_SendResult(ctx, fnWTP_PeerOf(m), 0, pkt, m->tid);
  m->wtpState = WTP_ResResultResWait;
  return 0;
}
