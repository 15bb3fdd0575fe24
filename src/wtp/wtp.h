// WTP: its context, control blocks, dispatch, PDUs, TIDs, the initiator
// and responder machines, segmentation and reassembly, timers. Every
// function takes WTP's own record (the context, or a control block, which
// knows its context); the handlers of the dispatch tables take the client
// instance first, as the tables have them, and hand it on unopened.
#pragma once

#include <cstdint>

#include "wdp/wdp.h"
#include "wtp/wtp_timers.h"
#include "wtp/wtp_types.h"

// ---- the context ----
// Sets the context up: the port PDUs go out through, the upcalls and their
// user, the limits' defaults (3 retransmissions, 1300-byte segments).
void fnWTP_Open(WtpContext* ctx, WdpPort* port, const WtpUpcalls* up, void* user);
// The session whose transactions the context runs (null: none).
void fnWTP_SetSession(WtpContext* ctx, WtpSession* session);
// One timer tick: every timer counts down, the due ones fire, the
// finished records age, what has ended is released and the held invokes
// that can start do.
void fnWTP_Tick(WtpContext* ctx);
// The context's next expiry, in ticks: kWtpNoExpiry when no tick would do
// anything (no transaction open, finished, held or waiting to be
// released), else the ticks until its first timer fires (at least 1). Every
// tick up to it counts, so a caller that sleeps wakes at each one.
constexpr uint32_t kWtpNoExpiry = UINT32_MAX;
uint32_t fnWTP_NextExpiry(const WtpContext* ctx);

// ---- dispatch, through the context's installed WtpUpcalls ----
WapHandler fnPUB_SearchFunc(const WapEventEntry* entry, uint32_t state);
int32_t fnPUB_EmptyFunc(WspInstance* inst, T_WAP_MCB* mcb, WapPkt* pkt);
// Runs the handler for event in state, found in events, with (host, block,
// packet): the one dispatcher of every machine. The handler owns the packet
// (an event without a pair, or one outside the table, frees it).
int32_t fnPUB_Dispatch(const WapEventEntry* events, WspInstance* host, uint32_t event, uint32_t state,
                       T_WAP_MCB* mcb, WapPkt* pkt);
// The same in the context's installed table, with its user as the host.
int32_t fnWTP_Dispatch(WtpContext* ctx, uint32_t event, uint32_t state, T_WAP_MCB* mcb, WapPkt* pkt);
// The WSP layer's primitives (events 5 to 9): the handler for the block's
// wtpState.
int32_t fnWTP_Send(WtpContext* ctx, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt);
int32_t CanContinue(T_WAP_MCB* mcb, WapPkt* pkt);
// Hands a TR primitive (events 18 to 21) to the layer above through the
// installed indicate upcall; takes the packet.
int32_t fnWTP_Indicate(WtpContext* ctx, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt);

// ---- control blocks ----
T_WAP_MCB* fnPUB_MCB_Creat(WtpContext* ctx, WtpSession* session);
T_WAP_MCB* fnPUB_MCB_Find(WtpContext* ctx, WapPkt* pkt, uint16_t tid);
WtpSession* fnPUB_IndexFind(WtpContext* ctx, const WapAddress* address);
void fnPUB_MCB_Destroy(WtpContext* ctx, T_WAP_MCB* mcb);
// Releases what the block owns and sets it up as a new block again; keeps
// its TID, class, user-ack flag, timer record, session and list link.
void fnPUB_MCB_Reset(T_WAP_MCB* mcb);
void fnPUB_MCB_Free_Unused(WtpContext* ctx, int32_t all);
const WapAddress* fnWTP_PeerOf(const T_WAP_MCB* mcb);

