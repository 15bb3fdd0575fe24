// Internal operations of the client: instance, requests, session and method
// machines, connectionless WSP, the request PDUs and Basic authentication.
#pragma once

#include <cstdint>

#include "wapstack/client.h"
#include "wdp/wdp.h"
#include "wsp/client/client_types.h"
#include "wtp/wtp.h"

// ---- composition of the layers ----
// The dispatch tables of all machines (WTP, session, method): per event,
// (state, handler) pairs sorted by state; constant data.
extern const WapEventEntry gpWAP_Event[EV_Count];
// A handler that does nothing (frees the packet).
int32_t fnWSP(WspInstance* inst, T_WAP_MCB* mcb, WapPkt* pkt);
// What SVC_wsp_createInstance installs, with the instance as their user:
// datagrams routed by connection type, the timer tick and network failures
// for WDP; fnWSP_Recv and gpWAP_Event for WTP.
extern const WdpUpcalls gWAP_WdpUpcalls;
extern const WtpUpcalls gWAP_WtpUpcalls;
// The dispatch table the instance gave WTP (gpWAP_Event without one): the
// one every WSP lookup reads.
inline const WapEventEntry* fnWAP_Events(const WspInstance* inst) {
  return inst && inst->wtp.up ? inst->wtp.up->events : gpWAP_Event;
}
// Runs a WSP event (14 to 28) in a state: the handler found in the table
// WTP was given, with the instance.
int32_t fnWAP_Dispatch(WspInstance* inst, uint32_t event, uint32_t state, T_WAP_MCB* mcb, WapPkt* pkt);
// The session record a control block belongs to (WTP knows only its share).
inline WapSession* fnWSP_SessionOf(const T_WAP_MCB* m) {
  return m ? static_cast<WapSession*>(m->session) : nullptr;
}

// Bytes value takes as a uintvar (1..5), as the codec writes it.
inline int32_t fnWAP_UintvarSize(uint32_t value) {
  uint8_t room[5];
  uint8_t* w = room;
  return SVC_wsp_encodeUintvar(&w, value);
}

// ---- instance ----
void fnWAP_Init(WspInstance* inst);
int32_t fnWAP_CreateSession(WspInstance* inst, uint32_t connectType, const char* gatewayIp);
int8_t fnWAP_Connect(WspInstance* inst, WspCapability* capabilities, int32_t count);
int32_t fnWAP_DestroySession(WspInstance* inst);
int32_t fnWAP_Clean(WspInstance* inst);

// ---- the event loop's pieces (loop.cpp) ----
// One poll, the step of every polling and blocking call: at most one
// datagram per socket and the tick when it is due (fnWDP_Recv), the
// requests of a session that is over failed, the connectionless request's
// resend or deadline. The datagrams read.
int32_t fnWAP_Poll(WspInstance* inst);
// Milliseconds until a timer of the instance falls due: the next tick
// while WTP has a timer running (or records to age), the connectionless
// request's resend or deadline; UINT32_MAX for none.
uint32_t fnWAP_MsUntilTimer(WspInstance* inst);
// The blocking calls' wait: for a datagram on the instance's sockets (those
// SVC_wsp_getFds gives), at most maxMs, until a timer falls due and never
// past the next tick: 1 a datagram is waiting, 0 not, WSP_ERR_NETWORK the
// wait failed.
int32_t fnWAP_Wait(WspInstance* inst, uint32_t maxMs);

// ---- requests ----
extern char* kEmptyHeaderSet[1];
char** fnWAP_FormatHeader(const char* text, uint32_t* count);
void fnWAP_FreeHeaderSet(char** set);
int16_t fnWAP_Transaction(WspInstance* inst);
WapRequest* fnWAP_ReqCreate(WspInstance* inst, uint32_t method, const char* url, const char* headers,
                            const void* body, uint32_t bodyLength, const char* contentType);
int32_t fnWAP_ReqAdd(WspInstance* inst, int32_t list, WapRequest* request);
WapRequest* fnWAP_ReqDeleteFromList(WspInstance* inst, WapRequest* request, int32_t* list);
WapRequest* fnWAP_FindReq(WspInstance* inst, int16_t tid);
WapRequest* fnWAP_FindActive(WspInstance* inst, int16_t tid);
int32_t fnWAP_CheckMomStat(WspInstance* inst);
int32_t fnWAP_TidManager(WspInstance* inst);
int32_t fnWAP_Method(WspInstance* inst, int16_t tid, uint8_t method, const char* url, char** headers,
                     uint32_t count, const void* body, uint32_t bodyLength, const char* contentType);
