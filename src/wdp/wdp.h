// Datagram transport: a port (WdpPort) with one non-blocking UDP socket to
// the gateway and an optional push listener, the receive poll that feeds
// the layer above and drives the timer tick, the dotted IPv4 parser and the
// capture files. Every function takes the port, never the layers above.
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

// ---- the port ----
// Sets the port up: the real transport, the upcalls and their user, the
// tick interval (kWdpTickMs) and the receive buffer. 0, or -1 when there is
// no memory for the buffer (nothing is left allocated then).
int32_t fnWDP_Open(WdpPort* port, const WdpUpcalls* up, void* user);
// Closes both sockets and releases the buffer; the port may be opened again.
void fnWDP_Close(WdpPort* port);
// Installs a transport (tests, simulated links, the tool's datagram tap):
// the one way to change the port's clock and socket calls. Returns the one
// it replaces, for a tap that passes the calls on.
WapIo fnWDP_SetTransport(WdpPort* port, const WapIo& io);
// The port's clock, in ms.
uint32_t fnWDP_Now(const WdpPort* port);
// The descriptors a poll reads, the session socket first and then the push
// listener, those that are open: how many (0 to kWdpMaxWaitSockets), the
// first `room` of them in fds.
int32_t fnWDP_Sockets(const WdpPort* port, int32_t* fds, int32_t room);

void fnWDP_init(WdpPort* port);
void fnWDP_Clean(WdpPort* port);
WdpSapEntry* fnWDP_CreateMap(WdpPort* port, const WapAddress* address);
int32_t fnWDP_FindSap(WdpPort* port, const WapAddress* address);
void fnWDP_DestoryMap(WdpPort* port, const WapAddress* address);
// Closes the session socket and drops its SAP entry (a Redirect): the next
// send opens a new socket, to the address it names.
void fnWDP_DropSession(WdpPort* port);
void fnWDP_Send(WdpPort* port, const uint8_t* data, const WapAddress* address, int32_t length);
// One poll: at most one datagram, then the timer tick when it is due. A
// datagram longer than the receive buffer is dropped with a diagnostic line
// and reported to the oversized upcall, never delivered. The tick is due
// after a full tick interval without a send, or two intervals after the
// previous tick, whichever comes first. Returns the datagrams read (0 to 2:
// the session socket's and the listener's).
int32_t fnWDP_Recv(WdpPort* port);
// The line for a datagram longer than the receive buffer, on either socket
// (ERRORS level).
void fnWDP_LogOversized(int32_t length);
// Milliseconds until the next tick falls due (0: due now).
uint32_t fnWDP_MsUntilTick(const WdpPort* port);
// Waits, without reading, until a datagram is waiting on one of the port's
// sockets (the session socket and the push listener) or maxMs pass: 1 a
// datagram is waiting, 0 otherwise, -1 the wait failed. Returns at once
// with 0 when maxMs is 0 or the seam has no wait. Before the port has a
// socket it only lets the time pass.
int32_t fnWDP_Wait(WdpPort* port, uint32_t maxMs);

// ---- the listening socket (listen.cpp) ----
// The real listener calls of the seam, set into io by fnWDP_DefaultIo.
void fnWDP_DefaultListenerIo(WapIo* io);
int32_t wsp_listenSocket(uint32_t ip, uint16_t port, int32_t* socket, uint16_t* boundPort);
int32_t wsp_recvFromPeer(int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip, uint16_t* port);
// Binds the port's listener to ip:port (port 0: one the system picks),
// closing any listener it had. 0, or -1 (the failed upcall runs when the
// socket could not be bound).
int32_t fnWDP_OpenListener(WdpPort* port, uint32_t ip, uint16_t portNumber);
void fnWDP_CloseListener(WdpPort* port);
// Reads at most one datagram from the listener and hands it to the
// listened upcall with its sender: 1 when one was read, else 0. Called by
// fnWDP_Recv after the session socket.
int32_t fnWDP_RecvListener(WdpPort* port);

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
