// Datagram transport: dotted IPv4, capture records, the SAP map, the tick
// rule, and a connectionless exchange over real loopback UDP with a scripted
// gateway thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "wdp/fake_io.h"
#include "wsp/client/log_capture.h"
#include "wapstack/client.h"
#include "wsp/client/client_internal.h"

TEST(Wdp, ParseIp) {
  struct Case {
    const char* text;
    int32_t result;
    uint32_t ip;
  } cases[] = {{"10.0.0.1", 1, 0x0A000001u}, {"10.0.0", 0, 0},      {"10.0.0.256", 0, 0},
               {"10.0.0.1/8", -1, 0},        {"1..2.3", 1, 0x01000203u}, {"255.255.255.255", 1, 0xFFFFFFFFu},
               {"99999999999.0.0.1", 0, 0}};
  for (const Case& c : cases) {
    uint32_t ip = 0xDEADBEEF;
    EXPECT_EQ(fnPUB_ParseIp(&ip, c.text), c.result) << c.text;
    if (c.result == 1) {
      EXPECT_EQ(ip, c.ip) << c.text;
    } else if (c.result == -1) {
      EXPECT_EQ(ip, 0xDEADBEEFu) << c.text;
    }
  }
}

TEST(Wdp, CaptureRecordSizes) {
  uint8_t data[17] = {0};
  uint8_t out[64];
  EXPECT_EQ(fnWAP_BuildCaptureRecord(0, data, 16, out), 32);
  EXPECT_EQ(fnWAP_BuildCaptureRecord(1, data, 17, out), 48);
  EXPECT_EQ(Bytes(out, out + 16), hex("ff ff ff ff 11 00 01 01 ff ff ff ff ff ff ff ff"));
  EXPECT_EQ(out[47], 0xFF);
}

TEST(Wdp, SapMapAndTick) {
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  inst->connectType = 9201;
  inst->wdp.timerTick = 4000;
  WapAddress a{0x7F000001u, 0, 9201}, b{0x7F000002u, 0, 9201};
  EXPECT_EQ(fnWDP_FindSap(&inst->wdp, &a), 0);
  uint8_t d[3] = {1, 2, 3};
  net.now = 100;
  fnWDP_Send(&inst->wdp, d, &a, 3);
  fnWDP_Send(&inst->wdp, d, &b, 3);
  EXPECT_EQ(net.opens, 1);  // the head entry's socket carries both
  EXPECT_EQ(fnWDP_FindSap(&inst->wdp, &a), 101);
  EXPECT_EQ(fnWDP_FindSap(&inst->wdp, &b), 0);
  fnWDP_DestoryMap(&inst->wdp, &b);
  EXPECT_NE(inst->wdp.sapMap, nullptr);
  EXPECT_EQ(inst->wdp.lastTick, 100u);
  net.now = 4100;  // exactly one interval: no tick yet
  fnWDP_Recv(&inst->wdp);
  EXPECT_EQ(inst->wdp.lastTick, 100u);
  net.now = 4101;
  fnWDP_Recv(&inst->wdp);
  EXPECT_EQ(inst->wdp.lastTick, 4101u);
  // The tick is due after a full interval without a send, or two intervals
  // after the previous tick however often the client sends. The clock is
  // 32-bit milliseconds and wraps: the intervals are differences, across
  // the wrap too.
  struct {
    uint32_t send, tick, now;  // the last send, the last tick, the poll
    bool ticks;
  } rule[] = {{0xFFFFF800u, 0xFFFFF800u, 0xFFFFF900u, false},  // 256 ms later, last + interval overflows
              {0xFFFFF000u, 0xFFFFF000u, 0x00000001u, true},   // 4097 ms later, the clock has wrapped
              {0xFFFFF060u, 0xFFFFF060u, 0x00000000u, false},  // exactly one interval
              {0xFFFFFF00u, 0xFFFFFF00u, 0x00000E00u, false},  // 3840 ms later
              {7000u, 100u, 8099u, false},                    // sending every few seconds: not yet
              {8000u, 100u, 8100u, true},                     // two intervals since the tick
              {0x00000500u, 0xFFFFF000u, 0x00001000u, true},  // the same across the wrap
              {100u, 0u, 4101u, true}};                       // idle rule first
  for (const auto& k : rule) {
    inst->wdp.lastTick = k.send;
    inst->wdp.tickedAt = k.tick;
    net.now = k.now;
    uint32_t wait = fnWDP_MsUntilTick(&inst->wdp);
    fnWDP_Recv(&inst->wdp);
    EXPECT_EQ(inst->wdp.lastTick, k.ticks ? k.now : k.send) << std::hex << k.send << " " << k.tick << " " << k.now;
    EXPECT_EQ(wait == 0, k.ticks) << std::hex << k.send << " " << k.tick << " " << k.now;
  }
  // Until the next tick: the earlier of the two rules.
  inst->wdp.lastTick = 1000;
  inst->wdp.tickedAt = 0;
  net.now = 3000;
  EXPECT_EQ(fnWDP_MsUntilTick(&inst->wdp), 2001u);  // the idle rule: 1000 + 4000, strictly after
  net.now = 7000;
  inst->wdp.lastTick = 6000;
  EXPECT_EQ(fnWDP_MsUntilTick(&inst->wdp), 1000u);  // the cap: 0 + 8000
  fnWDP_Clean(&inst->wdp);
  EXPECT_EQ(inst->wdp.sapMap, nullptr);
  SVC_wsp_destroyInstance(inst);
}

