// The WSP layer's pairs of the dispatch tables (wsp_events.h): per event,
// (state, handler) sorted by state. A null handler is a pair without
// handler (the event does nothing there).
#include "wsp/client/client_internal.h"

int32_t fnWSP(WspInstance*, T_WAP_MCB*, WapPkt* pkt) {
  fnOS_WapPktFree(pkt);
  return 0;
}

#define PAIRS(n) extern const WapStatFun gpWAP_StatFun##n[]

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

// Declared with their sizes after they are defined: a size that differs
// from the pairs written above does not compile.
#include "wsp/client/wsp_events.h"
