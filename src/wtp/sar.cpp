// Segmentation of large invokes (groups of Segmented Invokes, group Acks and
// NAcks from the peer) and reassembly of segmented results.
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wdp/wdp.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"
#include "wtp/wtp_timers.h"

using wapstack::wap_logf;

namespace {

int32_t segSize(const WtpContext* ctx) { return ctx->segmentSize ? ctx->segmentSize : 1300; }

int32_t packetsPerGroup(const WtpContext* ctx, const T_WAP_MCB* m) {
  int32_t g = m->maxGroupSize / segSize(ctx);
  return g < 1 ? 1 : g;
}

uint32_t sessionNumber(const T_WAP_MCB* m) { return m->session ? m->session->serverSessionId : 0; }

void countBytes(WtpContext* ctx, T_WAP_MCB* m, const WapPkt* p) {
  m->bytesReceived += p->remaining;
  ctx->bytesReceived += p->remaining;
}

// Joins the group to the result. When there is no memory for the joined
// buffer, the packet that completed the group (held in *held) is dropped as
// if it had not arrived: the group stays incomplete and the retransmission
// timer asks for the packet again with a NAck. False in that case.
bool joinGroup(WtpContext* ctx, T_WAP_MCB* m, WapPkt** held) {
  if (fnWTP_ReAssembGroupPacket(m->resultPkt, m)) return true;
  WapPkt* p = *held;
  *held = nullptr;
  m->bytesReceived -= p->remaining;
  ctx->bytesReceived -= p->remaining;
  fnOS_WapPktFree(p);
  fnWTP_ArmTimer(m, kWtpArmGroupWait);
  m->lastAckKind = 2;
  return false;
}

// Whether the current group's end (a packet with GTR or TTR) has arrived.
bool groupEndKnown(const T_WAP_MCB* m) {
  return m->groupContinued ? m->groupLastPsn != m->groupBasePsn : m->groupLastPsn != 0;
}

// Whether PSN p (above groupBasePsn) has a slot in the current group: one
// of its five, and not past its end once that is known.
bool inGroup(const T_WAP_MCB* m, uint8_t p) {
  if (p - m->groupBasePsn > kWtpSlots) return false;
  return !groupEndKnown(m) || p <= m->groupLastPsn;
}

// The packet with PSN p, just stored, ends the current group (last of the
// message when ttr). Packets stored beyond it came ahead of this group's
// end and belong to a later group: they are dropped, so none is left in a
// slot that is not its own once the group is joined.
// The group Ack of a complete group. A group that completes is progress:
// the retransmission counter starts again, so the limit bounds the
// retransmissions without progress, not those of the whole result.
void ackCompleteGroup(WtpContext* ctx, T_WAP_MCB* m, uint8_t psn) {
  fnWTP_SendGroupAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid, psn);
  m->rcr = 0;
  m->groupAckCount = 0;
}

void dropSlotsFrom(WtpContext* ctx, T_WAP_MCB* m, int32_t first) {
  for (int32_t i = first; i < kWtpSlots; ++i) {
    WapPkt*& slot = m->segmentSlots[i];
    if (!slot) continue;
    m->bytesReceived -= slot->remaining;
    ctx->bytesReceived -= slot->remaining;
    fnOS_WapPktFree(slot);
    slot = nullptr;
  }
}

void endGroupAt(WtpContext* ctx, T_WAP_MCB* m, uint8_t p, bool ttr) {
  m->groupLastPsn = p;
  m->groupEndFlags = ttr ? 1 : 0;
  m->groupCount = static_cast<uint8_t>(m->groupContinued ? p - m->groupBasePsn : p + 1);
  dropSlotsFrom(ctx, m, p - m->groupBasePsn);
}

}  // namespace

