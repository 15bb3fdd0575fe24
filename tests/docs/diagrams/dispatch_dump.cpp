// Prints the state machines of the client stack as data for
// scripts/gen_state_diagrams.py, one record a line, fields separated by tabs:
//
//   pair   EVENT EVENTNAME STATE HANDLER MACHINE   every pair of gpWAP_Event
//   state  MACHINE NUMBER NAME                     the states a machine has
//   entry  MACHINE STATE LABEL                     how its record comes to be
//   edge   MACHINE FROM EVENT EVENTNAME HANDLER WHEN TO EFFECTS
//
// The pairs are read from the tables themselves. Handler and state names are
// stringified from the identifiers whose values they stand for, so a name
// cannot belong to another function or state. Every edge is observed: the
// table's handler for (EVENT, FROM) runs on a control block set up in FROM
// as WHEN says, and TO (a state number, or "end" once the transaction is no
// longer active) and EFFECTS (what it indicated, sent, armed and reported)
// are what it left behind. Nothing here says where a handler goes.
//
// Exits non-zero when the tables hold a handler without a name here, when a
// pair with a handler is run by no case, or when a case names a pair the
// tables do not have.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "wapstack/log.h"
#include "wapstack/push_receive.h"
#include "wdp/fake_io.h"
#include "wsp/client/client_internal.h"
#include "wtp/wtp_pdu.h"
#include "wtp/wtp_session.h"