int32_t fnWAP_MethodOf(WspInstance* inst, WapRequest* request);
int32_t fnWAP_ReadFrom(WspInstance* inst, WapRequest* request, uint8_t** data);
int32_t fnWAP_WspAbortTransaction(WspInstance* inst, int16_t tid);
// A connection-oriented session that is over, or never came to be: its
// state is None (the gateway refused the Connect, or ended the session).
bool fnWAP_SessionEnded(const WspInstance* inst);
// Every request of the instance without an answer yet (status 0), sent or
// waiting for a method slot, fails with code.
void fnWAP_FailUnanswered(WspInstance* inst, int32_t code);
int32_t fnWAP_ReqDestroy(WapRequestDesc* desc);
int32_t fnWAP_ResDestroy(WapRequest* request);
int32_t fnWAP_ReqHandlerDestroy(WapRequest* request);
void fnWAP_FreeResponse(WapResponse* response);
// Decodes a Reply header block (hl bytes at p, the byte before p writable)
// into the request's response record; the list of decoded items or null.
WspHeaderItem* fnWAP_DecodeReplyHeaders(WapRequest* request, uint8_t* p, uint32_t hl);

// ---- session ----
int32_t fnWSP_ConnectNull(WspInstance* inst, WspCapability* capabilities, int32_t count);
int32_t fnWSP_MakePdu(WspInstance* inst, int32_t type, WapPkt** packet, WapSession* session);
int32_t fnWSP_Recv(WspInstance* inst, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt);
void fnWSP_AbortMethod(WspInstance* inst, uint8_t reason, WspSessionState* sessionState);
// The gateway has ended the connected session (a Disconnect, or an Abort
// with reason DISCONNECT): the state becomes None, the requests without an
// answer fail with WSP_ERR_SESSION and the methods still in flight are
// aborted.
void fnWSP_EndSession(WspInstance* inst, WspSessionState* sessionState);