// Capture is switched on and off through the public header; while off no
// file is written.
TEST(Wdp, CaptureOnlyWhileSwitchedOn) {
  const std::string dir = std::string(WAPSTACK_BINARY_DIR) + "/tests/wdp/capture-run";
  ::mkdir(dir.c_str(), 0755);
  const std::string file = dir + "/WapSim1.bin";
  std::remove(file.c_str());
  char here[4096];
  ASSERT_NE(::getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(::chdir(dir.c_str()), 0);
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  net.install(inst);
  inst->connectType = 9201;
  WapAddress a{0x7F000001u, 0, 9201};
  const uint8_t d[17] = {1, 2, 3};
  auto size = [&] {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1L;
  };
  fnWDP_Send(&inst->wdp, d, &a, 16);
  EXPECT_EQ(size(), -1);
  fnWAP_SetCapture(1);
  fnWDP_Send(&inst->wdp, d, &a, 16);
  net.push(Bytes(d, d + 17));
  fnWDP_Recv(&inst->wdp);
  EXPECT_EQ(size(), 32 + 48);
  fnWAP_SetCapture(0);
  fnWDP_Send(&inst->wdp, d, &a, 16);
  EXPECT_EQ(size(), 32 + 48);
  fnWDP_Clean(&inst->wdp);
  SVC_wsp_destroyInstance(inst);
  ASSERT_EQ(::chdir(here), 0);
  std::remove(file.c_str());
}

namespace {
// A UDP socket on 127.0.0.1 at a free port (written to *port); -1 on failure.
int loopbackSocket(uint16_t* port) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    if (s >= 0) ::close(s);
    return -1;
  }
  *port = ntohs(sa.sin_port);
  return s;
}
}  // namespace

TEST(WdpLoopback, ConnectionlessExchangeOverUdp) {
  uint16_t port = 0;
  int gw = loopbackSocket(&port);
  ASSERT_GE(gw, 0);
  Bytes request;
  std::thread gateway([&] {
    uint8_t buf[2048];
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n = ::recvfrom(gw, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    if (n <= 0) return;
    request.assign(buf, buf + n);
    uint8_t reply[] = {buf[0], 0x04, 0x20, 0x01, 0x83, 'h', 'i'};
    ::sendto(gw, reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), fl);
  });
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);  // the real transport
  SVC_wsp_setParam(inst, "127.0.0.1", 9200, 8000, 8000);
  ASSERT_EQ(SVC_wsp_begin(inst), 1);
  WapRequest* r = fnWAP_ReqCreate(inst, 0x40, "http://a/", nullptr, nullptr, 0, nullptr);
  fnWAP_ReqAdd(inst, 1, r);
  inst->methodSlots = 0;  // sent by hand below: it holds the slot, as fnWAP_Method gives it
  WapPkt* p = nullptr;
  ASSERT_EQ(fnMETHOD_MakeGetPdu(inst, &p, "http://a/", nullptr, 0), 0);
  p->data[0] = static_cast<uint8_t>(r->tid & 0xFF);
  WapAddress to{0x7F000001u, 0, port};
  fnWDP_Send(&inst->wdp, p->data, &to, static_cast<int32_t>(p->remaining + 1));
  fnOS_WapPktFree(p);
  EXPECT_EQ(inst->lastError, 0);
  uint8_t* data = nullptr;
  int32_t n = WSP_PENDING;
  for (int i = 0; i < 2000 && n == WSP_PENDING; ++i) {
    n = SVC_wsp_peekGetData(inst, r, &data);
    if (n == WSP_PENDING) ::usleep(1000);
  }
  gateway.join();
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::memcmp(data, "hi", 2), 0);
  std::free(data);
  ASSERT_EQ(request.size(), 12u);
  EXPECT_EQ(request[1], 0x40);
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
  ::close(gw);
}