namespace {

int gFailures = 0;

void failure(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::fprintf(stderr, "dispatch_dump: ");
  std::vfprintf(stderr, format, ap);
  std::fprintf(stderr, "\n");
  va_end(ap);
  ++gFailures;
}

// ---- names ----

struct HandlerName {
  WapHandler fn;
  const char* name;
};

#define H(fn) {fn, #fn}
const HandlerName kHandlers[] = {
    H(fnWSP),
    H(fnWTP_InvokeReq_IniNull), H(fnWTP_RcvAck_IniResultWait), H(fnWTP_RcvResult_IniResultWait),
    H(fnWTP_RcvResult_IniWaitTimeout), H(fnWTP_ResultRes), H(fnWTP_AbortReq), H(fnWTP_RcvAbort),
    H(fnWTP_RcvError_Init), H(fnWTP_RcvSegResult_IniResultWait), H(fnWTP_RcvNAck_IniResultWait),
    H(fnWTP_TimerToR_IniResultWait), H(fnWTP_TimerToR_ResResultResWait), H(fnWTP_TimerToA_IniResultResWait),
    H(fnWTP_TimerToW), H(fnWTP_RcvInvoke_ResListen), H(fnWTP_RcvInvoke_ResTidWait),
    H(fnWTP_RcvInvoke_ResResultWait), H(fnWTP_RcvInvoke_ResWaitTimeout), H(fnWTP_RcvAck_ResTidWait),
    H(fnWTP_RcvAck_ResResultResWait), H(fnWTP_RcvAck_ResWaitTimeout), H(fnWTP_RcvAbort_ResTidWait), H(fnWTP_RcvError_ResListen),
    H(fnWTP_RcvError_ResTidWait), H(fnWTP_RcvError_ResOther), H(fnWTP_InvokeRes_ResInvokeRespWait),
    H(fnWTP_ResultReq), H(fnWTP_TimerToA_ResInvokeRespWait), H(fnWTP_TimerToA_ResResultWait),
    H(fnWSP_SDisconnect_Connecting), H(fnWSP_SDisconnect_Connected), H(fnWSP_SDisconnect_Suspended),
    H(fnWSP_DISCONNECT_Connecting), H(fnWSP_DISCONNECT_Connected), H(fnWSP_Disconnect_Suspended),
    H(fnWSP_SSuspend_Connected), H(fnWSP_SSuspend_Resuming), H(fnWSP_SResume_Connected),
    H(fnWSP_SResume_Suspended), H(fnWSP_InvokeInd_Connecting), H(fnWSP_InvokeInd_Connected),
    H(fnWSP_InvokeInd_Suspended), H(fnWSP_InvokeInd_Resuming), H(fnWSP_InvokeCnf_Connecting),
    H(fnWSP_InvokeCnf_Connected), H(fnWSP_InvokeCnf_Suspended), H(fnWSP_InvokeCnf_Resuming),
    H(fnWSP_ResultInd_Connecting), H(fnWSP_ResultInd_Connected), H(fnWSP_ResultInd_Resuming),
    H(fnWSP_AbortInd_Connecting), H(fnWSP_AbortInd_Connected), H(fnWSP_AbortInd_Suspended),
    H(fnWSP_AbortInd_Resuming), H(fnWSP_SMethodInvoke), H(fnWSP_SMethodResult_Connected),
    H(fnWSP_SMethodAbort), H(fnWSP_SConfirmedPush_Connected), H(fnWSP_SPushAbort_Connected),
    H(fnWSP_SUSPEND_Connecting), H(fnWSP_SUSPEND_Connected),
    H(fnMETHOD_TRInvokeCnf_Requesting), H(fnMETHOD_TRResultInd_Waiting), H(fnMETHOD_TRAbortInd_Requesting),
    H(fnMETHOD_TRAbortInd_Waiting), H(fnMETHOD_TRAbortInd_Completing), H(fnMETHOD_MethodResultRes_Completing),
    H(fnMETHOD_MethodAbortReq_Requesting), H(fnMETHOD_MethodAbortReq_Waiting), H(fnMETHOD_Abort_Requesting),
    H(fnMETHOD_Abort_Waiting),
};
#undef H

const char* handlerName(WapHandler fn) {
  if (!fn) return "-";
  for (const HandlerName& h : kHandlers)
    if (h.fn == fn) return h.name;
  return nullptr;
}

// Event names without their EV_ prefix. Events 5 and 6 carry two names each:
// the one for the state it is dispatched in comes first.
struct EventName {
  uint32_t event;
  int32_t onlyState;  // -1: any
  const char* name;
};
#define E(e) e, -1, &(#e)[3]
#define E_IN(e, state) e, state, &(#e)[3]
const EventName kEvents[] = {
    {E(EV_RcvInvoke)},    {E(EV_RcvResult)},       {E(EV_RcvAck)},       {E(EV_RcvAbort)},
    {E(EV_RcvError)},     {E_IN(EV_InvokeReq, WTP_IniNull)},           {E(EV_RcvSegResult)},
    {E_IN(EV_InvokeRes, WTP_ResInvokeRespWait)},  {E(EV_RcvNAck)},     {E(EV_ResultReq)},
    {E(EV_ResultRes)},    {E(EV_AbortReq)},        {E(EV_TimerToR)},     {E(EV_TimerToW)},
    {E(EV_TimerToA)},     {E(EV_Unused13)},        {E(EV_SDisconnect)},  {E(EV_DISCONNECT)},
    {E(EV_SSuspend)},     {E(EV_SResume)},         {E(EV_InvokeInd)},    {E(EV_InvokeCnf)},
    {E(EV_ResultInd)},    {E(EV_AbortInd)},        {E(EV_SMethodInvoke)}, {E(EV_SMethodResult)},
    {E(EV_SMethodAbort)}, {E(EV_SConfirmedPush)},  {E(EV_SPushAbort)},   {E(EV_Abort)},
    {E(EV_SUSPEND)},
};
#undef E
#undef E_IN

const char* eventName(uint32_t event, uint32_t state) {
  for (const EventName& e : kEvents)
    if (e.event == event && (e.onlyState < 0 || static_cast<uint32_t>(e.onlyState) == state)) return e.name;
  return "?";
}

// ---- machines and their states ----

enum Machine { kInitiator, kResponder, kSession, kMethod, kMachines };
const char* const kMachineId[kMachines] = {"wtp_initiator", "wtp_responder", "wsp_session", "wsp_method"};

struct StateName {
  uint32_t number;
  const char* name;
};
#define S(e) {static_cast<uint32_t>(e), &(#e)[4]}
const std::vector<StateName> kStates[kMachines] = {
    {S(WTP_IniNull), S(WTP_IniResultWait), S(WTP_IniResultResWait), S(WTP_IniWaitTimeout)},
    {S(WTP_ResListen), S(WTP_ResTidWait), S(WTP_ResInvokeRespWait), S(WTP_ResResultWait),
     S(WTP_ResResultResWait), S(WTP_ResWaitTimeout)},
    {S(SES_None), S(SES_Connecting), S(SES_Connected), S(SES_Suspended), S(SES_Resuming)},
    {S(MTH_Null), S(MTH_Aborted), S(MTH_Requesting), S(MTH_Waiting), S(MTH_Completing)},
};
#undef S

bool hasState(int machine, uint32_t state) {
  for (const StateName& s : kStates[machine])
    if (s.number == state) return true;
  return false;
}

// Which machine a pair belongs to: events 0 to 13 are WTP's (its initiator
// and responder states), the others the WSP layer's, looked up in the
// session state (1 to 4) or the method state. -1: a state no machine enters.
int machineOf(uint32_t event, uint32_t state) {
  if (event <= EV_Unused13) return hasState(kInitiator, state) ? kInitiator : kResponder;
  if (hasState(kMethod, state)) return kMethod;
  if (hasState(kSession, state)) return kSession;
  return -1;
}

// The table's pair for event and state, or null.
const WapStatFun* tablePair(uint32_t event, uint32_t state) {
  const WapEventEntry& entry = gpWAP_Event[event];
  for (uint32_t i = 0; i < entry.count; ++i)
    if (entry.pairs[i].state == state) return &entry.pairs[i];
  return nullptr;
}

// ---- what a handler leaves behind ----

struct Seen {
  std::string to;
  std::vector<std::string> effects;
};

// A WTP PDU as sent: type, the flags that matter, the WSP PDU an Invoke carries.
std::string describePdu(const Bytes& d, bool responder) {
  if (d.empty()) return "empty datagram";
  static const char* const kTypes[] = {"Concatenated", "Invoke", "Result", "Ack", "Abort",
                                       "Segmented Invoke", "Segmented Result", "NAck"};
  uint8_t type = fnWTP_PduType(d[0]);
  std::string s = type < 8 ? kTypes[type] : "type " + std::to_string(type);
  char buf[64];
  size_t header = type == kWtpPduResult || type == kWtpPduAck ? kWtpShortHeader : kWtpLongHeader;
  // TPIs after the fixed header: the PSN of a group Ack, and where the WSP PDU starts.
  size_t at = header;
  int psnTpi = -1;
  bool con = (d[0] & kWtpCon) != 0;
  while (con && at < d.size()) {
    uint8_t first = d[at];
    bool longForm = (first & kWtpTpiLong) != 0;
    size_t len = longForm ? (at + 1 < d.size() ? d[at + 1] : 0) : (first & kWtpTpiShortLengthMask);
    size_t value = at + 1 + (longForm ? 1 : 0);
    if (fnWTP_TpiIdentity(first) == kWtpTpiPsn && len >= 1 && value < d.size()) psnTpi = d[value];
    con = (first & kWtpTpiCon) != 0;
    at = value + len;
  }
  switch (type) {
    case kWtpPduInvoke: {
      std::snprintf(buf, sizeof buf, " class %u", d.size() > 3 ? d[3] & kWtpClassMask : 0u);
      s += buf;
      if (at < d.size()) {
        switch (d[at]) {
          case 0x01: s += " Connect"; break;
          case 0x05: s += " Disconnect"; break;
          case 0x40: s += " Get"; break;
          case 0x60: s += " Post"; break;
          default: break;
        }
      }
      break;
    }
    case kWtpPduAck:
      if (d[0] & kWtpTveTok) s += responder ? " Tve" : " Tok";
      break;
    case kWtpPduAbort:
      std::snprintf(buf, sizeof buf, " %s 0x%02X", (d[0] & kWtpAbortTypeMask) == kWtpAbortUser ? "user" : "provider",
                    d.size() > 3 ? d[3] : 0u);
      s += buf;
      break;
    case kWtpPduSegInvoke:
    case kWtpPduSegResult:
      std::snprintf(buf, sizeof buf, " PSN %u", d.size() > 3 ? d[3] : 0u);
      s += buf;
      break;
    default: break;
  }
  if (psnTpi >= 0) s += " PSN " + std::to_string(psnTpi);
  if (type != kWtpPduAbort && (d[0] & kWtpRid)) s += " RID";
  return s;
}

// An instance with a session towards 127.0.0.1 over a scripted transport,
// its diagnostics silenced. WTP alone: the session record is made by hand,
// and what WTP indicates is recorded here instead of reaching the WSP layer.
// The whole client: SVC_wsp_begin has sent the Connect.
struct Env {
  FakeNet net;
  WspInstance* inst = nullptr;
  std::vector<uint32_t> indications;
  WtpUpcalls probe{};
  size_t mark = 0;

