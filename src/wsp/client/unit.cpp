// The Get and Post PDU builders, and connectionless WSP on port 9200.
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wapstack/wsp.h"
#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_pdu.h"

using wapstack::wap_logf;

namespace {

// The one request a connectionless reply may answer: the one holding the
// method slot, sent and not answered yet. TID bytes repeat every 256
// requests, so an answered request with the same byte is not a candidate.
WapRequest* requestInFlight(WspInstance* inst) {
  // A value other than 0 means the slot is free, so a late or repeated reply finds no request. The
  // receive functions below free it by setting methodSlots to 1.
  if (inst->methodSlots != 0) return nullptr;
  WapRequest* found = nullptr;
  for (WapRequest* q = inst->activeHead; q; q = q->next)
    if (q->status == 0) found = q;
  return found;
}

// ---- the deadline of the request in flight ----
// UDP loses datagrams, and nothing below connectionless WSP sends them
// again. By default a request has what a session's Invoke has before WTP
// gives up on it, WTP's retransmission interval for the first send and for
// each retransmission, and a GET is sent again as often as the Invoke would
// be, at the same spacing; a POST is never sent twice (the gateway would
// post it twice).

uint32_t unitDeadline(const WspInstance* inst) {
  if (inst->unitDeadlineMs) return inst->unitDeadlineMs;
  const uint64_t tries = static_cast<uint64_t>(inst->wtp.maxRcr > 0 ? inst->wtp.maxRcr : 0) + 1;
  const uint64_t ms = tries * static_cast<uint64_t>(kWtpArmRetransmission.ticks) * inst->wdp.timerTick;
  return ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
}

uint32_t unitResends(const WspInstance* inst, const WapRequest* r) {
  if (!r->desc || r->desc->method != kWspPduGet) return 0;
  if (inst->unitResends >= 0) return static_cast<uint32_t>(inst->unitResends);
  return inst->wtp.maxRcr > 0 ? static_cast<uint32_t>(inst->wtp.maxRcr) : 0;
}

// When the k-th resend (1 ...) falls due, in ms after the first send: the
// resends divide the deadline evenly.
uint32_t resendAt(const WspInstance* inst, const WapRequest* r, uint32_t k) {
  return static_cast<uint32_t>(uint64_t{unitDeadline(inst)} * k / (unitResends(inst, r) + 1));
}

void forgetDatagram(WapRequest* r) {
  wapstack::memFree(r->unitDatagram);
  r->unitDatagram = nullptr;
  r->unitDatagramLength = 0;
}

// The request has just been sent (or could not be): its deadline starts.
void startDeadline(WspInstance* inst, WapRequest* r) {
  forgetDatagram(r);
  r->unitSent = 1;
  r->unitSentAt = fnWDP_Now(&inst->wdp);
  r->unitResent = 0;
}

// The request in flight, when it has been sent.
WapRequest* sentInFlight(WspInstance* inst) {
  if (inst->connectType != 9200) return nullptr;
  WapRequest* r = requestInFlight(inst);
  return r && r->unitSent ? r : nullptr;
}

// Bytes left free in front of the PDU: one for the two connectionless ports, four for any other
// connectType. buildPdu starts writing behind them.
uint32_t reserveFor(const WspInstance* inst) {
  return inst->connectType == 9200 || inst->connectType == 2948 ? 1u : 4u;
}

// Builds type, URI length, [headers length], URI, [content type], headers.
int32_t buildPdu(WspInstance* inst, WapPkt** packet, uint8_t type, const char* url, char** headers,
                 uint32_t count, const char* contentType) {
  *packet = nullptr;
  if (!url || fnWSP_EncodeUrl(url) != 0) return WSP_ERR_URL;
  WspHeaderItem* items =
      (headers && count) ? fnWSP_EncodeHttpHeader(headers, static_cast<int32_t>(count), inst->omitProfile) : nullptr;
  uint32_t itemsLen = 0;
  for (WspHeaderItem* it = items; it; it = it->next) itemsLen += it->size;
  uint32_t urlLen = static_cast<uint32_t>(std::strlen(url));
  uint8_t ctByte = 0;
  const char* ctText = nullptr;
  uint32_t ctLen = 0;
  if (type == kWspPduPost) {
    if (!contentType) {
      ctByte = kWspFormUrlencoded;
      ctLen = 1;
    } else {
      int32_t n = SVC_wsp_encodeContentType(contentType);
      if (n >= 0 && n != kWspMmsMessageNumber) {
        ctByte = static_cast<uint8_t>(0x80 | n);
        ctLen = 1;
      } else {
        ctText = contentType;
        ctLen = static_cast<uint32_t>(std::strlen(contentType)) + 1;
      }
    }
  }
  uint32_t hdrLen = ctLen + itemsLen;
  uint32_t pdu = 1 + static_cast<uint32_t>(fnWAP_UintvarSize(urlLen)) + urlLen + itemsLen;
  if (type == kWspPduPost) pdu += static_cast<uint32_t>(fnWAP_UintvarSize(hdrLen)) + ctLen;
  uint32_t reserve = reserveFor(inst);
  WapPkt* p = fnOS_WapPktAlloc(pdu);  // pdu + 4 bytes: room for either reserve
  if (!p) {
    fnWSP_DestroyHeader(items);
    return WSP_ERR_INVALID;
  }
  uint8_t* w = p->data + reserve;
  *w++ = type;
  SVC_wsp_encodeUintvar(&w, urlLen);
  if (type == kWspPduPost) SVC_wsp_encodeUintvar(&w, hdrLen);
  std::memcpy(w, url, urlLen);
  w += urlLen;
  if (type == kWspPduPost) {
    if (ctText) {
      std::memcpy(w, ctText, ctLen);
      w += ctLen;
    } else {
      *w++ = ctByte;
    }
  }
  for (WspHeaderItem* it = items; it;) {
    WspHeaderItem* next = it->next;
    std::memcpy(w, it->name, it->size);
    w += it->size;
    fnWSP_ResultosExit(it);
    it = next;
  }
  p->cursor = p->data + reserve;
  p->remaining = pdu;
  p->size = reserve + pdu;
  *packet = p;
  return 0;
}

}  // namespace