// ---- finished transactions (a record each through the wait timer) ----
// Releases the control block of every transaction that has reached its wait
// state and keeps a WtpFinished record in the session instead, then starts
// the held invokes no open transaction stands in front of any more
// (fnWTP_StartHeld). Run where no handler is under way: after a datagram
// has been classified and after a tick.
void fnWTP_RetireFinished(WtpContext* ctx);
// The newest record with this TID.
WtpFinished* fnWTP_FindFinished(WtpContext* ctx, uint16_t tid);
// The record an Invoke with this TID and digest repeats: an initiator's
// with the TID (the peer has no business invoking there), or a responder's
// whose Invoke had this content.
WtpFinished* fnWTP_FindFinishedInvoke(WtpContext* ctx, uint16_t tid, uint32_t digest);
// A PDU for a finished transaction: a retransmitted Result (initiator) with
// RID set is acknowledged again; so is a class 1 Invoke with RID set or a
// Tok Ack (responder), which also starts the record's wait again. Anything
// else is dropped. Does not take the packet.
void fnWTP_RecvFinished(WtpContext* ctx, WtpFinished* f, const WapPkt* pkt);
// One tick of the records' wait timers; those that end are released ("wait
// time out").
void fnWTP_AgeFinished(WtpContext* ctx);
void fnWTP_ClearFinished(WtpSession* session);

// ---- invokes under a TID already in use (held.cpp) ----
// The content of an Invoke: a digest of its bytes, header and TPIs
// included, with the RID bit masked, so that a retransmission has the
// digest of its first transmission.
uint32_t fnWTP_InvokeDigest(const uint8_t* pdu, uint32_t length);
// What an Invoke from the peer is, by its TID and its content. A TID alone
// does not name one transaction: Kannel sends every confirmed push it held
// for a handset under TID 0, all at once.
enum class WtpInvokeKind {
  Own,      // the Invoke of the block its TID found (a repeat there), or of none of the peer's
  Repeat,   // of a finished transaction: answered by its record
  Another,  // other content while a transaction with its TID is open (or others wait): held
  New,      // opens a responder transaction
};
WtpInvokeKind fnWTP_SortInvoke(WtpContext* ctx, const T_WAP_MCB* m, uint16_t tid, uint32_t digest,
                               WtpFinished** record);
// Holds the Invoke (the packet is taken) behind the open transaction with
// its TID, after those held already; a copy of one held already, or one
// beyond kWtpMaxHeld, is dropped unanswered.
void fnWTP_HoldInvoke(WtpContext* ctx, WapPkt* pkt, uint16_t tid, uint32_t digest);
// Starts the oldest held invoke whose TID no active transaction holds any
// more, as the first Invoke of a new responder transaction; 1 when one was
// started, 0 when none could be.
int32_t fnWTP_StartHeld(WtpContext* ctx);
void fnWTP_ClearHeld(WtpSession* session);

// ---- classifier ----
void fnWTP_Recv(WtpContext* ctx, WapPkt* pkt);
void fnPUB_MCB_Fill(WtpContext* ctx, WapPkt* pkt);
// An Invoke of the peer (cursor at its first byte) as the first of a new
// responder transaction: classified and dispatched in ResListen.
void fnWTP_OpenResponder(WtpContext* ctx, WapPkt* pkt, uint16_t tid, uint32_t digest);
// A datagram dropped for being longer than the receive buffer, of which head
// holds the first length bytes. When it is the result of a transaction
// waiting for one, that transaction ends as on a local error: an Abort
// (provider, MESSAGETOOLARGE) and TR-Abort.ind with resultTooLarge set.
// The result is never acknowledged. A class 1 or 2 invoke of a TID the
// session does not know is answered with that Abort.
void fnWTP_RecvOversized(WtpContext* ctx, const uint8_t* head, uint32_t length);

// ---- PDUs, TPIs, TIDs ----
void fnWTP_SendAck(WtpContext* ctx, const WapAddress* address, int32_t tok, int32_t rid, uint16_t tid);
void fnWTP_SendGroupAck(WtpContext* ctx, const WapAddress* address, int32_t tok, int32_t rid, uint16_t tid,
                        uint8_t psn);
void fnWTP_SendAbort(WtpContext* ctx, const WapAddress* address, int32_t type, uint16_t tid, uint8_t reason);
void fnWTP_SendResult(WtpContext* ctx, const WapAddress* address, int32_t rid, WapPkt* pkt, uint16_t tid);
int32_t fnPUB_ParseTpi(T_WAP_MCB* mcb, const uint8_t* tpis, int32_t limit);
uint16_t fnWTP_NextTid(WtpContext* ctx);
// True, once, for the first Invoke sent with a TID of the round the count
// began again with: that Invoke carries TIDnew, so that the peer forgets
// the transactions it still holds under the TIDs of the round before.
bool fnWTP_TakesTidNew(WtpContext* ctx, uint16_t tid);
int32_t fnWTP_IsTidValid(WtpContext* ctx, T_WAP_MCB* mcb);
WtpTidEntry* fnWTP_TidCached(WtpContext* ctx, T_WAP_MCB* mcb);
WtpTidEntry* fnWTP_AddTid(WtpContext* ctx, T_WAP_MCB* mcb, uint16_t tid);
void fnWTP_SetTid(WtpContext* ctx, T_WAP_MCB* mcb);
int32_t fnWTP_TidInWindow(uint16_t newTid, uint16_t lastTid);
// Last TID issued 0, timer list and TID cache empty (fnWTP_InitTimerTid).
void fnWTP_Init(WtpContext* ctx);
void fnWTP_InitTimerTid(WtpContext* ctx);
void fnWTP_Clean(WtpContext* ctx);

