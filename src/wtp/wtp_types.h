// The records of the WTP layer: its context (WtpContext), its share of a
// session (WtpSession), machine control blocks, timers, the TID cache,
// events and states and the dispatch table shapes (packets and addresses
// are WDP's). Wire-facing records use fixed-width fields; nothing here is
// read from the wire by casting (the parsers copy bytes one by one).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wdp/wdp_types.h"

// The client instance: the first argument of every handler of the dispatch
// tables. WTP never looks into it; it hands it on (WtpContext::user) to the
// handlers it dispatches and reaches its own record through the control
// block (T_WAP_MCB::wtp).
struct WspInstance;
struct WtpContext;
struct T_WAP_MCB;

struct WtpTimer {
  int8_t ticks;
  int8_t event;
  T_WAP_MCB* mcb;
  WtpTimer* next;
};

struct WtpNackNode {
  uint8_t psn;
  WtpNackNode* next;
};

struct WtpTidEntry {
  WapAddress address;
  uint16_t lastTid;
  WtpTidEntry* next;
};

constexpr int kWtpSlots = 5;

struct WtpFinished;
struct WtpHeld;

// WTP's share of a session: the peer every PDU goes to, the transactions
// open with it, and those finished or held. The client's session record
// (WapSession) is one of these and more; WTP sees only this part.
struct WtpSession {
  WapAddress peer;
  uint32_t serverSessionId;  // the number the session goes by in the lines WTP writes
  T_WAP_MCB* transactions;  // the method transactions and the peer's, newest first
  T_WAP_MCB* sessionMcb;    // the session's own transaction (Connect, Disconnect): not on the list
  WtpFinished* finished;    // transactions in their wait state, newest first
  WtpHeld* held;            // the peer's invokes waiting behind an open one with their TID, oldest first
};

// What is kept of a transaction in its wait state (IniWaitTimeout, or
// ResWaitTimeout for one the peer started) once its control block is
// released: enough to answer a retransmitted Result, or a repeated push
// (Invoke or Tok Ack), with the Ack again until its wait ends (a
// responder's lasts longer than the wait timer, finished.cpp). Listed in
// the session record.
struct WtpFinished {
  uint16_t tid;
  int8_t ticks;       // left on its wait
  uint8_t responder;  // 1: ResWaitTimeout, 0: IniWaitTimeout
  uint32_t digest;    // a responder's: of the Invoke that opened it (fnWTP_InvokeDigest)
  WtpFinished* next;
};
static_assert(sizeof(WtpFinished) <= 2 * sizeof(void*) + 8, "a finished transaction stays a few words");

// An Invoke from the peer under the TID of a transaction still open there,
// with other content: another transaction (Kannel sends every confirmed
// push it held under TID 0), held unanswered until the open one ends and
// then started as a new one. Listed in the session record, oldest first.
struct WtpHeld {
  uint16_t tid;
  uint32_t digest;
  WapPkt* pkt;  // the Invoke, cursor at its first byte
  WtpHeld* next;
};
constexpr int kWtpMaxHeld = 8;  // per session; more are dropped (the peer sends them again)

struct T_WAP_MCB {
  uint16_t tid;
  uint8_t methodState;
  int8_t wtpState;
  uint8_t transClass;
  int8_t aec;
  int8_t rcr;
  uint8_t tidVerify;
  uint8_t tidNew;
  uint8_t tidOkSent;
  uint8_t ackSent;
  uint8_t userAck;
  uint8_t rid;
  uint8_t abortReason;
  uint8_t abortType;
  uint8_t invokeCnfDone;
  int8_t active;
  uint8_t segmented;
  uint8_t sendGroupOption;
  uint8_t psn;
  uint8_t ackedPsn;
  uint8_t resumePsn;
  uint8_t tpiPsn;
  uint8_t gtr;
  uint8_t ttr;
  uint8_t lastAckKind;
  uint8_t nackReceived;
  int8_t groupAckCount;
  uint8_t resultForced;
  uint8_t resultTooLarge;  // the result came in a datagram longer than the receive buffer
  uint8_t segmentCount;
  uint8_t* invokeHead;      // owned copy of the whole Invoke buffer while it goes out in segments
  int32_t invokeHeadLength; // bytes in invokeHead
  int32_t invokeRemaining;
  int32_t invokeLength;
  const uint8_t* bodyData;  // not owned
  int32_t bodyRemaining;
  int32_t maxGroupSize;
  const uint8_t* bodyStart; // not owned
  int32_t bodyResume;
  int32_t bodyLength;
  WtpTimer* timer;
  WapPkt* resultPkt;
  WapPkt* lastSentPkt;
  uint32_t bytesReceived;
  uint32_t bytesSent;
  uint32_t invokeDigest;  // responder: of the Invoke that opened the transaction
  WtpNackNode* nackList;
  uint8_t groupContinued;
  uint8_t groupEndFlags;
  uint8_t groupCount;
  uint8_t groupLastPsn;
  uint8_t groupBasePsn;
  WapPkt* segmentSlots[kWtpSlots];
  WtpSession* session;  // the session that owns the transaction; its peer is the transaction's
  T_WAP_MCB* next;
  WtpContext* wtp;      // the context it runs in (set by fnPUB_MCB_Creat)
};

