// Push reception: the instance's push callback and allow-list, the
// connectionless push datagrams of the listening port, and the Push and
// ConfirmedPush PDUs the gateway sends on the session (answered with
// TR-Invoke.res once delivered).
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wapstack/push_receive.h"
#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_pdu.h"
#include "wsp/codec/grammar.h"
#include "wtp/wtp_pdu.h"

using wapstack::wap_logf;
namespace wsp = wapstack::wsp;

namespace {

constexpr uint32_t kMaxAllowed = 16;

}  // namespace

struct WspPushState {
  WspPushCallback callback;
  void* ctx;
  uint32_t allowed[kMaxAllowed];
  uint32_t allowedCount;
  bool allowAny;
  uint32_t delivered;
};

namespace {

WspPushState* pushState(WspInstance* inst) {
  if (!inst->push) inst->push = static_cast<WspPushState*>(wapstack::memCalloc(1, sizeof(WspPushState)));
  return inst->push;
}

bool hasCallback(const WspInstance* inst) { return inst->push && inst->push->callback; }

// Dotted text of an address, written by hand: this runs for every push.
struct DottedIp {
  char text[16];
  explicit DottedIp(uint32_t ip) {
    char* w = text;
    for (int shift = 24; shift >= 0; shift -= 8) {
      unsigned b = (ip >> shift) & 0xFFu;
      if (b >= 100) *w++ = static_cast<char>('0' + b / 100);
      if (b >= 10) *w++ = static_cast<char>('0' + b / 10 % 10);
      *w++ = static_cast<char>('0' + b % 10);
      *w++ = shift ? '.' : '\0';
    }
  }
};

// The gateway's addresses: the configured one, and the session's peer,
// which a Redirect may have changed.
bool isGateway(const WspInstance* inst, uint32_t ip) {
  uint32_t gw = 0;
  if (fnPUB_ParseIp(&gw, inst->gatewayIp) == 1 && gw == ip) return true;
  return inst->session && inst->session->peer.ip == ip;
}

bool isListed(const WspInstance* inst, uint32_t ip) {
  const WspPushState* s = inst->push;
  if (!s || s->allowedCount == 0) return isGateway(inst, ip);
  for (uint32_t i = 0; i < s->allowedCount; ++i)
    if (s->allowed[i] == ip) return true;
  return false;
}

// ---- reading a push PDU (from its type byte on) ----

struct PushFrame {
  uint8_t pduType = 0;
  const uint8_t* headers = nullptr;
  uint32_t headersLength = 0;
  const uint8_t* body = nullptr;
  uint32_t bodyLength = 0;
  int32_t contentTypeCode = -1;
  const char* contentType = "";
  int32_t applicationIdCode = -1;
  const char* applicationId = nullptr;
};

// The content type of a decoded Content-Type value: a well-known number, a
// registered one (a Long-integer of up to four octets), or text.
void takeContentType(const wsp::Value& v, PushFrame& f) {
  if (v.text.p) {
    f.contentType = v.text.chars();  // it ends at the value's NUL
    return;
  }
  const char* name = nullptr;
  if (v.form == wsp::kFormShort || v.inner.p[0] >= 0x80)
    name = SVC_wsp_decodeContentType(static_cast<int32_t>(v.number));
  else if (v.inner.p[0] <= 4)
    name = SVC_wsp_decodeExtContentType(static_cast<int32_t>(v.number));
  else
    return;
  f.contentTypeCode = static_cast<int32_t>(v.number);
  f.contentType = name ? name : "";
}

// The content type at the head of the block, read into v (a fresh Value).
// Returns the octets it takes, 0 when it cannot be stepped over. A value
// length whose media the grammar cannot read gives no content type, but the
// fields after it are read.
uint32_t readContentType(const uint8_t* h, uint32_t n, wsp::Value& v, PushFrame& f) {
  wsp::Cursor c{h, n};
  wsp::Cursor media;
  if (wsp::readValue(wsp::Grammar::Media, c, v)) takeContentType(v, f);
  else if (!wsp::readLength(c, media) || media.left == 0) return 0;
  return n - c.left;
}

// An App-assigned-code (with the text of a well-known one) or a URI. False,
// f untouched, for a code past 31 bits.
bool takeApplicationId(const wsp::Value& v, PushFrame& f) {
  if (v.form == wsp::kFormText) {
    f.applicationId = v.text.chars();
    return true;
  }
  if (v.number > INT32_MAX || (v.notes & wsp::kNoteOverflow)) return false;
  f.applicationIdCode = static_cast<int32_t>(v.number);
  f.applicationId = SVC_wsp_decodeAppId(f.applicationIdCode);
  return true;
}

// X-Wap-Application-Id by the application-id grammar. The walker read 0xAF
// by it, and a textual name's value as a text, which that grammar reads
// alike; a textual name's value that is no text is read again. False for a
// value the grammar does not read.
bool readApplicationId(const wsp::Field& field, PushFrame& f) {
  if (field.decoded) return takeApplicationId(field.v, f);
  if (!field.textual) return false;
  wsp::Cursor c{field.value.p, field.value.n};
  wsp::Value v;
  return wsp::readValue(wsp::Grammar::ApplicationId, c, v) && takeApplicationId(v, f);
}

bool isApplicationId(const wsp::Field& field) {
  const wsp::FieldDef* def = field.textual ? wsp::kWspPage.byName(field.name.chars(), field.name.n) : field.def;
  return def && def->code == (kWspFieldAppId & 0x7F);
}

// The octets of the field at c by the first-octet rule alone: a name (a
// code, or any text to its NUL) and a value; 0 for a control octet (a
// page shift) where a name belongs, or a field that runs past the block.
uint32_t looseFieldSize(wsp::Cursor c) {
  if (!c.has(1) || c.peek() < 0x20) return 0;
  const int32_t name = c.peek() >= 0x80 ? 1 : wsp::textSize(c);
  if (name < 0 || static_cast<uint32_t>(name) >= c.left) return 0;
  c.skip(static_cast<uint32_t>(name));
  const int32_t value = wsp::valueSize(c);
  return value < 1 ? 0 : static_cast<uint32_t>(name + value);
}

// The fields after the content type, walked over WSP's page, and the first
// X-Wap-Application-Id (by code or by name) whose value reads. A push steps
// over its fields by the first-octet rule: where the walker would not (0x7F,
// which it takes for a page shift; an octet no token has in a name; an
// Integer-value given as 0x1F and a uintvar), that field is stepped over by
// the rule and the walk starts again after it. A short-cut shift ends the
// fields, as it always has.
void scanHeaders(const uint8_t* p, uint32_t n, wsp::Field& field, PushFrame& f) {
  uint32_t at = 0;
  while (at < n) {
    wsp::Walker w(p + at, n - at, wsp::kWspPage);
    uint32_t next = 0;
    for (;;) {
      const wsp::Walk r = w.next(field);
      if (r == wsp::Walk::End) return;
      if (r == wsp::Walk::Malformed || field.offset != next) break;
      if (isApplicationId(field) && readApplicationId(field, f)) return;
      if (field.value.p[0] == 0x1F) break;  // stepped over again below, by its Length-quote
      next = w.offset();
    }
    const uint32_t size = looseFieldSize(wsp::Cursor{p + at + next, n - at - next});
    if (size == 0) return;
    at += next + size;
  }
}

// PDU type, headers length, headers (content type first), body. False for
// a PDU that does not hold them all.
bool readPushPdu(const uint8_t* p, uint32_t n, PushFrame& f) {
  if (n < 3) return false;
  f.pduType = p[0];
  const uint8_t* q = p + 1;
  int32_t limit = static_cast<int32_t>(n - 1);
  uint32_t hl = 0;
  int32_t k = wsp_expandUintVar(&q, &limit, &hl);
  if (k < 0 || hl == 0 || hl > n - 1 - static_cast<uint32_t>(k)) return false;
  f.headers = p + 1 + k;
  f.headersLength = hl;
  f.body = f.headers + hl;
  f.bodyLength = n - 1 - static_cast<uint32_t>(k) - hl;
  wsp::Field field;  // one record for the content type's value and then each field's
  uint32_t used = readContentType(f.headers, hl, field.v, f);
  if (used > 0 && used <= hl) scanHeaders(f.headers + used, hl - used, field, f);
  return true;
}

void deliver(WspInstance* inst, const PushFrame& f, uint32_t tid, uint8_t via, const WapAddress& from) {
  WspPushState* s = inst->push;
  DottedIp source(from.ip);
  WspPushInfo info;
  std::memset(&info, 0, sizeof info);
  info.tid = tid;
  info.pduType = f.pduType;
  info.via = via;
  info.allowed = isListed(inst, from.ip) ? 1 : 0;
  info.contentTypeCode = f.contentTypeCode;
  info.contentType = f.contentType;
  info.applicationIdCode = f.applicationIdCode;
  info.applicationId = f.applicationId;
  info.headers = f.headers;
  info.headersLength = f.headersLength;
  info.body = f.body;
  info.bodyLength = f.bodyLength;
  info.sourceAddress = source.text;
  info.sourceIp = from.ip;
  info.sourcePort = static_cast<uint16_t>(from.port);
  s->delivered++;
  wap_logf("push delivered: tid=%u type 0x%02x from %s:%u, %s, %u body bytes\n", tid, f.pduType, source.text,
           static_cast<unsigned>(info.sourcePort), f.contentType, f.bodyLength);
  s->callback(s->ctx, &info);
}

// ---- confirmed pushes seen on this session ----

// Kept in the session state record, so that a new session (which the
// gateway numbers from TID 0 again) never takes its pushes for repeats.
// The TID alone does not name a push: Kannel sends every one it held under
// TID 0, so a push is a repeat only when its content (the digest of its
// Invoke, which WTP keeps) is that of one delivered.
bool seenOnSession(const WspSessionState* st, uint16_t tid, uint32_t digest) {
  for (uint32_t i = 0; st && i < st->pushTidCount; ++i)
    if (st->pushTids[i] == tid && st->pushDigests[i] == digest) return true;
  return false;
}

void rememberOnSession(WspSessionState* st, uint16_t tid, uint32_t digest) {
  if (!st) return;
  st->pushTids[st->pushTidNext] = tid;
  st->pushDigests[st->pushTidNext] = digest;
  st->pushTidNext = static_cast<uint8_t>((st->pushTidNext + 1) % kWspRememberedPushes);
  if (st->pushTidCount < kWspRememberedPushes) st->pushTidCount++;
}

uint8_t sessionPduType(const WapPkt* pkt) { return pkt && pkt->remaining >= 1 ? pkt->cursor[0] : 0; }

}  // namespace