int32_t fnMETHOD_MakeGetPdu(WspInstance* inst, WapPkt** packet, const char* url, char** headers, uint32_t count) {
  return buildPdu(inst, packet, kWspPduGet, url, headers, count, nullptr);
}

int32_t fnMETHOD_MakePostPdu(WspInstance* inst, WapPkt** packet, const char* url, char** headers, uint32_t count,
                             const char* contentType) {
  return buildPdu(inst, packet, kWspPduPost, url, headers, count, contentType);
}

int32_t fnWAP_UnitMethodInvoke(WspInstance* inst, int16_t tid, uint8_t method, const char* url, char** headers,
                               uint32_t count, const void* body, uint32_t bodyLength, const char* contentType) {
  wap_logf("fnWAP_UnitMethodInvoke \n");  // a line of its own, final space kept
  if (method != kWspPduGet && method != kWspPduPost) return 0;
  WapPkt* pkt = nullptr;
  int32_t err = method == kWspPduGet ? fnMETHOD_MakeGetPdu(inst, &pkt, url, headers, count)
                               : fnMETHOD_MakePostPdu(inst, &pkt, url, headers, count, contentType);
  if (err) {
    inst->lastError = err;
    return static_cast<int8_t>(err);
  }
  WapRequest* r = fnWAP_FindReq(inst, tid);
  if (r && r->basicChallenge == 1) {
    fnMETHOD_GetAuth(r, &pkt, method);
    r->basicChallenge = 0;
  }
  uint32_t total = 1 + pkt->remaining + (method == kWspPduPost && body ? bodyLength : 0);
  auto* out = static_cast<uint8_t*>(wapstack::memAlloc(total));
  if (!out) {  // lost for want of memory, as a datagram the network lost
    fnOS_WapPktFree(pkt);
    if (r) startDeadline(inst, r);
    return 0;
  }
  out[0] = static_cast<uint8_t>(tid & 0xFF);
  std::memcpy(out + 1, pkt->cursor, pkt->remaining);
  if (method == kWspPduPost && body && bodyLength) std::memcpy(out + 1 + pkt->remaining, body, bodyLength);
  fnOS_WapPktFree(pkt);
  uint32_t ip = 0;
  if (fnPUB_ParseIp(&ip, inst->gatewayIp) == 1) {
    WapAddress to{ip, 0, 9200};
    fnWDP_Send(&inst->wdp, out, &to, static_cast<int32_t>(total));
  }
  // Its deadline counts from this send (a new attempt after a challenge
  // starts it again); a GET keeps the datagram to send it again.
  if (r) {
    startDeadline(inst, r);
    if (unitResends(inst, r) > 0) {
      r->unitDatagram = out;
      r->unitDatagramLength = total;
      return 0;
    }
  }
  wapstack::memFree(out);
  return 0;
}

void fnWAP_UnitRunDue(WspInstance* inst) {
  WapRequest* r = sentInFlight(inst);
  if (!r) return;
  const uint32_t elapsed = fnWDP_Now(&inst->wdp) - r->unitSentAt;
  if (elapsed >= unitDeadline(inst)) {
    forgetDatagram(r);
    r->status = WSP_ERR_TIMEOUT;
    inst->methodSlots = 1;
    wapstack::wap_logf_error("Connectless tid=%d: no reply within %u ms\n", r->tid,
                             static_cast<unsigned>(unitDeadline(inst)));
    return;
  }
  // Resends missed by a caller that polled late are not made up for.
  uint32_t due = r->unitResent;
  while (due < unitResends(inst, r) && elapsed >= resendAt(inst, r, due + 1)) ++due;
  if (due == r->unitResent || !r->unitDatagram) return;
  r->unitResent = due;
  uint32_t ip = 0;
  if (fnPUB_ParseIp(&ip, inst->gatewayIp) == 1) {
    WapAddress to{ip, 0, 9200};
    wap_logf("Connectless tid=%d sent again (%u)\n", r->tid, static_cast<unsigned>(due));
    fnWDP_Send(&inst->wdp, r->unitDatagram, &to, static_cast<int32_t>(r->unitDatagramLength));
  }
  if (due >= unitResends(inst, r)) forgetDatagram(r);
}