// ---- timers ----
void fnWTP_AddTimer(WtpContext* ctx, WtpTimer* timer);
void fnWTP_KillTimer(WtpContext* ctx, WtpTimer* timer);
void fnWTP_StopTimer(WtpTimer* timer);
// Arms the block's timer as the policy says (wtp_timers.h).
void fnWTP_ArmTimer(T_WAP_MCB* mcb, WtpTimerSetting setting);
void fnWTP_CheckTimer(WtpContext* ctx);
void fnWTP_ProcessTimerEvent(WtpContext* ctx);

// ---- initiator ----
void fnWTP_SendInvoke(WtpContext* ctx, const WapAddress* address, int32_t rid, T_WAP_MCB* mcb, WapPkt* pkt);
int32_t fnWTP_InvokeReq_IniNull(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvAck_IniResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvResult_IniResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvResult_IniWaitTimeout(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_ResultRes(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_AbortReq(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvAbort(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvError_Init(WspInstance*, T_WAP_MCB*, WapPkt*);

// ---- segmentation and reassembly ----
void fnWTP_SendSegInvoke(WtpContext* ctx, const WapAddress* address, int32_t rid, T_WAP_MCB* mcb);
int32_t fnWTP_RcvSegResult_IniResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvNAck_IniResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_IsMissingPacket(const WapPkt* resultPkt, const T_WAP_MCB* reassembly);
// Appends the group's packets to resultPkt and frees them; 1, or 0 (nothing
// changed) when there is no memory for the joined buffer.
int32_t fnWTP_ReAssembGroupPacket(WapPkt* resultPkt, T_WAP_MCB* reassembly);
void fnWTP_SendNegativeAck(WtpContext* ctx, int32_t rid, T_WAP_MCB* mcb);
// The segmented branches of the initiator's Result and Ack handlers.
void fnWTP_SegResultFirst(WtpContext* ctx, T_WAP_MCB* mcb, WapPkt* pkt);
void fnWTP_SegInvokeGroupAck(WtpContext* ctx, T_WAP_MCB* mcb);
void fnWTP_DeliverResult(WtpContext* ctx, T_WAP_MCB* mcb);

// ---- timer handlers ----
int32_t fnWTP_TimerToR_IniResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_TimerToR_ResResultResWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_TimerToA_IniResultResWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_TimerToW(WspInstance*, T_WAP_MCB*, WapPkt*);

// ---- responder ----
int32_t fnWTP_RcvInvoke_ResListen(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvInvoke_ResTidWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvInvoke_ResResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvInvoke_ResWaitTimeout(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvAck_ResTidWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvAck_ResResultResWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvAck_ResWaitTimeout(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvAbort_ResTidWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvError_ResListen(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvError_ResTidWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_RcvError_ResOther(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_InvokeRes_ResInvokeRespWait(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_ResultReq(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWTP_TimerToA_ResInvokeRespWait(WspInstance*, T_WAP_MCB*, WapPkt*);
// A class 1 invoke (a confirmed push) acknowledged already and repeated by
// its initiator, as the invoke with RID or, after a TID verification, as
// the Tok Ack (Kannel repeats that): the Ack again, with RID and without
// Tve. An initiator reads an Ack with Tve as a request to verify its TID
// and keeps waiting (Kannel then repeats its Tok Ack for ever), so with
// the Tve bit the push would never be acknowledged.
void fnWTP_AckPushAgain(WtpContext* ctx, const WapAddress* peer, uint16_t tid);
int32_t fnWTP_TimerToA_ResResultWait(WspInstance*, T_WAP_MCB*, WapPkt*);
