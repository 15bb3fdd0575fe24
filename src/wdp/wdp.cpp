// Datagram transport over one non-blocking UDP socket per instance.
#include "wdp/wdp.h"

#include <arpa/inet.h>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/log.h"
#include "common/mem.h"
#include "wapstack/waptime.h"

using wapstack::wap_logf;

namespace {

// Process-wide, read by every instance on every datagram: atomic, so one
// thread may switch capturing while instances run on others.
std::atomic<int> gCapture{0};

uint32_t realNow(void*) { return waptime_getElapsedMs(); }
int32_t realOpen(void*, uint32_t ip, uint16_t port, int32_t* s) { return wsp_socket(ip, port, s); }
int32_t realSend(void*, int32_t s, const uint8_t* d, int32_t n) { return wsp_sendTo(s, d, n, 0, 0); }
int32_t realRecv(void*, int32_t s, uint8_t* b, int32_t n) { return wsp_recvFrom(s, b, n); }
int32_t realClose(void*, int32_t s) { return wsp_closeSocket(s); }
int32_t realWait(void*, const int32_t* s, int32_t n, uint32_t ms) { return wsp_waitReadable(s, n, ms); }

}  // namespace

WapPkt* fnOS_WapPktAlloc(uint32_t n) {
  auto* p = static_cast<WapPkt*>(wapstack::memCalloc(1, sizeof(WapPkt)));
  if (!p) return nullptr;
  p->data = static_cast<uint8_t*>(wapstack::memCalloc(1, static_cast<size_t>(n) + 4));
  if (!p->data) {
    wapstack::memFree(p);
    return nullptr;
  }
  p->size = n + 4;
  p->remaining = n + 4;
  p->cursor = p->data;
  return p;
}

void fnOS_WapPktFree(WapPkt* p) {
  if (!p) return;
  wapstack::memFree(p->data);
  wapstack::memFree(p);
}

WapIo fnWDP_DefaultIo() {
  WapIo io{};
  io.nowMs = realNow;
  io.openSocket = realOpen;
  io.send = realSend;
  io.recv = realRecv;
  io.close = realClose;
  io.wait = realWait;
  fnWDP_DefaultListenerIo(&io);
  return io;
}

int32_t wsp_sockStartup() { return 0; }
int32_t wsp_sockCleanup() { return 0; }
int32_t wsp_sockGetLastError(int32_t) { return errno; }

int32_t wsp_udpSocket(uint32_t ip, uint16_t port, sockaddr_in* sa) {
  std::memset(sa, 0, sizeof *sa);
  sa->sin_family = AF_INET;
  sa->sin_port = htons(port);
  sa->sin_addr.s_addr = htonl(ip);
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  int on = 1;
  if (::ioctl(s, FIONBIO, &on) != 0) {
    wapstack::wap_logf_error("WSP_ioctl_error\n");
    ::close(s);
    return -1;
  }
  return s;
}

