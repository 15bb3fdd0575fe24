// The listening socket of an instance: bound to a local address and port,
// not connected, read one datagram per poll with the sender's address. It
// carries connectionless pushes (port 2948) to the layer above.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wdp/wdp.h"
#include "wsp/client/client_types.h"

namespace {

int32_t realOpenListener(void*, uint32_t ip, uint16_t port, int32_t* s, uint16_t* bound) {
  return wsp_listenSocket(ip, port, s, bound);
}
int32_t realRecvFrom(void*, int32_t s, uint8_t* b, int32_t n, uint32_t* ip, uint16_t* port) {
  return wsp_recvFromPeer(s, b, n, ip, port);
}

}  // namespace

void fnWDP_DefaultListenerIo(WapIo* io) {
  io->openListener = realOpenListener;
  io->recvFrom = realRecvFrom;
}

int32_t wsp_listenSocket(uint32_t ip, uint16_t port, int32_t* out, uint16_t* boundPort) {
  sockaddr_in sa;
  int s = wsp_udpSocket(ip, port, &sa);
  *out = s;
  if (s < 0) return -1;
  if (::bind(s, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
    wapstack::wap_logf_error("WSP_bind_error %s\n", std::strerror(errno));
    ::close(s);
    return -1;
  }
  socklen_t len = sizeof sa;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    ::close(s);
    return -1;
  }
  *boundPort = ntohs(sa.sin_port);
  return 0;
}

int32_t wsp_recvFromPeer(int32_t s, uint8_t* buffer, int32_t length, uint32_t* ip, uint16_t* port) {
  sockaddr_in from;
  socklen_t len = sizeof from;
  std::memset(&from, 0, sizeof from);
  // MSG_TRUNC: the datagram's whole length, so that one larger than the
  // buffer is seen for what it is rather than read cut.
  ssize_t n = ::recvfrom(s, buffer, static_cast<size_t>(length), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return -1;
  *ip = ntohl(from.sin_addr.s_addr);
  *port = ntohs(from.sin_port);
  return static_cast<int32_t>(n);
}

int32_t fnWDP_OpenListener(WspInstance* inst, uint32_t ip, uint16_t port) {
  fnWDP_CloseListener(inst);
  if (!inst->io.openListener) return -1;
  auto* l = static_cast<WdpListener*>(wapstack::memCalloc(1, sizeof(WdpListener)));
  if (!l) return -1;
  uint16_t bound = 0;
  if (inst->io.openListener(inst->io.ctx, ip, port, &l->socket, &bound) != 0) {
    wapstack::memFree(l);
    inst->lastError = -13;
    return -1;
  }
  l->ip = ip;
  l->port = bound;
  inst->listener = l;
  wapstack::wap_logf("push listener on %u.%u.%u.%u:%u\n", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                     static_cast<unsigned>(bound));
  return 0;
}

void fnWDP_CloseListener(WspInstance* inst) {
  WdpListener* l = inst->listener;
  if (!l) return;
  if (inst->io.close) inst->io.close(inst->io.ctx, l->socket);
  wapstack::memFree(l);
  inst->listener = nullptr;
}

void fnWDP_RecvListener(WspInstance* inst) {
  WdpListener* l = inst->listener;
  if (!l || !inst->recvBuffer || !inst->io.recvFrom) return;
  uint32_t ip = 0;
  uint16_t port = 0;
  int32_t n = inst->io.recvFrom(inst->io.ctx, l->socket, inst->recvBuffer, kWdpRecvBufferSize, &ip, &port);
  if (n <= 0) return;
  l->datagrams++;
  if (n > kWdpRecvBufferSize) {  // cut by the buffer: never handed up as if it were whole
    fnWDP_LogOversized(n);
    return;
  }
  fnWAP_SaveDebugData(1, inst->recvBuffer, n);
  // Handed up in place: a push is read once and not kept, so no packet copy.
  const WapAddress from{ip, 0, port};
  const WdpUpcalls* up = inst->wdpUpcalls;
  if (up && up->listened) up->listened(inst, inst->recvBuffer, static_cast<uint32_t>(n), &from);
}
