// Datagram transport: one non-blocking UDP socket per client instance, the
// receive poll that feeds the upper layers and drives the timer tick, the
// dotted IPv4 parser and the capture files.
#pragma once

#include <cstdint>

#include "wdp/wdp_types.h"

struct sockaddr_in;

// Packet buffers (n + 4 bytes: room for a WTP header in front of a PDU);
// null when memory runs out. fnOS_WapPktFree takes null.
WapPkt* fnOS_WapPktAlloc(uint32_t n);
void fnOS_WapPktFree(WapPkt* p);

// The real transport. Its recv keeps the seam's contract (wdp_types.h):
// a datagram's full length even when only part of it fitted the buffer.
WapIo fnWDP_DefaultIo();

int32_t wsp_sockStartup();
int32_t wsp_sockCleanup();
int32_t wsp_sockGetLastError(int32_t socket);
int32_t wsp_socket(uint32_t ip, uint16_t port, int32_t* socket);
// A non-blocking UDP socket and *sa set to ip:port (for connect or bind);
// the descriptor, or -1 ("WSP_ioctl_error" when the mode cannot be set).
int32_t wsp_udpSocket(uint32_t ip, uint16_t port, sockaddr_in* sa);
int32_t wsp_sendTo(int32_t socket, const uint8_t* data, int32_t length, uint32_t ip, uint16_t port);
// The datagram's full length (MSG_TRUNC), at most length bytes copied; -1
// when nothing is waiting or on error.
int32_t wsp_recvFrom(int32_t socket, uint8_t* buffer, int32_t length);
int32_t wsp_closeSocket(int32_t socket);
// poll(2) for a datagram on any of the count sockets (at most
// kWdpMaxWaitSockets are watched), at most timeoutMs: 1 one is waiting, 0
// the time passed (or a signal came), -1 an error. With count 0 it sleeps
// timeoutMs and gives 0.
constexpr int32_t kWdpMaxWaitSockets = 2;
int32_t wsp_waitReadable(const int32_t* sockets, int32_t count, uint32_t timeoutMs);

void fnWDP_init(WspInstance* inst);
void fnWDP_Clean(WspInstance* inst);
WdpSapEntry* fnWDP_CreateMap(WspInstance* inst, const WapAddress* address);
int32_t fnWDP_FindSap(WspInstance* inst, const WapAddress* address);
void fnWDP_DestoryMap(WspInstance* inst, const WapAddress* address);
void fnWDP_Send(WspInstance* inst, const uint8_t* data, const WapAddress* address, int32_t length);
// One poll: at most one datagram, then the timer tick when it is due. A
// datagram longer than the receive buffer is dropped with a diagnostic line
// and reported to the oversized upcall, never delivered. The tick is due
// after a full tick interval without a send, or two intervals after the
// previous tick, whichever comes first.
void fnWDP_Recv(WspInstance* inst);
// The line for a datagram longer than the receive buffer, on either socket
// (ERRORS level).
void fnWDP_LogOversized(int32_t length);
// Milliseconds until the next tick falls due (0: due now).
uint32_t fnWDP_MsUntilTick(WspInstance* inst);
// Waits, without reading, until a datagram is waiting on one of the
// instance's sockets (the session socket and the push listener), the next
// tick falls due or maxMs pass, whichever comes first: 1 a datagram is
// waiting, 0 otherwise, -13 the wait failed. Returns at once with 0 when a
// tick is due or the seam has no wait. Every blocking call waits here.
int32_t fnWDP_Wait(WspInstance* inst, uint32_t maxMs);

// ---- the listening socket (listen.cpp) ----
// The real listener calls of the seam, set into io by fnWDP_DefaultIo.
void fnWDP_DefaultListenerIo(WapIo* io);
int32_t wsp_listenSocket(uint32_t ip, uint16_t port, int32_t* socket, uint16_t* boundPort);
int32_t wsp_recvFromPeer(int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip, uint16_t* port);
// Binds the instance's listener to ip:port (port 0: one the system picks),
// closing any listener it had. 0, or -1 (last error -13 when the socket
// could not be bound).
int32_t fnWDP_OpenListener(WspInstance* inst, uint32_t ip, uint16_t port);
void fnWDP_CloseListener(WspInstance* inst);
// Reads at most one datagram from the listener and hands it to the
// listened upcall with its sender. Called by fnWDP_Recv after the session
// socket.
void fnWDP_RecvListener(WspInstance* inst);

// Capture files ("WapSim1.bin", "WapDebug.bin" in the working directory).
// Written only while capturing is switched on (fnWAP_SetCapture, public).
int32_t fnWAP_SaveDebugData(int32_t direction, const uint8_t* data, int32_t length);
void fnWDP_PrintDebugData(int32_t direction, const uint8_t* data, int32_t length);
// The record fnWAP_SaveDebugData appends, built into out (room: 16 + length + 16).
// Returns its size.
int32_t fnWAP_BuildCaptureRecord(int32_t direction, const uint8_t* data, int32_t length, uint8_t* out);

// 1 and *ip set; 0 for a wrong number of dots or a number above 255; -1 for
// a character other than digits and dots (then *ip is not written).
int32_t fnPUB_ParseIp(uint32_t* ip, const char* text);
