// The WTP initiator: Invoke, TID verification answer, Ack and Result,
// acknowledgement, aborts and local errors.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wdp/wdp.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"
#include "wtp/wtp_timers.h"

namespace {

// Copies the whole Invoke buffer (length bytes) for the Segmented Invokes
// that follow its first packet of s bytes. False when there is no memory;
// the block then keeps no copy.
bool keepInvoke(T_WAP_MCB* m, const uint8_t* data, int64_t length, int32_t s) {
  // The old copy goes first, so a block owns at most one Invoke copy however often this runs.
  wapstack::memFree(m->invokeHead);
  m->invokeHead = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(length)));
  if (!m->invokeHead) {
    m->invokeHeadLength = 0;
    m->invokeRemaining = 0;
    return false;
  }
  std::memcpy(m->invokeHead, data, static_cast<size_t>(length));
  m->invokeHeadLength = static_cast<int32_t>(length);
  m->invokeRemaining = static_cast<int32_t>(length - s);
  // Rounds up to the number of packets still to follow the first. With length 3004 and s 1300,
  // 1704 bytes remain and (1704 + 1299) / 1300 gives 2.
  m->segmentCount = static_cast<uint8_t>((m->invokeRemaining + s - 1) / s);
  return true;
}

}  // namespace

void fnWTP_SendInvoke(WtpContext* ctx, const WapAddress* address, int32_t rid, T_WAP_MCB* m, WapPkt* pkt) {
  if (!pkt) return;
  if (!pkt->data) {  // nothing to send; the packet is ours to release
    if (pkt != m->lastSentPkt) fnOS_WapPktFree(pkt);
    return;
  }
  if (rid == 0 && m->sendGroupOption) {
    uint32_t pdu = pkt->remaining;
    auto* buf = static_cast<uint8_t*>(wapstack::memCalloc(1, static_cast<size_t>(pdu) + 8));
    if (!buf) {  // out of memory: the Invoke is dropped, the timers give up on it
      if (pkt != m->lastSentPkt) fnOS_WapPktFree(pkt);
      return;
    }
    buf[4] = fnWTP_TpiByte(false, kWtpTpiOption, 3);
    buf[5] = kWtpOptMaxGroup;
    buf[6] = static_cast<uint8_t>((m->maxGroupSize >> 8) & 0xFF);
    buf[7] = static_cast<uint8_t>(m->maxGroupSize & 0xFF);
    if (pdu) std::memcpy(buf + 8, pkt->cursor, pdu);
    wapstack::memFree(pkt->data);
    pkt->data = buf;
    pkt->remaining = pdu + 4;
    pkt->size = pdu + 8;
    pkt->cursor = buf + 8;
  }
  if (rid == 0) {
    m->bytesSent += pkt->remaining;
    ctx->bytesSent += pkt->remaining;
  }
  uint8_t b0;
  if (m->lastSentPkt) b0 = m->lastSentPkt->data[0] & kWtpCon;
  else b0 = m->sendGroupOption ? kWtpCon : 0;
  b0 = static_cast<uint8_t>(b0 | (m->gtr ? kWtpGtr : 0) | (m->ttr ? kWtpTtr : 0));
  if (rid == 1 && m->psn > 1) {  // a lost segment again: a Segmented Invoke with its PSN
    b0 |= fnWTP_PduByte(kWtpPduSegInvoke) | kWtpRid;
    pkt->data[3] = static_cast<uint8_t>(m->psn - 1);
  } else {
    b0 |= static_cast<uint8_t>(fnWTP_PduByte(kWtpPduInvoke) | (rid & kWtpRid));
    pkt->data[3] = static_cast<uint8_t>((m->tidNew ? kWtpTidNew : 0) | (m->userAck ? kWtpUserAck : 0) |
                                        (m->transClass & kWtpClassMask));
  }
  pkt->data[0] = b0;
  pkt->data[1] = static_cast<uint8_t>(m->tid >> 8);
  pkt->data[2] = static_cast<uint8_t>(m->tid & 0xFF);

  int64_t r = pkt->remaining;
  int32_t s = ctx->segmentSize ? ctx->segmentSize : 1300;
  if (r - 4 > s) {
    // Keep the whole buffer: the Segmented Invokes carry the rest of it.
    // Without memory for the copy the first packet does not go out either:
    // the retransmission timer tries again.
    bool kept = (rid != 0 && m->invokeHead) || keepInvoke(m, pkt->data, r + 4, s);
    if (kept) fnWDP_Send(ctx->port, pkt->data, address, s);
  } else {
    fnWDP_Send(ctx->port, pkt->data, address, static_cast<int32_t>(r + 4));
  }
  if (m->transClass == 0) {
    if (pkt != m->lastSentPkt) fnOS_WapPktFree(pkt);
  } else if (!m->lastSentPkt) {
    m->lastSentPkt = pkt;
  } else if (pkt != m->lastSentPkt) {
    fnOS_WapPktFree(pkt);
  }
}

