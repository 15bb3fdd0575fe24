// WTP PDU builders, TPI parsing, TID allocation and the TID cache.
#include <cstdlib>
#include <cstring>

#include "common/mem.h"
#include "wdp/wdp.h"
#include "wtp/wtp.h"
#include "wtp/wtp_pdu.h"

namespace {

// Byte 0 of an Ack: Tve/Tok and RID.
uint8_t ackByte(int32_t tok, int32_t rid) {
  // Only the low bit of tok counts, and rid is masked to its own bit, so neither argument can
  // spill into the PDU type.
  return static_cast<uint8_t>(fnWTP_PduByte(kWtpPduAck) | ((tok & 1) ? kWtpTveTok : 0) | (rid & kWtpRid));
}

}  // namespace

void fnWTP_SendAck(WtpContext* ctx, const WapAddress* address, int32_t tok, int32_t rid, uint16_t tid) {
  uint8_t b[3] = {ackByte(tok, rid), static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid & 0xFF)};
  fnWDP_Send(ctx->port, b, address, 3);
}

void fnWTP_SendGroupAck(WtpContext* ctx, const WapAddress* address, int32_t tok, int32_t rid, uint16_t tid,
                        uint8_t psn) {
  // PSN TPI (another TPI follows), then the Option TPI announcing our group size.
  uint8_t b[9] = {static_cast<uint8_t>(kWtpCon | ackByte(tok, rid)),
                  static_cast<uint8_t>(tid >> 8),
                  static_cast<uint8_t>(tid & 0xFF),
                  fnWTP_TpiByte(true, kWtpTpiPsn, 1),
                  psn,
                  fnWTP_TpiByte(false, kWtpTpiOption, 3),
                  kWtpOptMaxGroup,
                  static_cast<uint8_t>(kWtpMaxGroupSize >> 8),
                  static_cast<uint8_t>(kWtpMaxGroupSize & 0xFF)};
  fnWDP_Send(ctx->port, b, address, 9);
}

void fnWTP_SendAbort(WtpContext* ctx, const WapAddress* address, int32_t type, uint16_t tid, uint8_t reason) {
  uint8_t b[4] = {static_cast<uint8_t>(fnWTP_PduByte(kWtpPduAbort) | (type & kWtpAbortTypeMask)),
                  static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid & 0xFF), reason};
  fnWDP_Send(ctx->port, b, address, 4);
}

void fnWTP_SendResult(WtpContext* ctx, const WapAddress* address, int32_t rid, WapPkt* pkt, uint16_t tid) {
  if (!pkt || !pkt->data || pkt->size < kWtpShortHeader || pkt->remaining > pkt->size - kWtpShortHeader) return;
  pkt->data[0] = static_cast<uint8_t>(fnWTP_PduByte(kWtpPduResult) | kWtpGtr | kWtpTtr | (rid & kWtpRid));
  pkt->data[1] = static_cast<uint8_t>(tid >> 8);
  pkt->data[2] = static_cast<uint8_t>(tid & 0xFF);
  fnWDP_Send(ctx->port, pkt->data, address, static_cast<int32_t>(pkt->remaining + kWtpShortHeader));
}

// Walks the chain of TPIs, stores what concerns the transaction in mcb and returns the bytes
// consumed, at most limit. A short TPI with one data byte and Con clear returns 2.
int32_t fnPUB_ParseTpi(T_WAP_MCB* mcb, const uint8_t* tpis, int32_t limit) {
  if (!mcb || !tpis || limit <= 0) return 0;
  int32_t count = 0;
  while (count < limit) {
    uint8_t first = tpis[count];
    int32_t head = 1;
    int32_t len = first & kWtpTpiShortLengthMask;
    if (first & kWtpTpiLong) {
      // A long TPI cut off before its length byte cannot be skipped exactly, so everything left
      // counts as consumed.
      if (count + 1 >= limit) return limit;
      len = tpis[count + 1];
      head = 2;
    }
    const uint8_t* d = tpis + count + head;
    int32_t avail = limit - count - head;
    if (avail < 0) avail = 0;
    int32_t n = len < avail ? len : avail;  // data bytes actually present
    switch (fnWTP_TpiIdentity(first)) {
      case kWtpTpiError:
        if (n >= 1 && (d[0] & 0x0F) == kWtpErrorUnsupportedOption) mcb->sendGroupOption = 0;
        break;
      case kWtpTpiOption:
        if (n >= 1 && d[0] == kWtpOptMaxGroup) {
          uint64_t v = 0;
          for (int32_t i = 1; i < n; ++i) v = (v << 8) | d[i];
          // The peer can only lower the group size, not raise it. With n at least 2 there is a
          // value byte after the option id; 0x04 0x00 reads as 1024.
          if (n >= 2 && v <= static_cast<uint64_t>(mcb->maxGroupSize)) mcb->maxGroupSize = static_cast<int32_t>(v);
        }
        break;
      case kWtpTpiPsn:
        if (n >= 1) mcb->tpiPsn = d[0];
        break;
      default:
        break;
    }
    // Advances by the declared length, not by n, so a truncated TPI pushes count past limit and
    // ends the loop; the return clamps it.
    count += head + len;
    if (!(first & kWtpTpiCon)) break;
  }
  return count < limit ? count : limit;
}

