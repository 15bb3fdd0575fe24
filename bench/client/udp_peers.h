// The plain-UDP baselines the client is measured beside: two sockets on
// loopback in this process, a ping-pong with an echo thread and a one-way
// bulk transfer.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace udppeers {

// A UDP socket bound to 127.0.0.1 on a free port; -1 on failure.
int bindLoopback();
sockaddr_in addressOf(int socket);
// bindLoopback connected to `to`; -1 on failure.
int connectedTo(const sockaddr_in& to);

// A thread that sends every datagram it receives back to where it came from,
// waiting for each in a blocking recvfrom.
class Echo {
 public:
  Echo();
  ~Echo();
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;
  bool ok() const { return socket_ >= 0; }
  sockaddr_in address() const { return address_; }

 private:
  void run();
  int socket_ = -1;
  sockaddr_in address_{};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One round trip of `n` bytes over a socket connected to an Echo: the
// answer awaited in a blocking recv, or by calling a non-blocking recv until
// it arrives. False when the send or receive fails.
bool roundTripBlocking(int socket, uint8_t* buffer, size_t n);
bool roundTripBusy(int socket, uint8_t* buffer, size_t n);

// Sends `total` bytes from `from` to `to` (connected sockets of one thread)
// in datagrams of at most `datagram` bytes, then receives and counts them.
// False when any is missing (the receive would block before all arrived).
bool bulk(int from, int to, size_t total, size_t datagram, uint8_t* buffer);

}  // namespace udppeers