int32_t fnWTP_InvokeReq_IniNull(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  if (fnWTP_TakesTidNew(ctx, m->tid)) m->tidNew = 1;
  fnWTP_SendInvoke(ctx, fnWTP_PeerOf(m), 0, m, pkt);
  if (m->transClass == 0) {
    m->active = 0;
    return 0;
  }
  m->rcr = 0;
  fnWTP_ArmTimer(m, kWtpArmRetransmission);
  m->wtpState = WTP_IniResultWait;
  return 0;
}

int32_t fnWTP_RcvAck_IniResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnWTP_StopTimer(m->timer);
  if (m->tidVerify) {
    if (fnPUB_MCB_Find(ctx, nullptr, m->tid)) {
      m->tidNew = 0;
      m->tidOkSent = 1;
      fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 1, 0, m->tid);
      m->rcr++;
      fnWTP_ArmTimer(m, kWtpArmTidOkSent);
    } else {
      fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, kWtpReasonInvalidTid);
      m->active = 0;
    }
    fnOS_WapPktFree(pkt);
    return 0;
  }
  if (m->transClass != 2) {
    fnWTP_Indicate(ctx, EV_InvokeCnf, m, pkt);
    m->active = 0;
    return 0;
  }
  if (!m->segmented) {
    m->invokeCnfDone = 1;
    fnWTP_Indicate(ctx, EV_InvokeCnf, m, pkt);
    return 0;
  }
  fnWTP_SegInvokeGroupAck(ctx, m);
  fnOS_WapPktFree(pkt);
  return 0;
}

void fnWTP_DeliverResult(WtpContext* ctx, T_WAP_MCB* m) {
  fnWTP_ArmTimer(m, kWtpArmResultDelivered);
  m->wtpState = WTP_IniResultResWait;
  WapPkt* r = m->resultPkt;
  m->resultPkt = nullptr;
  if (!m->invokeCnfDone) {
    m->invokeCnfDone = 1;
    fnWTP_Indicate(ctx, EV_InvokeCnf, m, nullptr);
  }
  fnWTP_Indicate(ctx, EV_ResultInd, m, r);
}

int32_t fnWTP_RcvResult_IniResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  fnWTP_StopTimer(m->timer);
  if (m->segmented) {
    fnWTP_SegResultFirst(ctx, m, pkt);
    return 0;
  }
  m->bytesReceived += pkt->remaining;
  ctx->bytesReceived += pkt->remaining;
  if (m->resultPkt) {
    fnOS_WapPktFree(m->resultPkt);
    m->resultPkt = pkt;
    return 0;
  }
  m->resultPkt = pkt;
  fnWTP_DeliverResult(ctx, m);
  return 0;
}

int32_t fnWTP_RcvResult_IniWaitTimeout(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  if (m->rid == 1) fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 1, m->tid);
  fnOS_WapPktFree(pkt);
  return 0;
}

int32_t fnWTP_ResultRes(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  m->wtpState = WTP_IniWaitTimeout;
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  fnWTP_SendAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid);
  fnWTP_ArmTimer(m, kWtpArmResultAcked);
  return 0;
}

int32_t fnWTP_AbortReq(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(pkt);
  fnWTP_StopTimer(m->timer);
  fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortUser, m->tid, m->abortReason);
  m->active = 0;
  return 0;
}

int32_t fnWTP_RcvAbort(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  fnWTP_StopTimer(m->timer);
  fnWTP_Indicate(ctx, EV_AbortInd, m, pkt);
  m->active = 0;
  return 0;
}

int32_t fnWTP_RcvError_Init(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  fnWTP_StopTimer(m->timer);
  fnWTP_SendAbort(ctx, fnWTP_PeerOf(m), kWtpAbortProvider, m->tid, m->abortReason);
  fnWTP_Indicate(ctx, EV_AbortInd, m, pkt);
  m->active = 0;
  return 0;
}
