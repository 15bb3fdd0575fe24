// WTP's pairs of the dispatch tables (wtp_events.h): per event, (state,
// handler) sorted by state. A null handler is a pair without handler (the
// event does nothing there).
#include "wtp/wtp.h"

#define PAIRS(n) extern const WapStatFun gpWAP_StatFun##n[]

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

// Declared with their sizes after they are defined: a size that differs
// from the pairs written above does not compile.
#include "wtp/wtp_events.h"
