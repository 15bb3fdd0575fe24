// The event dispatch tables of all three machines (WTP, session, method):
// per event, (state, handler) pairs sorted by state. A null handler is a
// pair without handler (the event does nothing). The client installs them
// into WTP's dispatcher together with the upcalls that route datagrams and
// indications up the stack.
#include "wsp/client/client_internal.h"

int32_t fnWSP(WspInstance*, T_WAP_MCB*, WapPkt* pkt) {
  fnOS_WapPktFree(pkt);
  return 0;
}

#define PAIRS(n) const WapStatFun gpWAP_StatFun##n[]

PAIRS(0) = {{4, fnWTP_RcvInvoke_ResListen}, {5, fnWTP_RcvInvoke_ResTidWait},
            {7, fnWTP_RcvInvoke_ResResultWait}, {9, fnWTP_RcvInvoke_ResWaitTimeout}};
PAIRS(1) = {{1, fnWTP_RcvResult_IniResultWait}, {3, fnWTP_RcvResult_IniWaitTimeout}};
PAIRS(2) = {{1, fnWTP_RcvAck_IniResultWait}, {5, fnWTP_RcvAck_ResTidWait}, {8, fnWTP_RcvAck_ResResultResWait},
            {9, fnWTP_RcvAck_ResWaitTimeout}};
PAIRS(3) = {{1, fnWTP_RcvAbort}, {2, fnWTP_RcvAbort}, {3, fnWTP_RcvAbort}, {5, fnWTP_RcvAbort_ResTidWait},
            {6, fnWTP_RcvAbort}, {7, fnWTP_RcvAbort}, {8, fnWTP_RcvAbort}, {9, fnWTP_RcvAbort}};
PAIRS(4) = {{1, fnWTP_RcvError_Init},      {2, fnWTP_RcvError_Init},       {3, fnWTP_RcvError_Init},
            {4, fnWTP_RcvError_ResListen}, {5, fnWTP_RcvError_ResTidWait}, {6, fnWTP_RcvError_ResOther},
            {7, fnWTP_RcvError_ResOther},  {8, fnWTP_RcvError_ResOther},   {9, fnWTP_RcvError_ResOther}};
PAIRS(5) = {{0, fnWTP_InvokeReq_IniNull}, {1, fnWTP_RcvSegResult_IniResultWait}};
PAIRS(6) = {{1, fnWTP_RcvNAck_IniResultWait}, {6, fnWTP_InvokeRes_ResInvokeRespWait}};
PAIRS(7) = {{6, fnWTP_ResultReq}, {7, fnWTP_ResultReq}};
PAIRS(8) = {{2, fnWTP_ResultRes}};
PAIRS(9) = {{1, fnWTP_AbortReq}, {2, fnWTP_AbortReq}, {3, fnWTP_AbortReq}, {6, fnWTP_AbortReq},
            {7, fnWTP_AbortReq}, {8, fnWTP_AbortReq}, {9, fnWTP_AbortReq}};
PAIRS(10) = {{1, fnWTP_TimerToR_IniResultWait}, {8, fnWTP_TimerToR_ResResultResWait}};
PAIRS(11) = {{3, fnWTP_TimerToW}, {9, fnWTP_TimerToW}};
PAIRS(12) = {{2, fnWTP_TimerToA_IniResultResWait}, {6, fnWTP_TimerToA_ResInvokeRespWait},
             {7, fnWTP_TimerToA_ResResultWait}};
PAIRS(13) = {{0, nullptr}};
PAIRS(14) = {{1, fnWSP_SDisconnect_Connecting}, {2, fnWSP_SDisconnect_Connected},
             {3, fnWSP_SDisconnect_Suspended}, {4, fnWSP_SDisconnect_Connecting}};
PAIRS(15) = {{1, fnWSP_DISCONNECT_Connecting}, {2, fnWSP_DISCONNECT_Connected},
             {3, fnWSP_Disconnect_Suspended}, {4, fnWSP_DISCONNECT_Connecting}};
PAIRS(16) = {{2, fnWSP_SSuspend_Connected}, {4, fnWSP_SSuspend_Resuming}};
PAIRS(17) = {{2, fnWSP_SResume_Connected}, {3, fnWSP_SResume_Suspended}};
PAIRS(18) = {{1, fnWSP_InvokeInd_Connecting}, {2, fnWSP_InvokeInd_Connected}, {3, fnWSP_InvokeInd_Suspended},
             {4, fnWSP_InvokeInd_Resuming}, {9, fnWSP}};
PAIRS(19) = {{1, fnWSP_InvokeCnf_Connecting}, {2, fnWSP_InvokeCnf_Connected}, {3, fnWSP_InvokeCnf_Suspended},
             {4, fnWSP_InvokeCnf_Resuming}, {6, fnMETHOD_TRInvokeCnf_Requesting}};
PAIRS(20) = {{1, fnWSP_ResultInd_Connecting}, {2, fnWSP_ResultInd_Connected}, {4, fnWSP_ResultInd_Resuming},
             {7, fnMETHOD_TRResultInd_Waiting}};