TEST(Wdp, DatagramsAndTicksGoToTheInstalledUpcalls) {
  static int delivered, ticks, goOn;
  delivered = ticks = 0;
  struct Up {
    static int32_t deliver(void*, WapPkt* pkt) {
      delivered++;
      fnOS_WapPktFree(pkt);  // the callee owns the packet
      return goOn;
    }
    static void tick(void*) { ticks++; }
  };
  const WdpUpcalls up = {Up::deliver, Up::tick, nullptr, nullptr, nullptr};
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  EXPECT_EQ(inst->wdp.up, &gWAP_WdpUpcalls);
  net.install(inst);
  inst->wdp.up = &up;
  WapAddress a{0x7F000001u, 0, 9201};
  uint8_t d[1] = {0};
  fnWDP_Send(&inst->wdp, d, &a, 1);
  for (int on : {0, 1}) {  // 0: the datagram ends the poll; 1: the poll ticks
    goOn = on;
    advanceTick(inst, net);
    net.push("12 34");
    fnWDP_Recv(&inst->wdp);
    EXPECT_EQ(ticks, on) << on;
  }
  EXPECT_EQ(delivered, 2);
  fnWDP_Clean(&inst->wdp);
  SVC_wsp_destroyInstance(inst);
}

// The real receive call tells a datagram's full length, however little of
// it the buffer took.
TEST(WdpLoopback, ReceiveGivesTheFullLengthOfALongerDatagram) {
  uint16_t port = 0;
  int peer = loopbackSocket(&port);
  ASSERT_GE(peer, 0);
  int32_t s = -1;
  ASSERT_EQ(wsp_socket(0x7F000001u, port, &s), 0);
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&mine), &len);
  Bytes big(20000, 'b');
  ASSERT_EQ(::sendto(peer, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&mine), len), 20000);
  uint8_t buf[100];
  int32_t n = -1;
  for (int i = 0; i < 1000 && n < 0; ++i) {
    n = wsp_recvFrom(s, buf, sizeof buf);
    if (n < 0) ::usleep(1000);
  }
  EXPECT_EQ(n, 20000);
  EXPECT_EQ(buf[99], 'b');
  wsp_closeSocket(s);
  ::close(peer);
}

// The real wait watches every socket it is given: a datagram on the second
// (the push listener beside the session socket) ends it at once.
TEST(WdpLoopback, WaitWakesForADatagramOnAnyOfItsSockets) {
  uint16_t sessionPort = 0, listenerPort = 0;
  int session = loopbackSocket(&sessionPort);
  int listener = loopbackSocket(&listenerPort);
  ASSERT_GE(session, 0);
  ASSERT_GE(listener, 0);
  const int32_t both[2] = {session, listener};
  EXPECT_EQ(wsp_waitReadable(both, 2, 20), 0);
  EXPECT_EQ(wsp_waitReadable(both, 0, 1), 0);  // no socket yet: only the time passes
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(listenerPort);
  ASSERT_EQ(::sendto(session, "p", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(wsp_waitReadable(both, 2, 5000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(wsp_waitReadable(both, 1, 20), 0);  // the session socket alone has nothing
  ::close(session);
  ::close(listener);
}

// A datagram that does not fit the 10240-byte buffer is never delivered as
// if it were whole: it goes to the oversized upcall with the bytes that fit.
TEST(Wdp, DatagramLongerThanTheBufferIsDropped) {
  static int delivered, oversized;
  static uint32_t headLength;
  static uint8_t first;
  struct Up {
    static int32_t deliver(void*, WapPkt* pkt) {
      delivered++;
      fnOS_WapPktFree(pkt);
      return 1;
    }
    static void tick(void*) {}
    static int32_t dropped(void*, const uint8_t* head, uint32_t length) {
      oversized++;
      headLength = length;
      first = head[0];
      return 1;
    }
  };
  const WdpUpcalls up = {Up::deliver, Up::tick, Up::dropped, nullptr, nullptr};
  struct {
    size_t length;
    int delivered, oversized;
  } cases[] = {{10240, 1, 0}, {10241, 0, 1}, {65000, 0, 1}};
  for (const auto& c : cases) {
    LogCapture log;
    FakeNet net;
    WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
    net.install(inst);
    inst->wdp.up = &up;
    delivered = oversized = 0;
    WapAddress a{0x7F000001u, 0, 9201};
    uint8_t d[1] = {0};
    fnWDP_Send(&inst->wdp, d, &a, 1);
    Bytes datagram(c.length, 0x12);
    net.push(datagram);
    fnWDP_Recv(&inst->wdp);
    EXPECT_EQ(delivered, c.delivered) << c.length;
    EXPECT_EQ(oversized, c.oversized) << c.length;
    if (c.oversized) {
      EXPECT_EQ(headLength, 10240u);
      EXPECT_EQ(first, 0x12);
      EXPECT_TRUE(log.has("datagram of " + std::to_string(c.length) + " bytes exceeds the receive buffer, dropped\n"))
          << log.text;
    }
    fnWDP_Clean(&inst->wdp);
    SVC_wsp_destroyInstance(inst);
  }
}