// Events: index into the dispatch table (gpWAP_Event).
enum WapEvent : uint32_t {
  EV_RcvInvoke = 0, EV_RcvResult = 1, EV_RcvAck = 2, EV_RcvAbort = 3, EV_RcvError = 4,
  EV_InvokeReq = 5, EV_RcvSegResult = 5, EV_RcvNAck = 6, EV_InvokeRes = 6,
  EV_ResultReq = 7, EV_ResultRes = 8, EV_AbortReq = 9,
  EV_TimerToR = 10, EV_TimerToW = 11, EV_TimerToA = 12, EV_Unused13 = 13,
  EV_SDisconnect = 14, EV_DISCONNECT = 15, EV_SSuspend = 16, EV_SResume = 17,
  EV_InvokeInd = 18, EV_InvokeCnf = 19, EV_ResultInd = 20, EV_AbortInd = 21,
  EV_SMethodInvoke = 22, EV_SMethodResult = 23, EV_SMethodAbort = 24,
  EV_SConfirmedPush = 25, EV_SPushAbort = 26, EV_Abort = 27, EV_SUSPEND = 28,
  EV_Count = 29
};

// WTP states (wtpState).
enum : int8_t {
  WTP_IniNull = 0, WTP_IniResultWait = 1, WTP_IniResultResWait = 2, WTP_IniWaitTimeout = 3,
  WTP_ResListen = 4, WTP_ResTidWait = 5, WTP_ResInvokeRespWait = 6, WTP_ResResultWait = 7,
  WTP_ResResultResWait = 8, WTP_ResWaitTimeout = 9
};
// Session states (first byte of the session state record).
enum : uint8_t { SES_None = 0, SES_Connecting = 1, SES_Connected = 2, SES_Suspended = 3, SES_Resuming = 4 };
// Method states (methodState).
enum : uint8_t { MTH_Null = 0, MTH_Aborted = 5, MTH_Requesting = 6, MTH_Waiting = 7, MTH_Completing = 8 };

// A handler: (instance, control block or null, packet or null); owns the packet.
typedef int32_t (*WapHandler)(WspInstance* inst, T_WAP_MCB* mcb, WapPkt* pkt);

struct WapStatFun {
  uint32_t state;
  WapHandler handler;
};

struct WapEventEntry {
  uint32_t count;
  const WapStatFun* pairs;
  uint32_t event;  // this entry's number, for the "unfound" line
};

// What WTP hands upwards, installed by whoever composes the stack (the
// client instance): WTP names no handler of the layers above.
struct WtpUpcalls {
  // TR-Invoke.ind, TR-Invoke.cnf, TR-Result.ind and TR-Abort.ind (events 18
  // to 21) for a transaction, to the context's user. The callee owns the
  // packet (null allowed).
  int32_t (*indicate)(void* user, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt);
  // The dispatch table of every machine (EV_Count entries), in which WTP's
  // dispatcher looks up the handler of an event and a state.
  const WapEventEntry* events;
};

// One WTP: the transactions of the session it serves, their timers, the
// TID cache and count, the limits, and what it hands up. A client instance
// embeds one (zeroed at its creation and set up by fnWTP_Open).
struct WtpContext {
  WdpPort* port;           // every PDU goes out through it
  const WtpUpcalls* up;    // indications, and the table of handlers
  void* user;              // the first argument of every handler and upcall
  WtpSession* session;     // the session served, or null
  WtpTimer* timerList;     // every block's timer, newest first
  WtpTidEntry* tidCache;   // the last TID accepted from each peer
  uint16_t lastTid;        // the last TID issued
  uint8_t tidWrapped;      // the count began again; the next Invoke of the new round carries TIDnew
  int8_t maxRcr;           // retransmission limit
  uint16_t segmentSize;    // payload bytes per segment
  uint32_t bytesSent;      // invoke bytes sent
  uint32_t bytesReceived;  // result bytes received
};