void fnWTP_SendSegInvoke(WtpContext* ctx, const WapAddress* address, int32_t rid, T_WAP_MCB* m) {
  const int32_t s = segSize(ctx);
  for (int32_t c = packetsPerGroup(ctx, m); c >= 1; --c) {
    // What the next segment carries, worked out before anything changes: a
    // packet that cannot be allocated leaves the transaction as it was.
    const uint8_t* src = nullptr;
    int32_t n = 0;
    bool last = false;
    int64_t headOff = static_cast<int64_t>(m->psn) * s;
    bool fromHead = m->invokeHead && m->invokeRemaining > 0 && headOff < m->invokeHeadLength;
    if (fromHead) {
      n = m->invokeRemaining < s ? m->invokeRemaining : s;
      if (n > m->invokeHeadLength - headOff) n = static_cast<int32_t>(m->invokeHeadLength - headOff);
      src = m->invokeHead + headOff;
      last = headOff + n >= m->invokeHeadLength && (!m->bodyData || m->bodyRemaining <= 0);
    } else {
      if (m->bodyRemaining <= 0 || !m->bodyData || !m->bodyStart) break;
      int64_t off = (static_cast<int64_t>(m->psn) - 1 - m->segmentCount) * s;
      if (off < 0 || off >= m->bodyLength) break;
      n = m->bodyRemaining < s ? m->bodyRemaining : s;
      if (n > m->bodyLength - off) n = static_cast<int32_t>(m->bodyLength - off);
      src = m->bodyStart + off;
      last = m->bodyRemaining - n <= 0 || off + n >= m->bodyLength;
    }
    WapPkt* p = fnOS_WapPktAlloc(static_cast<uint32_t>(n));
    if (!p) break;
    m->gtr = c == 1 ? 1 : 0;
    if (last) {
      m->gtr = 0;
      m->ttr = 1;
    }
    if (fromHead) {
      m->invokeRemaining -= n;
      if (headOff + n >= m->invokeHeadLength) m->invokeRemaining = 0;
    } else {
      m->bodyRemaining -= n;
    }
    p->data[0] = static_cast<uint8_t>(fnWTP_PduByte(kWtpPduSegInvoke) | (m->gtr ? kWtpGtr : 0) |
                                      (m->ttr ? kWtpTtr : 0) | (rid & kWtpRid));
    p->data[1] = static_cast<uint8_t>(m->tid >> 8);
    p->data[2] = static_cast<uint8_t>(m->tid & 0xFF);
    p->data[3] = m->psn;
    if (n) std::memcpy(p->data + 4, src, static_cast<size_t>(n));
    wap_logf("fnWTP_SendSegInvoke send tid=%d,psn=%d\n", m->tid, m->psn);
    m->psn++;
    if (m->bodyRemaining <= 0) m->bodyData = nullptr;
    fnOS_WapPktFree(m->lastSentPkt);
    m->lastSentPkt = p;
    p->remaining = static_cast<uint32_t>(n);
    p->cursor = p->data + 4;
    if (rid == 0) {
      m->bytesSent += static_cast<uint32_t>(n);
      ctx->bytesSent += static_cast<uint32_t>(n);
    }
    fnWDP_Send(ctx->port, p->data, address, n + 4);
    if (m->nackReceived || m->ttr) break;
  }
}

void fnWTP_SegInvokeGroupAck(WtpContext* ctx, T_WAP_MCB* m) {
  bool next = m->tpiPsn > m->ackedPsn || (m->tpiPsn == 0 && m->ackedPsn == 0 && m->resumePsn != 0);
  if (!next) return;
  if (m->ackedPsn == 0) m->resumePsn = 0;
  m->ackedPsn = m->tpiPsn;
  fnWTP_ArmTimer(m, kWtpArmGroupSent);
  wap_logf("fnWTP_RcvAck_IniResultWait send tid=%d,psn=%d\n", m->tid, m->psn);
  fnWTP_SendSegInvoke(ctx, fnWTP_PeerOf(m), 0, m);
}

int32_t fnWTP_RcvNAck_IniResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  wap_logf("RcvNAck_IniResultWait enter\n");
  if (m->nackList) {
    uint8_t gtr = m->gtr, ttr = m->ttr;
    int32_t mgs = m->maxGroupSize;
    WapPkt* kept = m->lastSentPkt;
    int32_t g = packetsPerGroup(ctx, m);
    int32_t s = segSize(ctx);
    m->maxGroupSize = 10240;
    m->lastSentPkt = nullptr;
    while (m->nackList) {
      WtpNackNode* node = m->nackList;
      m->psn = node->psn;
      m->gtr = m->ttr = 0;
      if (!((m->psn % g) != 0 && m->bodyResume != 0))
        m->bodyRemaining = m->bodyLength - (static_cast<int32_t>(m->psn) - 1) * s;
      // A signed byte: held at its top so a stream of NAcks cannot wrap it
      // below the retransmission limit.
      if (m->resumePsn == m->psn) m->rcr = static_cast<int8_t>(m->rcr > 125 ? 127 : m->rcr + 2);
      wap_logf("resend psn=0x%x\n", m->psn);
      fnWTP_ArmTimer(m, kWtpArmGroupSent);
      fnWTP_SendSegInvoke(ctx, fnWTP_PeerOf(m), 1, m);
      m->nackList = node->next;
      wapstack::memFree(node);
    }
    fnOS_WapPktFree(m->lastSentPkt);
    m->lastSentPkt = kept;
    m->maxGroupSize = mgs;
    m->gtr = gtr;
    m->ttr = ttr;
    m->bodyRemaining = m->bodyResume;
    if (m->bodyRemaining > 0 && !m->bodyData) m->bodyData = m->bodyStart;
  }
  fnOS_WapPktFree(pkt);
  m->psn = m->resumePsn;
  m->nackReceived = 0;
  wap_logf("RcvNAck_IniResultWait exit\n");
  return 0;
}