void fnWSP_FreePushState(WspInstance* inst) {
  wapstack::memFree(inst->push);
  inst->push = nullptr;
}

bool fnWSP_SessionTakesPush(const WspInstance* inst, const T_WAP_MCB* m, const WapPkt* pkt) {
  if (!hasCallback(inst) || !m) return false;
  uint8_t type = sessionPduType(pkt);
  return type == kWspPduPush || (type == kWspPduConfirmedPush && m->transClass == 1);
}

int32_t fnWSP_PushInd(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt) {
  WspSessionState* st = m->session ? fnWSP_SessionOf(m)->sessionState : nullptr;
  // The TID as the gateway numbered it (the stored TID has the direction bit inverted).
  uint16_t tid = static_cast<uint16_t>(m->tid ^ kWtpTidDirection);
  bool answer = m->transClass == 1;
  PushFrame f;
  if (!readPushPdu(pkt->cursor, pkt->remaining, f)) {
    wap_logf("push on the session dropped: tid=%u, a PDU of %u bytes that does not read\n", tid, pkt->remaining);
    fnOS_WapPktFree(pkt);
    if (answer) {
      m->abortReason = kWspReasonProtoErr;
      fnWTP_Send(&inst->wtp, EV_AbortReq, m, nullptr);
    }
    return 0;
  }
  bool confirmed = f.pduType == kWspPduConfirmedPush;
  if (confirmed && seenOnSession(st, tid, m->invokeDigest)) {
    wap_logf("push on the session: tid=%u again, acknowledged, not delivered again\n", tid);
    fnOS_WapPktFree(pkt);
    return fnWTP_Send(&inst->wtp, EV_InvokeRes, m, nullptr);
  }
  // Push-MOR: a confirmed push is outstanding from its delivery to its answer.
  if (confirmed && st && ++st->outstandingPushes > static_cast<int32_t>(st->pushMor)) {
    st->outstandingPushes--;
    fnOS_WapPktFree(pkt);
    m->abortReason = kWspReasonMorExceeded;
    return fnWTP_Send(&inst->wtp, EV_AbortReq, m, nullptr);
  }
  deliver(inst, f, tid, WSP_PUSH_SESSION, m->session->peer);
  fnOS_WapPktFree(pkt);
  if (confirmed) {
    rememberOnSession(st, tid, m->invokeDigest);
    if (st) st->outstandingPushes--;
  }
  return answer ? fnWTP_Send(&inst->wtp, EV_InvokeRes, m, nullptr) : 0;
}