int32_t wsp_socket(uint32_t ip, uint16_t port, int32_t* out) {
  sockaddr_in sa;
  int s = wsp_udpSocket(ip, port, &sa);
  *out = s;
  if (s < 0) return -1;
  if (::connect(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    wapstack::wap_logf_error("WSP_connect_error\n");
    ::close(s);
    return -1;
  }
  return 0;
}

int32_t wsp_sendTo(int32_t s, const uint8_t* data, int32_t length, uint32_t, uint16_t) {
  ssize_t n = ::send(s, data, static_cast<size_t>(length), 0);
  return n > 0 ? static_cast<int32_t>(n) : -1;
}

int32_t wsp_recvFrom(int32_t s, uint8_t* buffer, int32_t length) {
  // MSG_TRUNC: the datagram's own length even when the buffer took less of
  // it, so a datagram cut to fit can be told from a whole one.
  ssize_t n = ::recv(s, buffer, static_cast<size_t>(length), MSG_TRUNC);
  if (n < 0) return -1;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

int32_t wsp_closeSocket(int32_t s) { return ::close(s) == 0 ? 0 : -1; }

namespace {

// How long a wait looks at the socket without sleeping. On a fast link the
// answer to what was just sent often comes within tens of microseconds, and
// going to sleep in poll and being woken costs more than that; 50 us per wait
// is nothing beside the seconds a slow gateway takes, so a long wait still
// sleeps (under 1 % of a processor).
constexpr int64_t kSpinNs = 50000;

// poll(2) on fds for up to timeout ms, looking without sleeping first.
// Nanoseconds in 64 bits: long and time_t are 32 bits on the handset.
int pollSpinningFirst(pollfd* fds, nfds_t n, int timeout) {
  int r = 0;
  if (timeout > 0) {
    timespec start{}, now{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    do {
      r = ::poll(fds, n, 0);
      ::clock_gettime(CLOCK_MONOTONIC, &now);
    } while (r == 0 && int64_t{now.tv_sec - start.tv_sec} * 1000000000 + (now.tv_nsec - start.tv_nsec) < kSpinNs);
  }
  if (r == 0) r = ::poll(fds, n, timeout);
  return r;
}

}  // namespace

int32_t wsp_waitReadable(const int32_t* sockets, int32_t count, uint32_t timeoutMs) {
  const int timeout = timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
  pollfd fds[kWdpMaxWaitSockets];
  nfds_t n = 0;
  for (int32_t i = 0; i < count && n < kWdpMaxWaitSockets; ++i) fds[n++] = pollfd{sockets[i], POLLIN, 0};
  if (n == 0) {
    ::poll(nullptr, 0, timeout);
    return 0;
  }
  const int r = pollSpinningFirst(fds, n, timeout);
  if (r > 0) {
    for (nfds_t i = 0; i < n; ++i)
      if (fds[i].revents & POLLNVAL) return -1;
    return 1;  // POLLERR too: the receive call reads the error
  }
  return r == 0 || errno == EINTR ? 0 : -1;
}

namespace {

void failed(WdpPort* port) {
  if (port->up && port->up->failed) port->up->failed(port->user);
}

}  // namespace

int32_t fnWDP_Open(WdpPort* port, const WdpUpcalls* up, void* user) {
  port->recvBuffer = static_cast<uint8_t*>(wapstack::memAlloc(kWdpRecvBufferSize));
  if (!port->recvBuffer) return -1;
  port->io = fnWDP_DefaultIo();
  port->up = up;
  port->user = user;
  port->timerTick = kWdpTickMs;
  return 0;
}

void fnWDP_Close(WdpPort* port) {
  fnWDP_Clean(port);
  wapstack::memFree(port->recvBuffer);
  port->recvBuffer = nullptr;
}

WapIo fnWDP_SetTransport(WdpPort* port, const WapIo& io) {
  const WapIo before = port->io;
  port->io = io;
  return before;
}

uint32_t fnWDP_Now(const WdpPort* port) { return port->io.nowMs ? port->io.nowMs(port->io.ctx) : 0; }

int32_t fnWDP_Sockets(const WdpPort* port, int32_t* fds, int32_t room) {
  int32_t n = 0;
  auto add = [&](int32_t s) {
    if (n < room) fds[n] = s;
    ++n;
  };
  if (port->sapMap) add(port->sapMap->socket);
  if (port->listener) add(port->listener->socket);
  return n;
}

void fnWDP_init(WdpPort* port) {
  if (wsp_sockStartup() != 0) {
    wapstack::wap_logf_error("net work fatal error\n");
    failed(port);
    return;
  }
  // The tick rule counts from here as if a tick had just run. (The tick
  // interval itself is set once, when the port is opened.)
  port->tickedAt = fnWDP_Now(port);
}

void fnWDP_Clean(WdpPort* port) {
  WdpSapEntry* e = port->sapMap;
  while (e) {
    WdpSapEntry* next = e->next;
    if (port->io.close) port->io.close(port->io.ctx, e->socket);
    wapstack::memFree(e);
    e = next;
  }
  port->sapMap = nullptr;
  fnWDP_CloseListener(port);
  wsp_sockCleanup();
}

WdpSapEntry* fnWDP_CreateMap(WdpPort* port, const WapAddress* address) {
  auto* e = static_cast<WdpSapEntry*>(wapstack::memCalloc(1, sizeof(WdpSapEntry)));
  if (!e) return nullptr;
  std::memcpy(&e->address, address, sizeof(WapAddress));
  e->next = port->sapMap;
  port->sapMap = e;
  return e;
}

int32_t fnWDP_FindSap(WdpPort* port, const WapAddress* address) {
  for (WdpSapEntry* e = port->sapMap; e; e = e->next)
    if (std::memcmp(&e->address, address, sizeof(WapAddress)) == 0) return e->socket;
  return 0;
}

void fnWDP_DestoryMap(WdpPort* port, const WapAddress* address) {
  for (WdpSapEntry** pp = &port->sapMap; *pp; pp = &(*pp)->next) {
    if (std::memcmp(&(*pp)->address, address, sizeof(WapAddress)) == 0) {
      WdpSapEntry* e = *pp;
      *pp = e->next;
      wapstack::memFree(e);
      return;
    }
  }
}

void fnWDP_DropSession(WdpPort* port) {
  if (port->sapMap) {
    const WapAddress old = port->sapMap->address;
    port->io.close(port->io.ctx, port->sapMap->socket);
    fnWDP_DestoryMap(port, &old);
  }
  port->sapMap = nullptr;
}

void fnWDP_Send(WdpPort* port, const uint8_t* data, const WapAddress* address, int32_t length) {
  fnWAP_SaveDebugData(0, data, length);
  int32_t sock = 0;
  if (!port->sapMap) {
    if (port->io.openSocket(port->io.ctx, address->ip, static_cast<uint16_t>(address->port & 0xFFFFu), &sock) != 0) {
      failed(port);
      wsp_sockGetLastError(sock);
      wapstack::wap_logf_error("network fatal error\n");
      return;
    }
    WdpSapEntry* e = fnWDP_CreateMap(port, address);
    if (!e) {
      port->io.close(port->io.ctx, sock);
      failed(port);
      wapstack::wap_logf_error("network fatal error\n");
      return;
    }
    e->socket = sock;
  } else {
    sock = port->sapMap->socket;
  }
  if (port->io.send(port->io.ctx, sock, data, length) <= 0) {
    failed(port);
    wapstack::wap_logf_error("network fatal error\n");
    return;
  }
  wap_logf("fnWDP_Send\n");
  port->lastTick = fnWDP_Now(port);
}

void fnWDP_LogOversized(int32_t length) {
  wapstack::wap_logf_error("datagram of %d bytes exceeds the receive buffer, dropped\n", static_cast<int>(length));
}

namespace {

// A received datagram goes to the installed deliver upcall, which routes it
// by connection type; without one it is dropped.
bool deliverUp(WdpPort* port, WapPkt* pkt) {
  const WdpUpcalls* up = port->up;
  if (!up || !up->deliver) {
    fnOS_WapPktFree(pkt);
    return true;
  }
  return up->deliver(port->user, pkt) != 0;
}

// A datagram the buffer could not hold is never passed on as if it were
// whole: it is dropped, and the layer above learns from its first bytes
// whose reply it was, so that request fails instead of waiting.
bool dropOversized(WdpPort* port, int32_t length) {
  fnWDP_LogOversized(length);
  const WdpUpcalls* up = port->up;
  if (!up || !up->oversized) return true;
  return up->oversized(port->user, port->recvBuffer, static_cast<uint32_t>(kWdpRecvBufferSize)) != 0;
}

// The tick falls due once a full interval has passed without a send, and
// at the latest two intervals after the previous tick: a client that sends
// more often than the interval still counts its timers down. The clock is
// 32-bit milliseconds and wraps: only differences of two readings are
// compared, never a sum that can overflow.
uint32_t msUntilTick(const WdpPort* port, uint32_t now) {
  const uint64_t tick = port->timerTick;
  const uint64_t sinceSend = now - port->lastTick;
  const uint64_t sinceTick = now - port->tickedAt;
  const uint64_t idle = sinceSend > tick ? 0 : tick - sinceSend + 1;
  const uint64_t capped = sinceTick >= 2 * tick ? 0 : 2 * tick - sinceTick;
  const uint64_t left = idle < capped ? idle : capped;
  return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
}

}  // namespace

int32_t fnWDP_Recv(WdpPort* port) {
  int32_t read = 0;
  if (port->sapMap && port->recvBuffer) {
    int32_t n = port->io.recv(port->io.ctx, port->sapMap->socket, port->recvBuffer, kWdpRecvBufferSize);
    if (n > 0) ++read;
    if (n > kWdpRecvBufferSize) {
      if (!dropOversized(port, n)) return read;
    } else if (n > 0) {
      fnWAP_SaveDebugData(1, port->recvBuffer, n);
      WapPkt* pkt = fnOS_WapPktAlloc(static_cast<uint32_t>(n));
      if (!pkt) return read;
      std::memcpy(pkt->data, port->recvBuffer, static_cast<size_t>(n));
      pkt->cursor = pkt->data;
      pkt->remaining = static_cast<uint32_t>(n);
      pkt->peer = port->sapMap->address;
      if (!deliverUp(port, pkt)) return read;
    } else {
      wsp_sockGetLastError(port->sapMap->socket);
    }
  }
  // Then the push listener, one datagram per poll too (listen.cpp). A
  // datagram that ended the poll above leaves it to the next poll.
  read += fnWDP_RecvListener(port);
  uint32_t now = fnWDP_Now(port);
  if (msUntilTick(port, now) == 0) {
    if (port->up && port->up->tick) port->up->tick(port->user);
    port->lastTick = now;
    port->tickedAt = now;
  }
  return read;
}

uint32_t fnWDP_MsUntilTick(const WdpPort* port) { return msUntilTick(port, fnWDP_Now(port)); }

int32_t fnWDP_Wait(WdpPort* port, uint32_t maxMs) {
  if (maxMs == 0 || !port->io.wait) return 0;
  // The sockets a poll reads: the session socket first, then the listener.
  int32_t sockets[kWdpMaxWaitSockets];
  const int32_t n = fnWDP_Sockets(port, sockets, kWdpMaxWaitSockets);
  const int32_t r = port->io.wait(port->io.ctx, sockets, n, maxMs);
  return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

extern "C" WAPSTACK_API void fnWAP_SetCapture(int32_t on) { gCapture.store(on ? 1 : 0, std::memory_order_relaxed); }

int32_t fnWAP_BuildCaptureRecord(int32_t direction, const uint8_t* data, int32_t length, uint8_t* out) {
  uint8_t marker = direction == 0 ? 0xEE : 0xFF;
  uint16_t n16 = static_cast<uint16_t>(length);
  std::memset(out, marker, 4);
  out[4] = static_cast<uint8_t>(n16 & 0xFF);
  out[5] = static_cast<uint8_t>(n16 >> 8);
  out[6] = static_cast<uint8_t>(direction == 0 ? 0 : 1);
  out[7] = 1;
  std::memset(out + 8, marker, 8);
  if (length > 0) std::memcpy(out + 16, data, static_cast<size_t>(length));
  int32_t pad = (length % 16) == 0 ? 0 : 16 - (length % 16);
  std::memset(out + 16 + length, 0xFF, static_cast<size_t>(pad));
  return 16 + length + pad;
}

int32_t fnWAP_SaveDebugData(int32_t direction, const uint8_t* data, int32_t length) {
  if (!gCapture.load(std::memory_order_relaxed) || length < 0) return 0;
  FILE* f = std::fopen("WapSim1.bin", "a+b");
  if (!f) return -1;
  auto* rec = static_cast<uint8_t*>(wapstack::memAlloc(static_cast<size_t>(length) + 32));
  if (rec) {
    int32_t n = fnWAP_BuildCaptureRecord(direction, data, length, rec);
    std::fwrite(rec, 1, static_cast<size_t>(n), f);
    wapstack::memFree(rec);
  }
  std::fclose(f);
  return 0;
}

void fnWDP_PrintDebugData(int32_t direction, const uint8_t* data, int32_t length) {
  if (!gCapture.load(std::memory_order_relaxed) || length < 0) return;
  FILE* f = std::fopen("WapDebug.bin", "a+b");
  if (!f) return;
  uint8_t marker[4];
  std::memset(marker, direction == 1 ? 0xEE : 0xFF, 4);
  std::fwrite(marker, 1, 4, f);
  if (length > 0) std::fwrite(data, 1, static_cast<size_t>(length), f);
  std::fwrite(marker, 1, 4, f);
  std::fclose(f);
}

int32_t fnPUB_ParseIp(uint32_t* ip, const char* text) {
  if (!ip || !text) return -1;
  int dots = 0;
  for (const char* p = text; *p; ++p) {
    if (*p == '.') ++dots;
    else if (*p < '0' || *p > '9') return -1;
  }
  if (dots != 3) return 0;
  const char* p = text;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    // Decimal conversion from p; an empty number reads 0. Long digit runs
    // are clamped so the conversion cannot overflow.
    uint32_t n = 0;
    while (*p >= '0' && *p <= '9') {
      if (n <= 255) n = n * 10 + static_cast<uint32_t>(*p - '0');
      ++p;
    }
    if (n > 255) return 0;
    value = value * 256 + n;
    if (i < 3) {
      while (*p && *p != '.') ++p;
      if (*p == '.') ++p;
    }
  }
  *ip = value;
  return 1;
}
