// Records of the datagram transport: peer addresses, packet buffers, the
// socket and clock seam, the SAP map, the upcalls into the layer above and
// the port that holds them all. Types only; the functions are in wdp.h.
#pragma once

#include <cstdint>

// A peer: IPv4 in host order, a word kept 0, the UDP port. Compared as 12 bytes.
struct WapAddress {
  uint32_t ip;
  uint32_t reserved;
  uint32_t port;
};
static_assert(sizeof(WapAddress) == 12, "WapAddress is 12 bytes");

// A PDU or datagram buffer; the head owns data (malloc'ed, so a body block
// taken out of a packet can be handed to callers who release it with free).
struct WapPkt {
  uint32_t reserved;
  uint8_t* data;
  uint32_t size;
  uint8_t* cursor;
  uint32_t remaining;
  WapAddress peer;
  uint8_t inTransactionList;
};

// The effects of the transport, injected: the clock and the socket calls.
// The defaults are waptime_getElapsedMs and the BSD socket wrappers of
// wdp.h; tests install their own to step the clock and feed datagrams by hand.
struct WapIo {
  void* ctx;
  uint32_t (*nowMs)(void* ctx);
  // 0 and *socket set, or -1.
  int32_t (*openSocket)(void* ctx, uint32_t ip, uint16_t port, int32_t* socket);
  // bytes sent (> 0) or -1.
  int32_t (*send)(void* ctx, int32_t socket, const uint8_t* data, int32_t length);
  // One datagram: its full length (> 0), even when that is larger than
  // length (only length bytes are copied into buffer, as recv with MSG_TRUNC
  // does), or -1 when nothing is waiting or on error.
  int32_t (*recv)(void* ctx, int32_t socket, uint8_t* buffer, int32_t length);
  int32_t (*close)(void* ctx, int32_t socket);
  // Blocks until one of the count sockets (the session socket and the push
  // listener, those that are open) has a datagram to read (1) or timeoutMs
  // have passed (0); negative on error. With count 0 there is no socket
  // yet: it only lets the time pass. May be null: the blocking calls then
  // poll again at once.
  int32_t (*wait)(void* ctx, const int32_t* sockets, int32_t count, uint32_t timeoutMs);
  // The push listener (listen.cpp): a second socket, bound to ip:port and
  // not connected (port 0: one the system picks). 0 with *socket and
  // *boundPort set, or -1. Null in a seam without one: nothing can listen.
  int32_t (*openListener)(void* ctx, uint32_t ip, uint16_t port, int32_t* socket, uint16_t* boundPort);
  // One datagram from the listener with its sender (host order): bytes
  // received (> 0), or -1 when nothing is waiting or on error.
  int32_t (*recvFrom)(void* ctx, int32_t socket, uint8_t* buffer, int32_t length, uint32_t* ip, uint16_t* port);
};

struct WdpSapEntry {
  WapAddress address;
  int32_t socket;
  WdpSapEntry* next;
};

// The listening socket of an instance (push reception): where it is bound
// and how many datagrams it has read.
struct WdpListener {
  int32_t socket;
  uint32_t ip;
  uint16_t port;
  uint32_t datagrams;
};

constexpr int32_t kWdpRecvBufferSize = 10240;
// The timer tick interval a transport starts with, in ms. WTP counts its
// timers in these ticks (wtp/wtp_timers.h).
constexpr uint32_t kWdpTickMs = 4000;

// What the receive poll hands upwards, to the port's `user`. Installed by
// whoever composes the stack (the client instance); WDP knows nothing about
// the layers above.
struct WdpUpcalls {
  // A received datagram, its peer set to the SAP's address. The callee owns
  // the packet. Returns 1 when the poll goes on to the timer tick, 0 when
  // the datagram ends the poll.
  int32_t (*deliver)(void* user, WapPkt* pkt);
  // One timer tick, run once it falls due (fnWDP_MsUntilTick).
  void (*tick)(void* user);
  // A datagram longer than the receive buffer, dropped: head holds its first
  // headLength bytes (the buffer's worth), enough to tell whom it was for.
  // Returns 1 when the poll goes on to the timer tick, 0 when it ends.
  int32_t (*oversized)(void* user, const uint8_t* head, uint32_t headLength);
  // A datagram read from the listening socket and its sender; the bytes
  // are valid during the call only (they are the port's receive buffer).
  void (*listened)(void* user, const uint8_t* data, uint32_t length, const WapAddress* from);
  // A socket could not be made or bound, or a send failed: the network.
  void (*failed)(void* user);
};

// One transport: the seam to the clock and the sockets, the session
// socket (the SAP map) and the push listener, the receive buffer both read
// into, and the timer tick. A client instance has one, zero-filled at its
// creation and opened by fnWDP_Open.
struct WdpPort {
  WapIo io;              // clock and sockets (fnWDP_SetTransport replaces them)
  const WdpUpcalls* up;  // handed datagrams, ticks and failures
  void* user;            // the first argument of every upcall
  WdpSapEntry* sapMap;   // the session socket, made by the first send
  WdpListener* listener; // the push listener, or null
  uint8_t* recvBuffer;   // kWdpRecvBufferSize bytes
  uint32_t timerTick;    // the tick interval in ms (kWdpTickMs)
  uint32_t lastTick;     // the last send or tick
  uint32_t tickedAt;     // the last tick
};