PAIRS(21) = {{1, fnWSP_AbortInd_Connecting},     {2, fnWSP_AbortInd_Connected},   {3, fnWSP_AbortInd_Suspended},
             {4, fnWSP_AbortInd_Resuming},       {6, fnMETHOD_TRAbortInd_Requesting},
             {7, fnMETHOD_TRAbortInd_Waiting},   {8, fnMETHOD_TRAbortInd_Completing}, {10, fnWSP}};
PAIRS(22) = {{1, fnWSP_SMethodInvoke}, {2, fnWSP_SMethodInvoke}, {4, fnWSP_SMethodInvoke}, {5, nullptr}};
PAIRS(23) = {{2, fnWSP_SMethodResult_Connected}, {8, fnMETHOD_MethodResultRes_Completing}};
PAIRS(24) = {{1, fnWSP_SMethodAbort}, {2, fnWSP_SMethodAbort}, {4, fnWSP_SMethodAbort},
             {6, fnMETHOD_MethodAbortReq_Requesting}, {7, fnMETHOD_MethodAbortReq_Waiting}, {8, fnWSP}};
PAIRS(25) = {{2, fnWSP_SConfirmedPush_Connected}, {10, fnWSP}};
PAIRS(26) = {{2, fnWSP_SPushAbort_Connected}, {10, fnWSP}};
PAIRS(27) = {{0, fnMETHOD_Abort_Requesting}, {6, fnMETHOD_Abort_Requesting}, {7, fnMETHOD_Abort_Waiting},
             {8, nullptr}, {10, nullptr}};
PAIRS(28) = {{1, fnWSP_SUSPEND_Connecting}, {2, fnWSP_SUSPEND_Connected}, {4, fnWSP_SUSPEND_Connecting}};

#define ENTRY(n) {static_cast<uint32_t>(sizeof(gpWAP_StatFun##n) / sizeof(WapStatFun)), gpWAP_StatFun##n, n}

const WapEventEntry gpWAP_Event[EV_Count] = {
    ENTRY(0),  ENTRY(1),  ENTRY(2),  ENTRY(3),  ENTRY(4),  ENTRY(5),  ENTRY(6),  ENTRY(7),  ENTRY(8),  ENTRY(9),
    ENTRY(10), ENTRY(11), ENTRY(12), ENTRY(13), ENTRY(14), ENTRY(15), ENTRY(16), ENTRY(17), ENTRY(18), ENTRY(19),
    ENTRY(20), ENTRY(21), ENTRY(22), ENTRY(23), ENTRY(24), ENTRY(25), ENTRY(26), ENTRY(27), ENTRY(28)};

namespace {

WspInstance* instanceOf(void* user) { return static_cast<WspInstance*>(user); }

// The receive poll's routing: 9200 to the connectionless layer and 2948 to
// push reception, each ending the poll; 9201 to WTP's classifier, then the
// tick; a datagram for any other type is dropped and the poll ticks.
int32_t deliverDatagram(void* user, WapPkt* pkt) {
  WspInstance* inst = instanceOf(user);
  switch (inst->connectType) {
    case 9200: fnMETHOD_UnitWspRecv(inst, pkt); return 0;
    case 2948: fnMETHOD_UnitPushRecv(inst, pkt); return 0;
    case 9201: fnWTP_Recv(&inst->wtp, pkt); return 1;
    default: fnOS_WapPktFree(pkt); return 1;
  }
}

// A datagram too long for the receive buffer, routed as deliverDatagram
// routes the others.
int32_t dropOversized(void* user, const uint8_t* head, uint32_t length) {
  WspInstance* inst = instanceOf(user);
  switch (inst->connectType) {
    case 9200: fnMETHOD_UnitOversized(inst, head, length); return 0;
    case 2948: return 0;
    case 9201: fnWTP_RecvOversized(&inst->wtp, head, length); return 1;
    default: return 1;
  }
}

void runTick(void* user) { fnWTP_Tick(&instanceOf(user)->wtp); }

void listened(void* user, const uint8_t* data, uint32_t length, const WapAddress* from) {
  fnWSP_PushDatagram(instanceOf(user), data, length, from);
}

void networkFailed(void* user) { instanceOf(user)->lastError = WSP_ERR_NETWORK; }

int32_t indicate(void* user, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt) {
  return fnWSP_Recv(instanceOf(user), event, mcb, pkt);
}

}  // namespace

const WdpUpcalls gWAP_WdpUpcalls = {deliverDatagram, runTick, dropOversized, listened, networkFailed};
const WtpUpcalls gWAP_WtpUpcalls = {indicate, gpWAP_Event};

int32_t fnWAP_Dispatch(WspInstance* inst, uint32_t event, uint32_t state, T_WAP_MCB* mcb, WapPkt* pkt) {
  const WapEventEntry* events = inst && inst->wtp.up ? inst->wtp.up->events : gpWAP_Event;
  return fnPUB_Dispatch(events, inst, event, state, mcb, pkt);
}
