/*
 * Makes loopback UDP sockets and moves datagrams between them, either as a ping-pong with an echo
 * thread or as a one-way burst. connectedTo gets its socket from bindLoopback, so both ends have
 * their own port and ask for the larger receive buffer. A round trip needs a running Echo at the
 * other end. The caller closes the sockets it is handed, while Echo closes its own.
 */
#include "client/udp_peers.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace udppeers {

int bindLoopback() {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  // The port stays zero, so bind picks a free one; addressOf reads back which.
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(s);
    return -1;
  }
  // Room for a whole bulk transfer, so that it never depends on the
  // receiver keeping up.
  int room = 1 << 20;
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
  return s;
}

sockaddr_in addressOf(int socket) {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&sa), &len);
  return sa;
}

int connectedTo(const sockaddr_in& to) {
  int s = bindLoopback();
  // Connecting a UDP socket sends no packet; it fixes the peer, so plain send and recv work and
  // datagrams from other addresses are not delivered.
  if (s >= 0 && ::connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

Echo::Echo() : socket_(bindLoopback()) {
  if (socket_ < 0) return;
  address_ = addressOf(socket_);
  thread_ = std::thread([this] { run(); });
}

Echo::~Echo() {
  if (socket_ < 0) return;
  // Set before the wake-up datagram, so that the thread sees it once recvfrom returns. An empty
  // datagram is enough to end that call, and run sends no answer to it.
  stop_ = true;
  int wake = connectedTo(address_);  // the thread sits in recvfrom
  if (wake >= 0) {
    ::send(wake, "", 0, 0);
    ::close(wake);
  }
  thread_.join();
  ::close(socket_);
}

void Echo::run() {
  uint8_t buffer[65536];
  while (!stop_) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0 && !stop_) ::sendto(socket_, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), len);
  }
}

bool roundTripBlocking(int socket, uint8_t* buffer, size_t n) {
  return ::send(socket, buffer, n, 0) == static_cast<ssize_t>(n) && ::recv(socket, buffer, n, 0) > 0;
}

bool roundTripBusy(int socket, uint8_t* buffer, size_t n) {
  if (::send(socket, buffer, n, 0) != static_cast<ssize_t>(n)) return false;
  for (;;) {
    ssize_t got = ::recv(socket, buffer, n, MSG_DONTWAIT);
    if (got > 0) return true;
    if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
  }
}

bool bulk(int from, int to, size_t total, size_t datagram, uint8_t* buffer) {
  for (size_t sent = 0; sent < total; sent += datagram) {
    // The last datagram carries the rest: 102400 bytes in steps of 1400 give 73 full ones and one
    // of 200.
    size_t n = total - sent < datagram ? total - sent : datagram;
    if (::send(from, buffer, n, 0) != static_cast<ssize_t>(n)) return false;
  }
  size_t received = 0;
  while (received < total) {
    ssize_t got = ::recv(to, buffer, datagram, MSG_DONTWAIT);
    if (got <= 0) return false;
    received += static_cast<size_t>(got);
  }
  return received == total;
}

}  // namespace udppeers