uint32_t fnWAP_UnitMsUntilDue(WspInstance* inst) {
  WapRequest* r = sentInFlight(inst);
  if (!r) return UINT32_MAX;
  const uint32_t elapsed = fnWDP_Now(&inst->wdp) - r->unitSentAt;
  uint32_t at = unitDeadline(inst);
  if (r->unitDatagram && r->unitResent < unitResends(inst, r)) at = resendAt(inst, r, r->unitResent + 1);
  return elapsed >= at ? 0 : at - elapsed;
}

void fnWAP_UnitForget(WapRequest* r) {
  forgetDatagram(r);
  r->unitSent = 0;
}

extern "C" {

WAPSTACK_API int32_t SVC_wsp_setConnectionlessDeadline(WspInstance* inst, uint32_t ms) {
  if (!inst) return 0;
  inst->unitDeadlineMs = ms;
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_setConnectionlessResends(WspInstance* inst, int32_t n) {
  if (!inst) return 0;
  inst->unitResends = n < 0 ? -1 : n;
  return 1;
}

}  // extern "C"

void fnMETHOD_UnitWspRecv(WspInstance* inst, WapPkt* pkt) {
  if (!pkt) return;
  WapRequest* r = requestInFlight(inst);
  if (!r || pkt->remaining < 1 || pkt->cursor[0] != (static_cast<uint16_t>(r->tid) & 0xFF)) {
    fnOS_WapPktFree(pkt);  // no request waits for this TID
    return;
  }
  if (pkt->remaining >= 2 && pkt->cursor[1] != kWspPduReply) {
    wap_logf("Connectless Session %d dropped PDU type 0x%02x tid=%d\n",
             static_cast<int>(inst->session ? inst->session->serverSessionId : 0), pkt->cursor[1], r->tid);
    fnOS_WapPktFree(pkt);
    return;
  }
  uint8_t* hdr = nullptr;
  uint32_t hl = 0;
  if (pkt->remaining < 4) {
    fnOS_WapPktFree(pkt);
    return;
  }
  const uint8_t* q = pkt->cursor + 3;
  int32_t limit = static_cast<int32_t>(pkt->remaining - 3);
  int32_t n = wsp_expandUintVar(&q, &limit, &hl);
  if (n < 0 || hl > pkt->remaining - 3 - static_cast<uint32_t>(n)) {  // a reply we cannot read: dropped
    fnOS_WapPktFree(pkt);
    return;
  }
  hdr = pkt->cursor + 3 + n;
  if (!r->response) r->response = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
  if (r->response) r->response->status = pkt->cursor[2];
  WspHeaderItem* list = fnWAP_DecodeReplyHeaders(r, hdr, hl);
  uint32_t consumed = 3u + static_cast<uint32_t>(n) + hl;
  pkt->cursor += consumed;
  pkt->remaining -= consumed;
  if (r->basicChallenge == 1 && inst->authCallback) {
    WspHeaderItem* realm = fnWSP_QueryHeader(list, "WWW-Authenticate", 1);
    if (realm) {
      char* user = nullptr;
      char* password = nullptr;
      inst->authCallback(reinterpret_cast<const char*>(realm->value), &user, &password);
      SVC_wsp_setAuth(inst, r, reinterpret_cast<const char*>(realm->value), user, password);
      fnOS_WapPktFree(pkt);
      fnWSP_DestroyHeader(realm);
      fnWSP_DestroyHeader(list);
      if (!fnMETHOD_TakeAuthRetry(inst, r)) {  // failed; no longer in flight
        r->status = WSP_ERR_AUTH_RETRIES;
        forgetDatagram(r);
        inst->methodSlots = 1;
        return;
      }
      fnWAP_ResDestroy(r);
      r->response = static_cast<WapResponse*>(wapstack::memCalloc(1, sizeof(WapResponse)));
      fnWAP_MethodOf(inst, r);
      return;
    }
  }
  fnWSP_DestroyHeader(list);
  if (pkt->remaining) std::memmove(pkt->data, pkt->cursor, pkt->remaining);
  pkt->cursor = pkt->data;
  fnOS_WapPktFree(r->resultPkt);
  r->resultPkt = pkt;
  r->status = WSP_DATA_READY;
  forgetDatagram(r);
  inst->methodSlots = 1;
  wap_logf("Connectless Session %d Fetched data OK\n",
           static_cast<int>(inst->session ? inst->session->serverSessionId : 0));
}

void fnMETHOD_UnitOversized(WspInstance* inst, const uint8_t* head, uint32_t length) {
  WapRequest* r = requestInFlight(inst);
  // The same matching as a reply that fits: the TID byte, then a Reply PDU.
  if (!r || length < 2 || head[0] != (static_cast<uint16_t>(r->tid) & 0xFF) || head[1] != kWspPduReply) return;
  r->status = WSP_ERR_TOO_LARGE;
  forgetDatagram(r);
  inst->methodSlots = 1;
}
