// Datagram transport: one non-blocking UDP socket per client instance, the
// receive poll that feeds the upper layers and drives the timer tick, the
// dotted IPv4 parser and the capture files.
#pragma once

#include <cstdint>

#include "wtp/wtp_types.h"

// The effects of the transport, injected: the clock and the socket calls.
// The defaults are waptime_getElapsedMs and the BSD socket wrappers below;
// tests install their own to step the clock and feed datagrams by hand.
struct WapIo {
  void* ctx;
  uint32_t (*nowMs)(void* ctx);
  // 0 and *socket set, or -1.
  int32_t (*openSocket)(void* ctx, uint32_t ip, uint16_t port, int32_t* socket);
  // bytes sent (> 0) or -1.
  int32_t (*send)(void* ctx, int32_t socket, const uint8_t* data, int32_t length);
  // bytes received (> 0) or -1 when nothing is waiting or on error.
  int32_t (*recv)(void* ctx, int32_t socket, uint8_t* buffer, int32_t length);
  int32_t (*close)(void* ctx, int32_t socket);
};

struct WdpSapEntry {
  WapAddress address;
  int32_t socket;
  WdpSapEntry* next;
};

constexpr int32_t kWdpRecvBufferSize = 10240;

// The real transport.
WapIo fnWDP_DefaultIo();

int32_t wsp_sockStartup();
int32_t wsp_sockCleanup();
int32_t wsp_sockGetLastError(int32_t socket);
int32_t wsp_socket(uint32_t ip, uint16_t port, int32_t* socket);
int32_t wsp_sendTo(int32_t socket, const uint8_t* data, int32_t length, uint32_t ip, uint16_t port);
int32_t wsp_recvFrom(int32_t socket, uint8_t* buffer, int32_t length);
int32_t wsp_closeSocket(int32_t socket);

void fnWDP_init(WspInstance* inst);
void fnWDP_Clean(WspInstance* inst);
WdpSapEntry* fnWDP_CreateMap(WspInstance* inst, const WapAddress* address);
int32_t fnWDP_FindSap(WspInstance* inst, const WapAddress* address);
void fnWDP_DestoryMap(WspInstance* inst, const WapAddress* address);
void fnWDP_Send(WspInstance* inst, const uint8_t* data, const WapAddress* address, int32_t length);
void fnWDP_Recv(WspInstance* inst);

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