int32_t fnWTP_IsMissingPacket(const WapPkt* resultPkt, const T_WAP_MCB* r) {
  if (!resultPkt || !r || r->groupCount == 0) return 1;
  int32_t last;
  if (!r->groupContinued) {
    if (r->groupLastPsn == 0) return 1;
    last = r->groupCount - 2;
  } else {
    if (r->groupLastPsn == r->groupBasePsn) return 1;
    last = r->groupCount - 1;
  }
  if (last >= kWtpSlots) return 1;
  for (int32_t i = 0; i <= last; ++i)
    if (!r->segmentSlots[i]) return 1;
  return 0;
}

int32_t fnWTP_ReAssembGroupPacket(WapPkt* rp, T_WAP_MCB* r) {
  if (!rp || !r) return 0;
  int32_t n;
  if (!r->groupContinued) n = r->groupCount - 1;
  else n = r->groupLastPsn - r->groupBasePsn;
  if (n < 0) n = 0;
  if (n > kWtpSlots) n = kWtpSlots;
  uint64_t total = rp->size + 5;
  for (int32_t i = 0; i < n; ++i)
    if (r->segmentSlots[i]) total += r->segmentSlots[i]->remaining;
  if (total > 0x7FFFFFFF) return 0;
  auto* buf = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(total)));
  if (!buf) return 0;
  size_t off = static_cast<size_t>(rp->cursor - rp->data);
  size_t used = off + rp->remaining;
  std::memcpy(buf, rp->data, used);
  for (int32_t i = 0; i < n; ++i) {
    WapPkt* s = r->segmentSlots[i];
    if (!s) continue;
    std::memcpy(buf + used, s->cursor, s->remaining);
    used += s->remaining;
    rp->remaining += s->remaining;
    fnOS_WapPktFree(s);
    r->segmentSlots[i] = nullptr;
  }
  wapstack::memFree(rp->data);
  rp->data = buf;
  rp->cursor = buf + off;
  rp->size = static_cast<uint32_t>(total);
  if (!r->groupContinued) r->groupContinued = 1;
  return 1;
}

void fnWTP_SendNegativeAck(WtpContext* ctx, int32_t rid, T_WAP_MCB* m) {
  uint8_t b[4 + kWtpSlots + 1];
  int32_t count = 0;
  if (!m->resultPkt) {
    b[4] = 0;
    count = 1;
  } else {
    int32_t mslots;
    if (!m->groupContinued) mslots = m->groupLastPsn == m->groupBasePsn ? m->groupCount : m->groupCount - 1;
    else mslots = m->groupCount;
    if (mslots > kWtpSlots) {
      if (!(m->groupContinued && m->groupLastPsn != m->groupBasePsn)) fnWTP_StopTimer(m->timer);
      return;
    }
    bool allFilled = true;
    for (int32_t i = 0; i < mslots; ++i)
      if (!m->segmentSlots[i]) allFilled = false;
    if (m->groupContinued && m->groupLastPsn == m->groupBasePsn && allFilled) {
      b[4] = static_cast<uint8_t>(m->groupBasePsn + mslots + 1);
      count = 1;
    } else {
      for (int32_t i = 0; i < mslots; ++i)
        if (!m->segmentSlots[i]) b[4 + count++] = static_cast<uint8_t>(m->groupBasePsn + 1 + i);
    }
  }
  b[0] = static_cast<uint8_t>(fnWTP_PduByte(kWtpPduNAck) | (rid & kWtpRid));
  b[1] = static_cast<uint8_t>(m->tid >> 8);
  b[2] = static_cast<uint8_t>(m->tid & 0xFF);
  b[3] = static_cast<uint8_t>(count);
  fnWDP_Send(ctx->port, b, fnWTP_PeerOf(m), 4 + count);
}

