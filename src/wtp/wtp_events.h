// WTP's share of the dispatch tables, beside its machines: for events 0 to
// 13, the (state, handler) pairs of the initiator (states 0 to 3) and the
// responder (4 to 9), sorted by state. Constant data in the shape of the
// tables they come from (wtp_events.cpp); the client composes them with the
// WSP layer's into gpWAP_Event and installs that.
//
// The sizes are written here so that the composition can count the pairs;
// the definitions include this header after them, so that a size that
// differs from the pairs does not compile.
#pragma once

#include "wtp/wtp_types.h"

extern const WapStatFun gpWAP_StatFun0[4];   // RcvInvoke
extern const WapStatFun gpWAP_StatFun1[2];   // RcvResult
extern const WapStatFun gpWAP_StatFun2[4];   // RcvAck
extern const WapStatFun gpWAP_StatFun3[8];   // RcvAbort
extern const WapStatFun gpWAP_StatFun4[9];   // RcvError
extern const WapStatFun gpWAP_StatFun5[2];   // InvokeReq, RcvSegResult
extern const WapStatFun gpWAP_StatFun6[2];   // RcvNAck, InvokeRes
extern const WapStatFun gpWAP_StatFun7[2];   // ResultReq
extern const WapStatFun gpWAP_StatFun8[1];   // ResultRes
extern const WapStatFun gpWAP_StatFun9[7];   // AbortReq
extern const WapStatFun gpWAP_StatFun10[2];  // TimerToR
extern const WapStatFun gpWAP_StatFun11[2];  // TimerToW
extern const WapStatFun gpWAP_StatFun12[3];  // TimerToA
extern const WapStatFun gpWAP_StatFun13[1];  // not used
