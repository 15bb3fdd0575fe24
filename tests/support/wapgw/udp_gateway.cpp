/*
 * Serves a Gateway over two UDP sockets from one thread, with a third socket that only collects
 * pushes. The constructor finds a loopback address where all three ports bind, then starts run().
 * Each pass of run() waits for input, passes datagrams through toGateway_ into a timed queue,
 * hands the due ones to the gateway, and sends its answers through toClient_ and a second queue.
 * The gateway, both fault objects, both queues and the trace are shared with the caller's threads
 * under mutex_, which run() releases while it polls.
 */
#include "wapgw/udp_gateway.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <numeric>
#include <random>
#include <stdexcept>

namespace wapgw {
namespace {

uint64_t monotonicNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

sockaddr_in addressOf(Endpoint e) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(e.port);
  sa.sin_addr.s_addr = htonl(e.ip);
  return sa;
}

// Returns a non-blocking socket, or -1 with nothing left open. run() relies on non-blocking: it
// reads each socket until recvfrom fails, and a blocking one would hang there with mutex_ held.
int bindUdp(uint32_t ip, uint16_t port) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return -1;
  sockaddr_in sa = addressOf(Endpoint{ip, port});
  if (::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(s);
    return -1;
  }
  ::fcntl(s, F_SETFL, ::fcntl(s, F_GETFL) | O_NONBLOCK);
  return s;
}

// The lock scripts/gateway.py holds while it probes for free ports and
// starts Kannel on them: holding it while we bind keeps us out of its way.
struct StartupLock {
  int fd;
  StartupLock() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/wapstack-gateway-start.lock";
    fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    // Waits until any other holder lets go. Closing the descriptor in the destructor releases the
    // lock; if the file cannot be opened, startup goes on without it.
    if (fd >= 0) ::flock(fd, LOCK_EX);
  }
  ~StartupLock() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

// Seed s gives the two directions the seeds 2s+1 and 2s+2, so seed 1 yields 3 and 4 and no two
// directions or gateways with different small seeds share one. The address comes from
// random_device, so it differs between runs with the same seed.
UdpGateway::UdpGateway(GatewayOptions options, uint64_t seed)
    : gateway_(std::move(options)), toGateway_(seed * 2 + 1), toClient_(seed * 2 + 2) {
  {
    StartupLock lock;
    // The values 2 to 254 as the last byte of the address, in random order.
    std::vector<int> candidates(253);
    std::iota(candidates.begin(), candidates.end(), 2);
    std::shuffle(candidates.begin(), candidates.end(), std::mt19937(std::random_device{}()));
    for (int n : candidates) {
      uint32_t ip = ipv4(127, 0, 0, static_cast<uint8_t>(n));
      // Each bind is tried only if the one before it worked, so c >= 0 means that all three are
      // held. Otherwise a and b are closed before the next address is tried.
      int a = bindUdp(ip, kPortWsp), b = a < 0 ? -1 : bindUdp(ip, kPortWtp), c = b < 0 ? -1 : bindUdp(ip, kPortPush);
      if (c >= 0) {
        ip_ = ip;
        wsp_ = a;
        wtp_ = b;
        push_ = c;
        break;
      }
      for (int s : {a, b}) if (s >= 0) ::close(s);
    }
  }
  if (!ip_) throw std::runtime_error("no 127.0.0.N with UDP 9200, 9201 and 2948 free");
  gateway_.options().ip = ip_;
  // The options, the sockets and the start time must be set before the thread starts, because
  // run() uses them at once.
  startNs_ = monotonicNs();
  thread_ = std::thread([this] { run(); });
}

UdpGateway::~UdpGateway() {
  // The thread sees the flag after a poll of at most 20 ms. It must be joined before the sockets
  // are closed, since it may still be polling them.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (int s : {wsp_, wtp_, push_}) if (s >= 0) ::close(s);
}

// Counts from 1, so a time of 0 never occurs at the start.
uint32_t UdpGateway::clock() const { return static_cast<uint32_t>((monotonicNs() - startNs_) / 1000000) + 1; }

Pacer UdpGateway::pacer() const {
  return Pacer{[this] { return clock(); }, [] { ::usleep(1000); }};
}

std::vector<TraceRecord> UdpGateway::trace() {
  std::lock_guard<std::mutex> lock(mutex_);
  return trace_;
}