// First packet of a segmented result (the Result PDU with TTR clear).
void fnWTP_SegResultFirst(WtpContext* ctx, T_WAP_MCB* m, WapPkt* pkt) {
  if (m->resultPkt) {
    fnOS_WapPktFree(pkt);
    return;
  }
  m->resultPkt = pkt;
  countBytes(ctx, m, pkt);
  if (m->gtr) {  // a group by itself: what came before it belongs to later groups
    dropSlotsFrom(ctx, m, 0);
    fnWTP_ArmTimer(m, kWtpArmGroupWait);
    ackCompleteGroup(ctx, m, 0);
    m->groupBasePsn = 0;
    m->groupLastPsn = 0;
    m->groupCount = 1;
    m->groupContinued = 1;
    m->lastAckKind = 1;
    return;
  }
  if (m->groupCount == 0) {
    fnWTP_ArmTimer(m, kWtpArmFirstPacket);
    m->groupCount = 1;
    return;
  }
  if (fnWTP_IsMissingPacket(m->resultPkt, m)) {
    fnWTP_ArmTimer(m, kWtpArmGroupWait);
    m->lastAckKind = 2;
    return;
  }
  if (!joinGroup(ctx, m, &m->resultPkt)) return;
  fnWTP_ArmTimer(m, kWtpArmGroupWait);
  ackCompleteGroup(ctx, m, m->groupLastPsn);
  if (m->groupEndFlags == 0) {
    m->groupBasePsn = m->groupLastPsn;
    m->lastAckKind = 1;
  } else {
    fnWTP_DeliverResult(ctx, m);
  }
}

int32_t fnWTP_RcvSegResult_IniResultWait(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  if (!CanContinue(m, pkt)) return 0;
  WtpContext* ctx = m->wtp;
  uint8_t p = m->psn;
  // A segment has a slot only by its PSN: one beyond the current group's
  // slots belongs to a later group and is dropped untouched (the peer sends
  // it again once this group is acknowledged, or when it is NAcked).
  if (p > m->groupBasePsn && !inGroup(m, p)) {
    fnOS_WapPktFree(pkt);
    return 0;
  }
  fnWTP_StopTimer(m->timer);
  fnOS_WapPktFree(m->lastSentPkt);
  m->lastSentPkt = nullptr;
  if (p <= m->groupBasePsn) {
    fnWTP_SendGroupAck(ctx, fnWTP_PeerOf(m), 0, 0, m->tid, m->groupBasePsn);
    fnOS_WapPktFree(pkt);
    return 0;
  }
  wap_logf("session %d recv psn=0x%x\n\r", static_cast<int>(sessionNumber(m)), p);
  int32_t k = p - m->groupBasePsn;
  int32_t kind = m->gtr * 2 + m->ttr;
  if (kind == 3) {
    fnWTP_ArmTimer(m, kWtpArmGroupWait);
    fnOS_WapPktFree(pkt);
    return 0;
  }
  if (m->segmentSlots[k - 1]) {  // a duplicate
    fnOS_WapPktFree(pkt);
    return 0;
  }
  m->segmentSlots[k - 1] = pkt;
  countBytes(ctx, m, pkt);
  if (kind != 0) endGroupAt(ctx, m, p, kind == 1);
  auto ackGroup = [&](uint8_t psn) { ackCompleteGroup(ctx, m, psn); };
  if (kind == 0) {
    if (!m->groupContinued) {
      if (p >= m->groupCount) m->groupCount = static_cast<uint8_t>(p + 1);
    } else if (m->groupCount == 1) {
      m->groupCount = 2;
    }
    if (fnWTP_IsMissingPacket(m->resultPkt, m)) {
      fnWTP_ArmTimer(m, kWtpArmGroupWait);
      m->lastAckKind = 2;
      return 0;
    }
    if (!joinGroup(ctx, m, &m->segmentSlots[k - 1])) return 0;
    fnWTP_ArmTimer(m, kWtpArmGroupComplete);
    if (m->groupEndFlags == 0) {
      m->groupBasePsn = m->groupLastPsn;
      ackGroup(m->groupLastPsn);
      m->lastAckKind = 1;
    } else {
      ackGroup(m->groupLastPsn);
      fnWTP_DeliverResult(ctx, m);
    }
    return 0;
  }
  if (kind == 1) {
    if (fnWTP_IsMissingPacket(m->resultPkt, m)) {
      fnWTP_SendNegativeAck(ctx, 0, m);
      fnWTP_ArmTimer(m, kWtpArmGroupWait);
      m->lastAckKind = 2;
      return 0;
    }
    if (!joinGroup(ctx, m, &m->segmentSlots[k - 1])) return 0;
    ackGroup(p);
    fnWTP_DeliverResult(ctx, m);
    return 0;
  }
  // kind 2: last packet of a group
  if (fnWTP_IsMissingPacket(m->resultPkt, m)) {
    fnWTP_SendNegativeAck(ctx, 0, m);
    m->lastAckKind = 2;
    fnWTP_ArmTimer(m, kWtpArmGroupWait);
    return 0;
  }
  if (!joinGroup(ctx, m, &m->segmentSlots[k - 1])) return 0;
  m->groupBasePsn = m->groupLastPsn;
  ackGroup(p);
  m->lastAckKind = 1;
  fnWTP_ArmTimer(m, kWtpArmGroupComplete);
  return 0;
}