void fnWSP_PushDatagram(WspInstance* inst, const uint8_t* data, uint32_t length, const WapAddress* from) {
  unsigned port = from->port & 0xFFFFu;
  bool listed = isListed(inst, from->ip);
  if (!listed && !(inst->push && inst->push->allowAny)) {
    wap_logf("push from %s:%u dropped: not an allowed source\n", DottedIp(from->ip).text, port);
    return;
  }
  PushFrame f;
  if (length < 2 || data[1] != kWspPduPush || !readPushPdu(data + 1, length - 1, f)) {
    wap_logf("push from %s:%u dropped: %u bytes that are not a push PDU\n", DottedIp(from->ip).text, port, length);
    return;
  }
  if (!hasCallback(inst)) {
    wap_logf("push from %s:%u dropped: no push callback\n", DottedIp(from->ip).text, port);
    return;
  }
  deliver(inst, f, data[0], WSP_PUSH_CONNECTIONLESS, *from);
}

void fnMETHOD_UnitPushRecv(WspInstance* inst, WapPkt* pkt) {
  if (!pkt) return;
  fnWSP_PushDatagram(inst, pkt->cursor, pkt->remaining, &pkt->peer);
  fnOS_WapPktFree(pkt);
}

extern "C" {

WAPSTACK_API int32_t SVC_wsp_setPushCallback(WspInstance* inst, WspPushCallback callback, void* ctx) {
  if (!inst) return 0;
  WspPushState* s = pushState(inst);
  if (!s) return 0;
  s->callback = callback;
  s->ctx = ctx;
  if (callback) inst->protocolOptions |= kWspOptPushFacilities;
  else inst->protocolOptions &= ~kWspOptPushFacilities;
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_listenPush(WspInstance* inst, const char* bindAddress, uint32_t port) {
  if (!inst || port > 0xFFFF) return 0;
  uint32_t ip = 0;
  if (bindAddress && fnPUB_ParseIp(&ip, bindAddress) != 1) return 0;
  return fnWDP_OpenListener(&inst->wdp, ip, static_cast<uint16_t>(port)) == 0 ? 1 : WSP_ERR_NETWORK;
}

WAPSTACK_API uint32_t SVC_wsp_getPushPort(WspInstance* inst) {
  return inst && inst->wdp.listener ? inst->wdp.listener->port : 0;
}

WAPSTACK_API int32_t SVC_wsp_allowPushSource(WspInstance* inst, const char* address) {
  if (!inst) return 0;
  WspPushState* s = pushState(inst);
  if (!s) return 0;
  if (!address) {
    s->allowedCount = 0;
    s->allowAny = false;
    return 1;
  }
  if (std::strcmp(address, "*") == 0) {
    s->allowAny = true;
    return 1;
  }
  uint32_t ip = 0;
  if (fnPUB_ParseIp(&ip, address) != 1 || s->allowedCount >= kMaxAllowed) return 0;
  s->allowed[s->allowedCount++] = ip;
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_pollPush(WspInstance* inst, uint32_t timeoutMs) {
  if (!inst) return WSP_ERR_INVALID;
  uint32_t before = inst->push ? inst->push->delivered : 0;
  // The event loop's step; when it read nothing, its wait (both sockets,
  // never past the next timer tick: WTP's timers run in the steps) and the
  // step again.
  if (SVC_wsp_process(inst) == 0 && timeoutMs > 0) {
    fnWAP_Wait(inst, timeoutMs);
    SVC_wsp_process(inst);
  }
  uint32_t now = inst->push ? inst->push->delivered : 0;
  return static_cast<int32_t>(now - before);
}

}  // extern "C"
