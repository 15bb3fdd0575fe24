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

int32_t fnWDP_OpenListener(WdpPort* port, uint32_t ip, uint16_t portNumber) {
  fnWDP_CloseListener(port);
  if (!port->io.openListener) return -1;
  auto* l = static_cast<WdpListener*>(wapstack::memCalloc(1, sizeof(WdpListener)));
  if (!l) return -1;
  uint16_t bound = 0;
  if (port->io.openListener(port->io.ctx, ip, portNumber, &l->socket, &bound) != 0) {
    wapstack::memFree(l);
    if (port->up && port->up->failed) port->up->failed(port->user);
    return -1;
  }
  l->ip = ip;
  l->port = bound;
  port->listener = l;
  wapstack::wap_logf("push listener on %u.%u.%u.%u:%u\n", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF,
                     static_cast<unsigned>(bound));
  return 0;
}

void fnWDP_CloseListener(WdpPort* port) {
  WdpListener* l = port->listener;
  if (!l) return;
  if (port->io.close) port->io.close(port->io.ctx, l->socket);
  wapstack::memFree(l);
  port->listener = nullptr;
}

int32_t fnWDP_RecvListener(WdpPort* port) {
  WdpListener* l = port->listener;
  if (!l || !port->recvBuffer || !port->io.recvFrom) return 0;
  uint32_t ip = 0;
  uint16_t from = 0;
  int32_t n = port->io.recvFrom(port->io.ctx, l->socket, port->recvBuffer, kWdpRecvBufferSize, &ip, &from);
  if (n <= 0) return 0;
  l->datagrams++;
  if (n > kWdpRecvBufferSize) {  // cut by the buffer: never handed up as if it were whole
    fnWDP_LogOversized(n);
    return 1;
  }
  fnWAP_SaveDebugData(1, port->recvBuffer, n);
  // Handed up in place: a push is read once and not kept, so no packet copy.
  const WapAddress sender{ip, 0, from};
  const WdpUpcalls* up = port->up;
  if (up && up->listened) up->listened(port->user, port->recvBuffer, static_cast<uint32_t>(n), &sender);
  return 1;
}