  static Env*& current() {
    static Env* env = nullptr;
    return env;
  }
  static int32_t record(void*, uint32_t event, T_WAP_MCB*, WapPkt* pkt) {
    current()->indications.push_back(event);
    fnOS_WapPktFree(pkt);
    return 0;
  }

  explicit Env(bool wtpAlone) {
    current() = this;
    inst = SVC_wsp_createInstance(3, nullptr, 0);
    net.install(inst);
    SVC_wsp_setParam(inst, "127.0.0.1", 9201, 8000, 8000);
    if (wtpAlone) {
      makeConnectedSession(inst);
      probe = {record, gpWAP_Event};
      inst->wtp.up = &probe;
    } else {
      SVC_wsp_begin(inst);
    }
    mark = net.sent.size();
  }
  ~Env() {
    SVC_wsp_exit(inst);
    SVC_wsp_destroyInstance(inst);
    current() = nullptr;
  }
  WspSessionState* state() const { return inst->session->sessionState; }
  void sentSinceMark(Seen& seen, bool responder) const {
    for (size_t i = mark; i < net.sent.size(); ++i) seen.effects.push_back("send:" + describePdu(net.sent[i], responder));
  }
};

// A packet as the layer below hands it over: n bytes at cursor, `front`
// bytes of room (a header) before them.
WapPkt* packet(const Bytes& bytes, uint32_t front = 4) {
  WapPkt* p = fnOS_WapPktAlloc(static_cast<uint32_t>(bytes.size()) + front);
  p->cursor = p->data + front;
  p->remaining = static_cast<uint32_t>(bytes.size());
  if (!bytes.empty()) std::memcpy(p->cursor, bytes.data(), bytes.size());
  return p;
}

// ---- WTP: a control block in a state, the fields the classifier or the WSP layer set ----

struct WtpSetup {
  uint8_t cls = 2;
  uint8_t userAck = 0;
  uint8_t rid = 0;
  uint8_t tidVerify = 0;     // an Ack's Tve/Tok bit
  uint8_t tidNew = 0;        // an Invoke's TIDnew bit: the TID is to be verified
  uint8_t gtr = 0, ttr = 1;  // of a received Result or Segmented Result
  uint8_t segmented = 0;     // a segmented invoke (Ack) or result (Result)
  uint8_t resultHeld = 0;    // the first packet of a segmented result is held
  uint8_t unknownTid = 0;    // not on the session's list: looking the TID up fails
  uint8_t acked = 0;         // the responder has sent its Ack
  uint8_t retriesSpent = 0;  // rcr at the retransmission limit
  uint8_t groupAcks = 0;     // more than 25 group Acks repeated
  uint8_t aecSpent = 0;      // acknowledgement expiration counter above 11
  uint8_t nack = 0;          // a NAck asked for PSN 1 of a segmented invoke again
  uint8_t abortReason = 0;   // set by the classifier or the WSP layer
  uint8_t timerFired = 0;    // raised by the block's timer: no packet
};

// A tick count no handler writes: a timer still at it was not touched.
constexpr int8_t kUntouchedTicks = 99;

bool isTimerEvent(uint32_t e) { return e == EV_TimerToR || e == EV_TimerToW || e == EV_TimerToA; }

// The event a block's timer holds in this state, as the handlers that enter
// the state arm it (0 where none is armed: a new timer record is zero); a
// timer event's handler runs with its own event there.
int8_t timerEventIn(uint32_t event, uint32_t state) {
  if (isTimerEvent(event)) return static_cast<int8_t>(event);
  switch (state) {
    case WTP_IniResultWait:
    case WTP_ResResultResWait: return EV_TimerToR;
    case WTP_IniResultResWait:
    case WTP_ResInvokeRespWait:
    case WTP_ResResultWait: return EV_TimerToA;
    case WTP_IniWaitTimeout:
    case WTP_ResWaitTimeout: return EV_TimerToW;
    default: return 0;
  }
}

// The packet an event comes with: received PDUs carry one (their cursor past
// the WTP header), TR-Invoke.req the PDU, TR-Result.req the result; a timer,
// an Abort PDU and the other primitives none.
WapPkt* wtpPacket(uint32_t event, uint32_t state) {
  switch (event) {
    case EV_RcvInvoke:
    case EV_RcvResult:
    case EV_RcvAck:
    case EV_RcvError: return packet(hex("07 00"));
    case EV_InvokeReq:  // and RcvSegResult
      return state == WTP_IniNull ? packet(hex("40 01 61")) : packet(hex("42 43"));
    case EV_RcvNAck:  // and InvokeRes
      return state == WTP_IniResultWait ? packet(hex("38 00")) : nullptr;
    case EV_ResultReq: return packet(hex("68 69"), 3);
    default: return nullptr;
  }
}

// What a block in this state keeps from earlier events: the Invoke for
// retransmission (1), the Invoke held while its TID is verified (5), the
// Result for retransmission (8).
WapPkt* keptFor(uint32_t state) {
  switch (state) {
    case WTP_IniResultWait: {  // header, Option TPI, PDU; cursor at the PDU
      WapPkt* p = packet(hex("8a 00 05 12 13 04 19 6c 40 01 61"), 0);
      p->cursor = p->data + 8;
      p->remaining = 7;
      return p;
    }
    case WTP_ResTidWait: return packet(hex("07 00"));
    case WTP_ResResultResWait: return packet(hex("68 69"), 3);
    default: return nullptr;
  }
}

// A segmented invoke as the WSP layer and the first send leave it: two
// packets' worth of Invoke buffer, the first sent.
void segmentedInvoke(WspInstance* inst, T_WAP_MCB* m) {
  int32_t s = inst->wtp.segmentSize;
  int32_t total = 2 * s + 4;
  m->invokeHead = static_cast<uint8_t*>(std::calloc(1, static_cast<size_t>(total)));
  m->invokeHeadLength = total;
  m->invokeRemaining = total - s;
  m->segmentCount = 2;
  m->invokeLength = total - 4;
}

// What the handler left the timer at, when it touched it and the block still runs.
std::string timerEffect(const T_WAP_MCB* m, int8_t eventBefore) {
  const WtpTimer* t = m->timer;
  if (!m->active || !t || (t->event == eventBefore && t->ticks == kUntouchedTicks)) return "";
  std::string name = eventName(static_cast<uint8_t>(t->event), 0);
  return "timer:" + name + " " + (t->ticks == 0 ? std::string("due") : std::to_string(t->ticks));
}

Seen runWtp(int machine, uint32_t event, uint32_t state, const WtpSetup& f) {
  Env env(true);
  WspInstance* inst = env.inst;
  T_WAP_MCB* m = fnPUB_MCB_Creat(&inst->wtp, f.unknownTid ? nullptr : inst->session);
  m->session = inst->session;
  m->tid = 5;
  m->wtpState = static_cast<int8_t>(state);
  m->transClass = f.cls;
  m->userAck = f.userAck;
  m->rid = f.rid;
  m->tidVerify = f.tidVerify;
  m->tidNew = f.tidNew;
  m->gtr = f.gtr;
  m->ttr = f.ttr;
  m->segmented = f.segmented;
  m->ackSent = f.acked;
  m->rcr = f.retriesSpent ? inst->wtp.maxRcr : 0;
  m->groupAckCount = static_cast<int8_t>(f.groupAcks ? 26 : 0);
  m->aec = static_cast<int8_t>(f.aecSpent ? 12 : 0);
  m->lastSentPkt = keptFor(state);
  m->abortReason = f.abortReason;
  if ((f.segmented && event == EV_RcvAck) || f.nack) segmentedInvoke(inst, m);
  if (f.nack) {  // as the classifier leaves it: two segments sent, PSN 1 listed
    m->nackList = static_cast<WtpNackNode*>(std::calloc(1, sizeof(WtpNackNode)));
    m->nackList->psn = 1;
    m->nackReceived = 1;
    m->resumePsn = 3;
    m->psn = 1;
    m->invokeRemaining = m->invokeLength;
  }
  if (f.resultHeld) m->resultPkt = packet(hex("41"));
  int8_t eventBefore = timerEventIn(event, state);
  m->timer->event = eventBefore;
  m->timer->ticks = kUntouchedTicks;

  tablePair(event, state)->handler(inst, m, f.timerFired ? nullptr : wtpPacket(event, state));

  Seen seen;
  seen.to = m->active ? std::to_string(static_cast<uint8_t>(m->wtpState)) : "end";
  for (uint32_t e : env.indications) seen.effects.push_back(std::string("up:") + eventName(e, 0));
  env.sentSinceMark(seen, machine == kResponder);
  std::string timer = timerEffect(m, eventBefore);
  if (!timer.empty()) seen.effects.push_back(timer);
  if (f.unknownTid) {  // not on the list, so the instance's cleanup would not find it
    m->active = 0;
    fnPUB_MCB_Destroy(&inst->wtp, m);
  }
  return seen;
}

// ---- WSP: the session and method machines, over the real WTP below ----

enum class Target {
  Default,  // the session's own block for the session, a method for the method machine
  None,     // event 14: dispatched without a control block
  Own,      // the session's own control block (the Connect's)
  Method,   // a method transaction: a Get sent by SVC_wsp_get
  Pushed,   // a transaction the gateway started, as the responder hands it up
};

struct WspSetup {
  Target target = Target::Default;
  Bytes pdu = {};          // the packet's WSP PDU; none when empty
  uint8_t cls = 1;         // class of a pushed transaction
  uint8_t methodResult = 0;  // the result came on a method transaction
  uint8_t methodInFlight = 0;  // a Get has been sent on the session
  uint8_t credentials = 0;   // Basic credentials are known for realm "test"
  uint8_t abortReason = 0;   // set before event 27, as fnWSP_AbortMethod does; for the session, received
  uint8_t abortType = 0;     // of a received Abort (1 user)
  uint8_t pushCallback = 0;  // the instance has a push callback
};

// The WTP state a block is in when the WSP layer sees the event: a result
// is delivered in IniResultResWait, the other indications and primitives
// reach an initiator while it waits for its result.
int8_t wtpStateFor(uint32_t event, uint8_t methodState) {
  if (event == EV_ResultInd || methodState == MTH_Completing) return WTP_IniResultResWait;
  return WTP_IniResultWait;
}

void statusEffects(Seen& seen, WspInstance* inst, const WapRequest* r, int32_t statusBefore) {
  if (inst->lastError) seen.effects.push_back("error:" + std::to_string(inst->lastError));
  if (r && r->status != statusBefore) seen.effects.push_back("status:" + std::to_string(r->status));
}

T_WAP_MCB* pushed(WspInstance* inst, uint8_t cls) {
  T_WAP_MCB* m = fnPUB_MCB_Creat(&inst->wtp, inst->session);
  m->session = inst->session;
  m->tid = 0x77;
  m->transClass = cls;
  // Class 0 is handed up from ResListen before it ends; 1 and 2 once the TID is valid.
  m->wtpState = cls == 0 ? WTP_ResListen : WTP_ResInvokeRespWait;
  return m;
}

Seen runSession(uint32_t event, uint32_t state, const WspSetup& f) {
  Env env(false);
  WspInstance* inst = env.inst;
  if (f.pushCallback) SVC_wsp_setPushCallback(inst, [](void*, const WspPushInfo*) {}, nullptr);
  WspSessionState* st = env.state();
  WapRequest* r = nullptr;
  T_WAP_MCB* method = nullptr;
  if (f.target == Target::Method || f.methodInFlight) {  // requests go out once the session is Connected
    st->state = SES_Connected;
    r = SVC_wsp_get(inst, "http://a/", nullptr);
    method = fnPUB_MCB_Find(&inst->wtp, nullptr, static_cast<uint16_t>(r->tid));
  }
  T_WAP_MCB* m = nullptr;
  switch (f.target) {
    case Target::None: break;
    case Target::Default:
    case Target::Own:
      m = inst->session->sessionMcb;
      m->wtpState = wtpStateFor(event, 0);
      break;
    case Target::Method:
      m = method;
      if (event == EV_ResultInd) m->methodState = MTH_Waiting;
      m->wtpState = wtpStateFor(event, m->methodState);
      break;
    case Target::Pushed: m = pushed(inst, f.cls); break;
  }
  if (m && f.abortType) {  // as the classifier fills them in from an Abort
    m->abortType = f.abortType;
    m->abortReason = f.abortReason;
  }
  st->state = static_cast<uint8_t>(state);
  env.mark = env.net.sent.size();
  WapPkt* pkt = f.pdu.empty() ? nullptr : packet(f.pdu);
  if (pkt) pkt->inTransactionList = f.methodResult;
  uint8_t methodBefore = method ? method->methodState : 0;
  int32_t statusBefore = r ? r->status : 0;

  tablePair(event, state)->handler(inst, m, pkt);

  Seen seen;
  seen.to = std::to_string(env.state()->state);
  env.sentSinceMark(seen, false);
  if (method && method->methodState != methodBefore)
    seen.effects.push_back("method:" + std::to_string(methodBefore) + ">" + std::to_string(method->methodState));
  statusEffects(seen, inst, r, statusBefore);
  return seen;
}

Seen runMethod(uint32_t event, uint32_t state, const WspSetup& f) {
  Env env(false);
  WspInstance* inst = env.inst;
  env.state()->state = SES_Connected;
  WapRequest* r = SVC_wsp_get(inst, "http://a/", nullptr);
  T_WAP_MCB* m = f.target == Target::Own ? env.inst->session->sessionMcb
                                         : fnPUB_MCB_Find(&inst->wtp, nullptr, static_cast<uint16_t>(r->tid));
  m->methodState = static_cast<uint8_t>(state);
  m->wtpState = wtpStateFor(event, m->methodState);
  m->abortReason = f.abortReason;
  if (f.credentials) {
    auto dup = [](const char* s) {
      char* c = static_cast<char*>(std::malloc(std::strlen(s) + 1));
      std::strcpy(c, s);
      return c;
    };
    inst->authList = fnMETHOD_createAuth(dup("test"), dup("user"), dup("pass"));
  }
  env.mark = env.net.sent.size();
  int32_t statusBefore = r->status;

  tablePair(event, state)->handler(inst, m, f.pdu.empty() ? nullptr : packet(f.pdu));

  Seen seen;
  seen.to = std::to_string(m->methodState);
  env.sentSinceMark(seen, false);
  statusEffects(seen, inst, f.target == Target::Own ? nullptr : r, statusBefore);
  return seen;
}

// ---- the cases ----

struct Case {
  int machine;
  uint32_t event;
  std::vector<uint32_t> from;
  const char* when;
  std::function<Seen(uint32_t event, uint32_t state)> run;
};

Case wtp(int machine, uint32_t event, std::vector<uint32_t> from, const char* when, WtpSetup f = {}) {
  return {machine, event, std::move(from), when,
          [machine, f](uint32_t e, uint32_t s) { return runWtp(machine, e, s, f); }};
}
Case session(uint32_t event, std::vector<uint32_t> from, const char* when, WspSetup f = {}) {
  return {kSession, event, std::move(from), when, [f](uint32_t e, uint32_t s) { return runSession(e, s, f); }};
}
Case method(uint32_t event, std::vector<uint32_t> from, const char* when, WspSetup f = {}) {
  return {kMethod, event, std::move(from), when, [f](uint32_t e, uint32_t s) { return runMethod(e, s, f); }};
}

const Bytes kReply200 = hex("04 20 01 83 6f 6b");
const Bytes kChallenge = hex("04 41 09 83 ad 06 80 74 65 73 74 00");  // 401, Basic realm "test"

std::vector<Case> cases() {
  const int kI = kInitiator, kR = kResponder;
  return {
      // WTP initiator
      wtp(kI, EV_InvokeReq, {0}, "class 1", {.cls = 1}),
      wtp(kI, EV_InvokeReq, {0}, "class 2"),
      wtp(kI, EV_InvokeReq, {0}, "class 0", {.cls = 0}),
      wtp(kI, EV_RcvAck, {1}, "Tve for a known TID", {.tidVerify = 1}),
      wtp(kI, EV_RcvAck, {1}, "Tve for an unknown TID", {.tidVerify = 1, .unknownTid = 1}),
      wtp(kI, EV_RcvAck, {1}, "class 1", {.cls = 1}),
      wtp(kI, EV_RcvAck, {1}, "class 2"),
      wtp(kI, EV_RcvAck, {1}, "class 2 segmented invoke", {.segmented = 1}),
      wtp(kI, EV_RcvResult, {1}, "in one packet"),
      wtp(kI, EV_RcvResult, {1}, "first of a segmented result", {.ttr = 0, .segmented = 1}),
      wtp(kI, EV_RcvSegResult, {1}, "a segment inside the message", {.ttr = 0, .resultHeld = 1}),
      wtp(kI, EV_RcvSegResult, {1}, "the last segment", {.ttr = 1, .resultHeld = 1}),
      wtp(kI, EV_RcvNAck, {1}, "for PSN 1", {.nack = 1}),
      wtp(kI, EV_TimerToR, {1}, "retries left"),
      wtp(kI, EV_TimerToR, {1}, "limit reached", {.retriesSpent = 1}),
      wtp(kI, EV_TimerToR, {1}, "limit reached after 26 group Acks", {.retriesSpent = 1, .groupAcks = 1}),
      wtp(kI, EV_ResultRes, {2}, ""),
      wtp(kI, EV_TimerToA, {2}, "no U/P"),
      wtp(kI, EV_TimerToA, {2}, "U/P", {.userAck = 1}),
      wtp(kI, EV_TimerToA, {2}, "U/P with AEC spent", {.userAck = 1, .aecSpent = 1}),
      wtp(kI, EV_RcvResult, {3}, "retransmitted", {.rid = 1}),
      wtp(kI, EV_TimerToW, {3}, ""),
      wtp(kI, EV_RcvAbort, {1, 2, 3}, ""),
      wtp(kI, EV_RcvError, {1, 2, 3}, "abortReason 1", {.abortReason = 1}),
      wtp(kI, EV_AbortReq, {1, 2, 3}, "abortReason 0xE8", {.abortReason = 0xE8}),
      // WTP responder
      wtp(kR, EV_RcvInvoke, {4}, "class 0", {.cls = 0}),
      wtp(kR, EV_RcvInvoke, {4}, "class 1 with a valid TID", {.cls = 1}),
      wtp(kR, EV_RcvInvoke, {4}, "class 2 with a valid TID"),
      wtp(kR, EV_RcvInvoke, {4}, "TIDnew set", {.tidNew = 1}),
      wtp(kR, EV_RcvError, {4}, "abortReason 6", {.abortReason = 6}),
      wtp(kR, EV_RcvAck, {5}, "Tok", {.tidVerify = 1}),
      wtp(kR, EV_RcvAck, {5}, "without Tok"),
      wtp(kR, EV_RcvInvoke, {5}, "retransmitted", {.rid = 1}),
      wtp(kR, EV_RcvInvoke, {5}, "the wait for the Tok ran out, from the timer", {.timerFired = 1}),
      wtp(kR, EV_RcvAbort, {5}, ""),
      wtp(kR, EV_RcvError, {5}, ""),
      wtp(kR, EV_InvokeRes, {6}, "class 1", {.cls = 1}),
      wtp(kR, EV_InvokeRes, {6}, "class 2"),
      wtp(kR, EV_TimerToA, {6}, "class 1 without U/P", {.cls = 1}),
      wtp(kR, EV_TimerToA, {6}, "class 2 without U/P"),
      wtp(kR, EV_TimerToA, {6}, "U/P", {.userAck = 1}),
      wtp(kR, EV_TimerToA, {6}, "U/P with AEC spent", {.userAck = 1, .aecSpent = 1}),
      wtp(kR, EV_ResultReq, {6, 7}, ""),
      wtp(kR, EV_TimerToA, {7}, ""),
      wtp(kR, EV_RcvInvoke, {7}, "retransmitted after the Ack", {.rid = 1, .acked = 1}),
      wtp(kR, EV_RcvAck, {8}, ""),
      wtp(kR, EV_TimerToR, {8}, "retries left"),
      wtp(kR, EV_TimerToR, {8}, "limit reached", {.retriesSpent = 1}),
      wtp(kR, EV_RcvInvoke, {9}, "class 1 retransmitted", {.cls = 1, .rid = 1}),
      wtp(kR, EV_RcvAck, {9}, "Tok repeated", {.cls = 1, .tidVerify = 1}),
      wtp(kR, EV_TimerToW, {9}, ""),
      wtp(kR, EV_RcvAbort, {6, 7, 8, 9}, ""),
      wtp(kR, EV_RcvError, {6, 7, 8, 9}, ""),
      wtp(kR, EV_AbortReq, {6, 7, 8, 9}, "abortReason 0xE8", {.abortReason = 0xE8}),
      // WSP session
      session(EV_SDisconnect, {1, 2, 3, 4}, "", {.target = Target::None}),
      session(EV_InvokeInd, {1}, "ConfirmedPush", {.target = Target::Pushed, .pdu = hex("07 00")}),
      session(EV_InvokeInd, {1}, "another PDU", {.target = Target::Pushed, .pdu = hex("06 00")}),
      session(EV_InvokeInd, {2}, "class 0 Disconnect", {.target = Target::Pushed, .pdu = hex("05 01"), .cls = 0, .methodInFlight = 1}),
      session(EV_InvokeInd, {2}, "ConfirmedPush", {.target = Target::Pushed, .pdu = hex("07 00")}),
      session(EV_InvokeInd, {1, 2}, "ConfirmedPush with a push callback",
              {.target = Target::Pushed, .pdu = hex("07 01 ae"), .pushCallback = 1}),
      session(EV_InvokeInd, {3, 4}, "", {.target = Target::Pushed, .pdu = hex("07 00")}),
      session(EV_InvokeCnf, {1, 3, 4}, ""),
      session(EV_InvokeCnf, {2}, "a method", {.target = Target::Method}),
      session(EV_ResultInd, {1}, "ConnectReply", {.pdu = hex("02 01 00 00")}),
      session(EV_ResultInd, {1}, "temporary Redirect", {.pdu = hex("03 40 c4 00 23 f1 7f 00 00 02")}),
      session(EV_ResultInd, {1}, "permanent Redirect", {.pdu = hex("03 80 c4 00 23 f1 7f 00 00 02")}),
      session(EV_ResultInd, {1}, "Redirect to another bearer", {.pdu = hex("03 40 c4 01 23 f1 7f 00 00 02")}),
      session(EV_ResultInd, {1}, "Disconnect", {.pdu = hex("05 01")}),
      session(EV_ResultInd, {1}, "another PDU", {.pdu = hex("60")}),
      session(EV_ResultInd, {1}, "a method's result", {.pdu = kReply200, .methodResult = 1}),
      session(EV_ResultInd, {2}, "a method", {.target = Target::Method, .pdu = kReply200}),
      session(EV_ResultInd, {4}, "", {.pdu = kReply200}),
      session(EV_AbortInd, {1, 3, 4}, ""),
      session(EV_AbortInd, {2}, "a method", {.target = Target::Method}),
      session(EV_AbortInd, {2}, "a method aborted by the gateway, user, DISCONNECT",
              {.target = Target::Method, .abortReason = 0xE1, .abortType = 1}),
      session(EV_SMethodAbort, {1, 2, 4}, "a method", {.target = Target::Method}),
      session(EV_SConfirmedPush, {2}, "", {.target = Target::Pushed}),
      session(EV_DISCONNECT, {1, 2, 3, 4}, ""),
      session(EV_SSuspend, {2, 4}, ""),
      session(EV_SResume, {2, 3}, ""),
      session(EV_SMethodInvoke, {1, 2, 4}, ""),
      session(EV_SMethodResult, {2}, ""),
      session(EV_SPushAbort, {2}, ""),
      session(EV_SUSPEND, {1, 2, 4}, ""),
      // WSP method
      method(EV_InvokeCnf, {6}, ""),
      method(EV_ResultInd, {7}, "Reply 200 with data", {.pdu = kReply200}),
      method(EV_ResultInd, {7}, "Reply 404 without data", {.pdu = hex("04 44 01 83")}),
      method(EV_ResultInd, {7}, "Reply 404 with data", {.pdu = hex("04 44 01 83 6e 6f")}),
      method(EV_ResultInd, {7}, "Reply 302 with a Location", {.pdu = hex("04 32 08 83 9c 2f 73 65 6c 66 00")}),
      method(EV_ResultInd, {7}, "Reply 401 without credentials", {.pdu = kChallenge}),
      method(EV_ResultInd, {7}, "Reply 401 with known credentials", {.pdu = kChallenge, .credentials = 1}),
      method(EV_AbortInd, {6, 7, 8}, ""),
      method(EV_SMethodResult, {8}, ""),
      method(EV_SMethodAbort, {6, 7, 8}, ""),
      method(EV_Abort, {0}, "the session's own block", {.target = Target::Own, .abortReason = 0xE5}),
      method(EV_Abort, {6, 7}, "", {.abortReason = 0xE5}),
  };
}

// ---- how each machine's record comes to be, checked ----

void entry(int machine, uint32_t state, int observed, const char* label) {
  if (observed != static_cast<int>(state)) {
    failure("%s: expected to start in state %u, observed %d", kMachineId[machine], state, observed);
    return;
  }
  std::printf("entry\t%s\t%u\t%s\n", kMachineId[machine], state, label);
}

int32_t gProbedState = -1;
int32_t probeResListen(WspInstance*, T_WAP_MCB* m, WapPkt* pkt) {
  gProbedState = m ? static_cast<uint8_t>(m->wtpState) : -1;
  fnOS_WapPktFree(pkt);
  return 0;
}

void entries() {
  {
    Env env(true);
    T_WAP_MCB* m = fnPUB_MCB_Creat(&env.inst->wtp, env.inst->session);
    entry(kInitiator, WTP_IniNull, static_cast<uint8_t>(m->wtpState), "fnPUB_MCB_Creat, by the WSP layer");
  }
  {
    // The classifier opens a block for an Invoke of an unknown TID and
    // dispatches event 0 in its state: a probe stands in for that pair.
    Env env(true);
    WapEventEntry events[EV_Count];
    std::memcpy(events, gpWAP_Event, sizeof events);
    const WapStatFun probePair[] = {{WTP_ResListen, probeResListen}};
    events[EV_RcvInvoke] = {1, probePair, EV_RcvInvoke};
    env.probe.events = events;
    WapPkt* invoke = packet(hex("0a 00 07 12 40"), 0);
    invoke->peer = env.inst->session->peer;
    fnWTP_Recv(&env.inst->wtp, invoke);
    env.probe.events = gpWAP_Event;
    entry(kResponder, WTP_ResListen, gProbedState, "the classifier, an Invoke of an unknown TID");
  }
  {
    Env env(false);
    entry(kSession, SES_Connecting, env.state()->state, "fnWSP_ConnectNull, by SVC_wsp_begin");
    entry(kMethod, MTH_Null, env.inst->session->sessionMcb->methodState, "the session's own block");
    env.state()->state = SES_Connected;
    WapRequest* r = SVC_wsp_get(env.inst, "http://a/", nullptr);
    T_WAP_MCB* m = fnPUB_MCB_Find(&env.inst->wtp, nullptr, static_cast<uint16_t>(r->tid));
    entry(kMethod, MTH_Requesting, m ? m->methodState : -1, "fnMETHOD_MethodInvokeReq_Null, by SVC_wsp_get");
  }
}

}  // namespace

