// Push reception on loopback: sender threads blast connectionless SI
// pushes (the datagram Kannel sent) at a receiver for a while; the receiver
// is in turn a plain UDP receive loop and a type 2948 instance whose
// callback parses each push into its put list (SVC_wsp_pollPush,
// SVC_wsp_parsePush). Then the CPU an idle listener uses, polling with a
// one-second wait. scripts/bench_push_receive.py runs it and writes
// docs/perf/push_receive.md.
//
//   bench_push_receive [SECONDS_PER_RUN [RUNS [IDLE_SECONDS]]]
// prints one JSON object.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "wapstack/log.h"
#include "wapstack/push_receive.h"

namespace {

using Clock = std::chrono::steady_clock;

// Kannel 1.4.5's connectionless SI push: TID, Push, 25 header bytes (SI,
// User-Agent, Content-Length, Encoding-Version), the 39-byte document.
const uint8_t kPush[] = {
    0x00, 0x06, 0x19, 0xae, 0xa9, 0x50, 0x79, 0x74, 0x68, 0x6f, 0x6e, 0x2d, 0x75, 0x72, 0x6c, 0x6c, 0x69, 0x62,
    0x2f, 0x33, 0x2e, 0x31, 0x31, 0x00, 0x8d, 0xa7, 0xc3, 0x93, 0x02, 0x05, 0x6a, 0x00, 0x45, 0xc6, 0x0d, 0x03,
    0x65, 0x78, 0x61, 0x6d, 0x70, 0x6c, 0x65, 0x00, 0x85, 0x03, 0x61, 0x00, 0x11, 0x03, 0x78, 0x31, 0x00, 0x08,
    0x01, 0x03, 0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x20, 0x53, 0x49, 0x00, 0x01, 0x01};

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// Sends the push to 127.0.0.1:port from kSenders threads until stopped:
// more than one receiver can take, so the receiver is always busy.
constexpr int kSenders = 6;

class Blaster {
 public:
  explicit Blaster(uint16_t port) {
    for (int i = 0; i < kSenders; ++i) {
      int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to = loopback(port);
      ::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to);
      threads_.emplace_back([this, s] {
        while (!stop_.load(std::memory_order_relaxed)) ::send(s, kPush, sizeof kPush, 0);
        ::close(s);
      });
    }
  }
  ~Blaster() {
    stop_ = true;
    for (std::thread& t : threads_) t.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> threads_;
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

Clock::time_point after(Clock::time_point t, double s) {
  return t + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

// Datagrams per second a plain non-blocking receive loop takes in.
double plainRate(double runSeconds) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at = loopback(0);
  ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&at), &len);
  uint8_t buf[10240];
  uint64_t n = 0;
  Blaster blast(ntohs(at.sin_port));
  auto start = Clock::now(), end = after(start, runSeconds);
  while (Clock::now() < end) {
    if (::recv(s, buf, sizeof buf, MSG_DONTWAIT) > 0) {
      ++n;
    } else {
      pollfd p{s, POLLIN, 0};
      ::poll(&p, 1, 100);
    }
  }
  double rate = static_cast<double>(n) / seconds(start, Clock::now());
  ::close(s);
  return rate;
}

struct Count {
  uint64_t pushes = 0, parsed = 0;
};

void onPush(void* ctx, const WspPushInfo* push) {
  auto* c = static_cast<Count*>(ctx);
  c->pushes++;
  WspPushPuts* puts = nullptr;
  if (SVC_wsp_parsePush(push, &puts) == 1 && puts->count == 5) c->parsed++;  // href, si_id, content, charset, action
  std::free(puts);
}

WspInstance* listener(Count* count) {
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  SVC_wsp_setParam(inst, "127.0.0.1", 2948, 8000, 8000);
  SVC_wsp_setPushCallback(inst, onPush, count);
  if (SVC_wsp_listenPush(inst, "127.0.0.1", 0) != 1 || SVC_wsp_begin(inst) != 1) {
    std::fprintf(stderr, "bench_push_receive: cannot listen on 127.0.0.1\n");
    std::exit(1);
  }
  return inst;
}

// Pushes per second received, parsed and made into put lists.
double wapstackRate(double runSeconds, uint64_t& parsed) {
  Count count;
  WspInstance* inst = listener(&count);
  Blaster blast(static_cast<uint16_t>(SVC_wsp_getPushPort(inst)));
  auto start = Clock::now(), end = after(start, runSeconds);
  while (Clock::now() < end) SVC_wsp_pollPush(inst, 100);
  double rate = static_cast<double>(count.parsed) / seconds(start, Clock::now());
  parsed += count.parsed;
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
  return rate;
}

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of one CPU an idle listener takes, polling with a 1 s wait.
double idleCpu(double idleSeconds, uint64_t& polls) {
  Count count;
  WspInstance* inst = listener(&count);
  double cpu0 = cpuSeconds();
  auto start = Clock::now(), end = after(start, idleSeconds);
  while (Clock::now() < end) {
    SVC_wsp_pollPush(inst, 1000);
    ++polls;
  }
  double share = (cpuSeconds() - cpu0) / seconds(start, Clock::now());
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
  return share;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  double runSeconds = argc > 1 ? std::atof(argv[1]) : 1.0;
  int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double idleSeconds = argc > 3 ? std::atof(argv[3]) : 10.0;
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  std::vector<double> plain, ours, ratio;
  uint64_t parsed = 0;
  for (int i = 0; i < runs; ++i) {  // side by side, so both see the same machine
    double p = plainRate(runSeconds);
    double w = wapstackRate(runSeconds, parsed);
    plain.push_back(p);
    ours.push_back(w);
    ratio.push_back(w / p);
  }
  uint64_t polls = 0;
  double idle = idleCpu(idleSeconds, polls);
  std::printf(
      "{\"plain_per_second\": %.0f, \"wapstack_per_second\": %.0f, \"ratio\": %.3f, \"runs\": %d, "
      "\"run_seconds\": %.2f, \"parsed\": %llu, \"datagram_bytes\": %zu, \"idle_seconds\": %.1f, "
      "\"idle_cpu\": %.5f, \"idle_polls\": %llu, \"senders\": %d}\n",
      median(plain), median(ours), median(ratio), runs, runSeconds, static_cast<unsigned long long>(parsed),
      sizeof kPush, idleSeconds, idle, static_cast<unsigned long long>(polls), kSenders);
  return 0;
}