// Called from run() with mutex_ held, as it appends to trace_. The source port picks the socket,
// so the client sees the answer come from the port the gateway named.
void UdpGateway::sendOut(const Datagram& d) {
  int s = d.from.port == kPortWsp ? wsp_ : wtp_;
  sockaddr_in to = addressOf(d.to);
  ::sendto(s, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  trace_.push_back(TraceRecord{clock(), false, Endpoint{ip_, d.from.port}, d.to, d.bytes});
}

void UdpGateway::run() {
  static constexpr size_t kMaxDatagram = 65536;
  std::vector<uint8_t> buf(kMaxDatagram);
  while (!stop_) {
    int timeout = 20;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      uint32_t now = clock();
      uint32_t next = gateway_.nextDeadline();
      for (const auto& l : toClientLater_) next = std::min(next, l.first);
      for (const auto& l : toGatewayLater_) next = std::min(next, l.first);
      // Sleeps until the nearest deadline, 20 ms at most: at now = 100, a deadline of 107 gives 7,
      // 500 gives 20 and 90 gives 0. The cap also limits how late the loop notices stop_ or work
      // added through with() during the poll.
      if (next != kNever) timeout = next <= now ? 0 : static_cast<int>(std::min<uint32_t>(20, next - now));
    }
    pollfd fds[2] = {{wsp_, POLLIN, 0}, {wtp_, POLLIN, 0}};
    ::poll(fds, 2, timeout);

    std::lock_guard<std::mutex> lock(mutex_);
    uint32_t now = clock();
    for (const pollfd& f : fds) {
      uint16_t port = f.fd == wsp_ ? kPortWsp : kPortWtp;
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC makes n the datagram's real length, which may exceed the buffer, hence the min
        // below. An empty datagram gives 0 and is still handled; only a negative result ends the
        // loop.
        ssize_t n = ::recvfrom(f.fd, buf.data(), buf.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) break;
        Datagram d{Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)}, Endpoint{ip_, port},
                   Bytes(buf.begin(), buf.begin() + std::min<ssize_t>(n, kMaxDatagram))};
        // Recorded before the faults are applied, so the trace shows what arrived, not what the
        // gateway was given.
        trace_.push_back(TraceRecord{now, true, d.from, d.to, d.bytes});
        for (Faults::Delivery& del : toGateway_.apply(d.bytes))
          toGatewayLater_.push_back({now + del.delayMs, Datagram{d.from, d.to, std::move(del.bytes)}});
      }
    }
    auto route = [&](std::vector<Datagram> out) {
      for (Datagram& d : out)
        for (Faults::Delivery& del : toClient_.apply(d.bytes))
          toClientLater_.push_back({now + del.delayMs, Datagram{d.from, d.to, std::move(del.bytes)}});
    };
    // In arrival order, each list keeping the order of equal times.
    auto due = [now](const std::pair<uint32_t, Datagram>& l) { return l.first <= now; };
    std::stable_sort(toGatewayLater_.begin(), toGatewayLater_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // With now = 50, entries at 40 and 50 move to ready and one at 60 stays queued.
    auto split = std::stable_partition(toGatewayLater_.begin(), toGatewayLater_.end(), due);
    std::vector<std::pair<uint32_t, Datagram>> ready(std::make_move_iterator(toGatewayLater_.begin()),
                                                     std::make_move_iterator(split));
    toGatewayLater_.erase(toGatewayLater_.begin(), split);
    for (auto& r : ready) route(gateway_.onDatagram(r.second, now));
    // The deadline is read again here because the datagrams just handled may have changed it.
    if (gateway_.nextDeadline() <= now) route(gateway_.onTimer(now));
    std::stable_sort(toClientLater_.begin(), toClientLater_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Answers queued in this pass without a delay are already due, so they leave now and not after
    // another poll.
    auto sent = std::stable_partition(toClientLater_.begin(), toClientLater_.end(), due);
    for (auto it = toClientLater_.begin(); it != sent; ++it) sendOut(it->second);
    toClientLater_.erase(toClientLater_.begin(), sent);
  }
}

// Takes no lock, as run() never reads push_. A timeout and a failed poll both give nullopt, while
// an empty datagram gives empty Bytes.
std::optional<Bytes> UdpGateway::receivePush(uint32_t timeoutMs) {
  pollfd f{push_, POLLIN, 0};
  if (::poll(&f, 1, static_cast<int>(timeoutMs)) <= 0) return std::nullopt;
  std::vector<uint8_t> buf(65536);
  ssize_t n = ::recv(push_, buf.data(), buf.size(), 0);
  if (n < 0) return std::nullopt;
  return Bytes(buf.begin(), buf.begin() + n);
}

}  // namespace wapgw