int main() {
  SVC_common_setLogLevel(WAPSTACK_LOG_OFF);

  for (uint32_t e = 0; e < EV_Count; ++e) {
    const WapEventEntry& entry = gpWAP_Event[e];
    for (uint32_t i = 0; i < entry.count; ++i) {
      const WapStatFun& pair = entry.pairs[i];
      const char* name = handlerName(pair.handler);
      if (!name) {
        failure("the handler of event %u, state %u has no name here: add it to kHandlers", e, pair.state);
        name = "?";
      }
      int machine = machineOf(e, pair.state);
      std::printf("pair\t%u\t%s\t%u\t%s\t%s\n", e, eventName(e, pair.state), pair.state, name,
                  machine < 0 ? "-" : kMachineId[machine]);
    }
  }
  for (int m = 0; m < kMachines; ++m)
    for (const StateName& s : kStates[m]) std::printf("state\t%s\t%u\t%s\n", kMachineId[m], s.number, s.name);
  entries();

  std::set<std::pair<uint32_t, uint32_t>> run;
  for (const Case& c : cases()) {
    for (uint32_t state : c.from) {
      const WapStatFun* pair = tablePair(c.event, state);
      if (!pair || !pair->handler || machineOf(c.event, state) != c.machine) {
        failure("a case runs event %u in state %u of %s, which the tables do not hold", c.event, state,
                kMachineId[c.machine]);
        continue;
      }
      run.insert({c.event, state});
      Seen seen = c.run(c.event, state);
      std::string effects;
      for (const std::string& s : seen.effects) effects += (effects.empty() ? "" : "|") + s;
      std::printf("edge\t%s\t%u\t%u\t%s\t%s\t%s\t%s\t%s\n", kMachineId[c.machine], state, c.event,
                  eventName(c.event, state), handlerName(pair->handler), c.when, seen.to.c_str(), effects.c_str());
    }
  }
  for (uint32_t e = 0; e < EV_Count; ++e) {
    const WapEventEntry& entry = gpWAP_Event[e];
    for (uint32_t i = 0; i < entry.count; ++i) {
      const WapStatFun& pair = entry.pairs[i];
      if (pair.handler && machineOf(e, pair.state) >= 0 && !run.count({e, pair.state}))
        failure("no case runs event %u in state %u (%s)", e, pair.state, handlerName(pair.handler));
    }
  }
  return gFailures ? 1 : 0;
}
