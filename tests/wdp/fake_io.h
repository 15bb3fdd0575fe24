// A scripted transport for the client machines: a clock stepped by hand, a
// queue of datagrams to receive and the list of datagrams sent.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/text_util.h"
#include "wdp/wdp.h"
#include "wsp/client/client_types.h"

using Bytes = std::vector<uint8_t>;

inline Bytes hex(const std::string& text) { return testutil::hexBytes(text); }

// The parts one after the other, in one allocation. (Appending to a vector
// built from a short braced list makes GCC 12 at -O2 see its reallocation
// copy past the old block, a false -Warray-bounds.)
inline Bytes join(std::initializer_list<Bytes> parts) {
  size_t n = 0;
  for (const Bytes& p : parts) n += p.size();
  Bytes out;
  out.reserve(n);
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

struct FakeNet {
  uint32_t now = 0;
  std::deque<Bytes> inbox;
  std::vector<Bytes> sent;
  std::vector<uint32_t> sentTo;  // ip of the socket the datagram went through
  std::vector<uint32_t> sentPort;
  int opens = 0;
  bool failOpen = false;
  static constexpr int kPollLimit = 100000;
  int polls = 0;
  uint32_t lastIp = 0, lastPort = 0;

  static FakeNet* of(void* ctx) { return static_cast<FakeNet*>(ctx); }
  static uint32_t nowMs(void* c) { return of(c)->now; }
  static int32_t open(void* c, uint32_t ip, uint16_t port, int32_t* s) {
    FakeNet* n = of(c);
    if (n->failOpen) return -1;
    n->opens++;
    n->lastIp = ip;
    n->lastPort = port;
    *s = 100 + n->opens;
    return 0;
  }
  static int32_t send(void* c, int32_t, const uint8_t* d, int32_t len) {
    FakeNet* n = of(c);
    n->sent.emplace_back(d, d + len);
    n->sentTo.push_back(n->lastIp);
    n->sentPort.push_back(n->lastPort);
    return len;
  }
  static int32_t recv(void* c, int32_t, uint8_t* b, int32_t len) {
    FakeNet* n = of(c);
    // The clock only moves when a test moves it: a blocking call still
    // polling after this many receives would poll for ever.
    if (++n->polls > kPollLimit) {
      std::fprintf(stderr, "a blocking call never returned\n");
      std::abort();
    }
    if (n->inbox.empty()) return -1;
    Bytes d = n->inbox.front();
    n->inbox.pop_front();
    // As recv with MSG_TRUNC: the full length, only what fits copied.
    int32_t whole = static_cast<int32_t>(d.size());
    int32_t k = whole < len ? whole : len;
    if (k) std::memcpy(b, d.data(), static_cast<size_t>(k));
    return whole;
  }
  static int32_t close(void*, int32_t) { return 0; }
  // A datagram waiting: at once; otherwise the clock moves on by the time
  // asked (the blocking calls wait for the next tick).
  static int32_t wait(void* c, const int32_t*, int32_t, uint32_t ms) {
    FakeNet* n = of(c);
    n->waits++;
    if (!n->inbox.empty()) return 1;
    n->now += ms;
    return 0;
  }
  int waits = 0;

  // No push listener here: a test that wants one installs its own.
  WapIo io() { return WapIo{this, nowMs, open, send, recv, close, wait, nullptr, nullptr}; }
  void install(WspInstance* inst) { fnWDP_SetTransport(&inst->wdp, io()); }
  void push(const Bytes& b) { inbox.push_back(b); }
  void push(const std::string& h) { inbox.push_back(hex(h)); }
  Bytes take() {  // oldest datagram not yet taken
    if (cursor >= sent.size()) return {};
    return sent[cursor++];
  }
  size_t pendingSent() const { return sent.size() - cursor; }
  size_t cursor = 0;
};

// Our own PDU bytes with our TID written in.
inline Bytes ours(Bytes b, uint16_t tid) {
  if (b.size() >= 3) {
    b[1] = static_cast<uint8_t>(tid >> 8);
    b[2] = static_cast<uint8_t>(tid & 0xFF);
  }
  return b;
}

// Moves the clock past one full tick interval so the next poll ticks.
inline void advanceTick(const WdpPort& port, FakeNet& net) { net.now = port.lastTick + port.timerTick + 1; }
inline void advanceTick(WspInstance* inst, FakeNet& net) { advanceTick(inst->wdp, net); }