int32_t fnWSP_SDisconnect_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SDisconnect_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SDisconnect_Suspended(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_DISCONNECT_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_DISCONNECT_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_Disconnect_Suspended(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SSuspend_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SSuspend_Resuming(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SResume_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SResume_Suspended(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeInd_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeInd_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeInd_Suspended(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeInd_Resuming(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeCnf_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeCnf_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeCnf_Suspended(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_InvokeCnf_Resuming(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_ResultInd_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_ResultInd_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_ResultInd_Resuming(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_AbortInd_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_AbortInd_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_AbortInd_Suspended(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_AbortInd_Resuming(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SMethodInvoke(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SMethodResult_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SMethodAbort(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SConfirmedPush_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SPushAbort_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SUSPEND_Connecting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnWSP_SUSPEND_Connected(WspInstance*, T_WAP_MCB*, WapPkt*);

// ---- methods ----
int32_t fnWAP_MethodInvoke(WspInstance* inst, uint16_t tid, uint8_t method, const char* url, char** headers,
                           uint32_t count, const void* body, uint32_t bodyLength, const char* contentType);
int32_t fnMETHOD_MethodInvokeReq_Null(WspInstance* inst, WapSession* session, uint16_t tid, const char* url,
                                      char** headers, uint32_t count, uint8_t method, const void* body,
                                      uint32_t bodyLength, const char* contentType);
// 1 while a method transaction holds one of the session's method slots:
// from its invoke until its result reaches the method machine or it is
// aborted. The session's own transaction holds none.
bool fnMETHOD_HoldsSlot(const T_WAP_MCB* m);
int32_t fnMETHOD_TRInvokeCnf_Requesting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_TRResultInd_Waiting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_TRAbortInd_Requesting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_TRAbortInd_Waiting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_TRAbortInd_Completing(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_MethodResultRes_Completing(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_MethodAbortReq_Requesting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_MethodAbortReq_Waiting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_Abort_Requesting(WspInstance*, T_WAP_MCB*, WapPkt*);
int32_t fnMETHOD_Abort_Waiting(WspInstance*, T_WAP_MCB*, WapPkt*);
// Ends a request whose reply would take it past one of its limits: it fails
// with code (WSP_ERR_REDIRECTS, WSP_ERR_AUTH_RETRIES) and is not sent
// again, and its transaction ends as a finished one (the result
// acknowledged). The response record stays.
void fnMETHOD_EndAtLimit(WspInstance* inst, T_WAP_MCB* m, WapRequest* r, int32_t code);

// ---- connectionless and request PDUs ----
int32_t fnMETHOD_MakeGetPdu(WspInstance* inst, WapPkt** packet, const char* url, char** headers, uint32_t count);
int32_t fnMETHOD_MakePostPdu(WspInstance* inst, WapPkt** packet, const char* url, char** headers, uint32_t count,
                             const char* contentType);
int32_t fnWAP_UnitMethodInvoke(WspInstance* inst, int16_t tid, uint8_t method, const char* url, char** headers,
                               uint32_t count, const void* body, uint32_t bodyLength, const char* contentType);
void fnMETHOD_UnitWspRecv(WspInstance* inst, WapPkt* pkt);
// The deadline of the connectionless request in flight: sends a GET again
// when a resend is due, fails the request with WSP_ERR_TIMEOUT once its
// deadline has passed. Nothing for other types.
void fnWAP_UnitRunDue(WspInstance* inst);
// Milliseconds until fnWAP_UnitRunDue has something to do (0: now);
// UINT32_MAX without a connectionless request in flight.
uint32_t fnWAP_UnitMsUntilDue(WspInstance* inst);
// Releases the datagram a request keeps for sending it again.
void fnWAP_UnitForget(WapRequest* request);
// A datagram longer than the receive buffer (head: its first length bytes):
// when it is the reply to the request in flight, that request fails with
// WSP_ERR_TOO_LARGE and gives back the method slot.
void fnMETHOD_UnitOversized(WspInstance* inst, const uint8_t* head, uint32_t length);
// A datagram of the push port (or of a type 2948 instance): from an
// allowed source and holding a TID byte and a Push PDU, it goes to the push
// callback; anything else is dropped with a line. Consumes the packet.
void fnMETHOD_UnitPushRecv(WspInstance* inst, WapPkt* pkt);
// The same for the bytes of a datagram from `from`, valid during the call:
// the listening socket's upcall.
void fnWSP_PushDatagram(WspInstance* inst, const uint8_t* data, uint32_t length, const WapAddress* from);

// ---- push reception on the session (push.cpp) ----
// Whether a TR-Invoke.ind carries a push the instance delivers: a callback
// is registered and the PDU is a Push, or a ConfirmedPush in a class 1 invoke.
bool fnWSP_SessionTakesPush(const WspInstance* inst, const T_WAP_MCB* m, const WapPkt* pkt);
// Delivers it (a ConfirmedPush once per TID and session, within Push-MOR)
// and answers a class 1 invoke with TR-Invoke.res. Consumes the packet.
int32_t fnWSP_PushInd(WspInstance* inst, T_WAP_MCB* m, WapPkt* pkt);
void fnWSP_FreePushState(WspInstance* inst);

// ---- authentication ----
// Clears and releases a password copy; null ignored.
void fnMETHOD_FreeSecret(char* text);
int32_t fnMETHOD_IsBasicAuthorization(const WapRequest* request);
WapAuth* fnMETHOD_createAuth(char* realm, char* user, char* password);
int32_t fnMETHOD_MoveAuthToSessionHandler(WspInstance* inst, WapRequest* request);
WapAuth* fnMETHOD_findAuth(WspInstance* inst, const char* realm);
int32_t fnMETHOD_destroyAuthList(WapAuth* head);
void fnMETHOD_GetAuth(WapRequest* request, WapPkt** packet, uint8_t method);
// Size of the Authorization field for these credentials.
int32_t fnMETHOD_AuthFieldSize(const char* user, const char* password);
// Before sending a request again after a challenge: false when its
// credentials have used up the instance's retry limit, else counts the retry.
bool fnMETHOD_TakeAuthRetry(const WspInstance* inst, WapRequest* r);
// Challenge handling of a connection-oriented Reply; consumes pkt and list.
void fnMETHOD_HandleChallenge(WspInstance* inst, T_WAP_MCB* mcb, WapRequest* request, WapPkt* pkt,
                              WspHeaderItem* list);
