// The WSP layer's share of the dispatch tables, beside its machines: for
// events 14 to 28, the (state, handler) pairs of the session machine
// (session states 1 to 4) and the method machine (method states 0 and 5 to
// 10), sorted by state. Constant data in the shape of the tables they come
// from (wsp_events.cpp); dispatch.cpp composes them with WTP's.
//
// The sizes are written here so that the composition can count the pairs;
// the definitions include this header after them, so that a size that
// differs from the pairs does not compile.
#pragma once

#include "wtp/wtp_types.h"

extern const WapStatFun gpWAP_StatFun14[4];  // SDisconnect
extern const WapStatFun gpWAP_StatFun15[4];  // DISCONNECT
extern const WapStatFun gpWAP_StatFun16[2];  // SSuspend
extern const WapStatFun gpWAP_StatFun17[2];  // SResume
extern const WapStatFun gpWAP_StatFun18[5];  // InvokeInd
extern const WapStatFun gpWAP_StatFun19[5];  // InvokeCnf
extern const WapStatFun gpWAP_StatFun20[4];  // ResultInd
extern const WapStatFun gpWAP_StatFun21[8];  // AbortInd
extern const WapStatFun gpWAP_StatFun22[4];  // SMethodInvoke
extern const WapStatFun gpWAP_StatFun23[2];  // SMethodResult
extern const WapStatFun gpWAP_StatFun24[6];  // SMethodAbort
extern const WapStatFun gpWAP_StatFun25[2];  // SConfirmedPush
extern const WapStatFun gpWAP_StatFun26[2];  // SPushAbort
extern const WapStatFun gpWAP_StatFun27[5];  // Abort
extern const WapStatFun gpWAP_StatFun28[3];  // SUSPEND