uint16_t fnWTP_NextTid(WtpContext* ctx) {
  // 15 bits: the top bit of a TID on the wire is its direction. After the
  // last, the count starts again at 1, and the first Invoke sent with a
  // TID of the new round tells the peer (fnWTP_TakesTidNew).
  if (ctx->lastTid >= kWtpTidMax) {
    ctx->lastTid = 0;
    ctx->tidWrapped = 1;
  }
  ctx->lastTid = static_cast<uint16_t>(ctx->lastTid + 1);
  return ctx->lastTid;
}

bool fnWTP_TakesTidNew(WtpContext* ctx, uint16_t tid) {
  // A TID of the round before (a request that waited) is not the first of
  // the new round; the rounds lie a half window apart at least.
  if (!ctx->tidWrapped || tid >= kWtpTidWindow) return false;
  ctx->tidWrapped = 0;
  return true;
}

int32_t fnWTP_TidInWindow(uint16_t n, uint16_t last) {
  if (n == last) return 0;
  if (n > last) return (n - last) <= kWtpTidWindow ? 1 : 0;
  return (last - n) >= kWtpTidWindow ? 1 : 0;
}

WtpTidEntry* fnWTP_TidCached(WtpContext* ctx, T_WAP_MCB* mcb) {
  if (!mcb || !mcb->session) return nullptr;
  for (WtpTidEntry* e = ctx->tidCache; e; e = e->next)
    if (std::memcmp(&e->address, &mcb->session->peer, sizeof(WapAddress)) == 0) return e;
  return nullptr;
}

WtpTidEntry* fnWTP_AddTid(WtpContext* ctx, T_WAP_MCB* mcb, uint16_t tid) {
  auto* e = static_cast<WtpTidEntry*>(wapstack::memCalloc(1, sizeof(WtpTidEntry)));
  if (!e) return nullptr;
  e->address = *fnWTP_PeerOf(mcb);
  e->lastTid = tid;
  e->next = ctx->tidCache;
  ctx->tidCache = e;
  return e;
}

void fnWTP_SetTid(WtpContext* ctx, T_WAP_MCB* mcb) {
  WtpTidEntry* e = fnWTP_TidCached(ctx, mcb);
  if (e) e->lastTid = mcb->tid;
  else fnWTP_AddTid(ctx, mcb, mcb->tid);
}

int32_t fnWTP_IsTidValid(WtpContext* ctx, T_WAP_MCB* mcb) {
  if (!mcb) return 0;
  WtpTidEntry* e = fnWTP_TidCached(ctx, mcb);
  if (!mcb->tidNew) {
    if (!e) {
      fnWTP_AddTid(ctx, mcb, mcb->tid);
      return 1;
    }
    if (fnWTP_TidInWindow(mcb->tid, e->lastTid)) {
      e->lastTid = mcb->tid;
      return 1;
    }
    return 0;
  }
  if (e) e->lastTid = 0;
  else fnWTP_AddTid(ctx, mcb, 0);
  return 0;
}

void fnWTP_InitTimerTid(WtpContext* ctx) {
  // Timer records belong to their control blocks: the list is only unlinked.
  ctx->timerList = nullptr;
  for (WtpTidEntry* e = ctx->tidCache; e;) {
    WtpTidEntry* next = e->next;
    wapstack::memFree(e);
    e = next;
  }
  ctx->tidCache = nullptr;
}

void fnWTP_Init(WtpContext* ctx) {
  ctx->lastTid = 0;
  ctx->tidWrapped = 0;
  fnWTP_InitTimerTid(ctx);
}

void fnWTP_Clean(WtpContext* ctx) {
  WtpSession* s = ctx->session;
  if (!s) return;
  if (s->sessionMcb) s->sessionMcb->active = 0;
  for (T_WAP_MCB* m = s->transactions; m; m = m->next) m->active = 0;
  fnPUB_MCB_Free_Unused(ctx, 1);
  fnWTP_ClearFinished(s);
  fnWTP_ClearHeld(s);
  // Any timer left belongs to no listed block; release the records.
  for (WtpTimer* t = ctx->timerList; t;) {
    WtpTimer* next = t->next;
    wapstack::memFree(t);
    t = next;
  }
  ctx->timerList = nullptr;
  for (WtpTidEntry* e = ctx->tidCache; e;) {
    WtpTidEntry* next = e->next;
    wapstack::memFree(e);
    e = next;
  }
  ctx->tidCache = nullptr;
}
