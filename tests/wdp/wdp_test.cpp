// Datagram transport: dotted IPv4, capture records, the SAP map, the tick
// rule, and a connectionless exchange over real loopback UDP with a scripted
// gateway thread.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "wdp/fake_io.h"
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
  inst->timerTick = 4000;
  WapAddress a{0x7F000001u, 0, 9201}, b{0x7F000002u, 0, 9201};
  EXPECT_EQ(fnWDP_FindSap(inst, &a), 0);
  uint8_t d[3] = {1, 2, 3};
  net.now = 100;
  fnWDP_Send(inst, d, &a, 3);
  fnWDP_Send(inst, d, &b, 3);
  EXPECT_EQ(net.opens, 1);  // the head entry's socket carries both
  EXPECT_EQ(fnWDP_FindSap(inst, &a), 101);
  EXPECT_EQ(fnWDP_FindSap(inst, &b), 0);
  fnWDP_DestoryMap(inst, &b);
  EXPECT_NE(inst->sapMap, nullptr);
  EXPECT_EQ(inst->lastTick, 100u);
  net.now = 4100;  // exactly one interval: no tick yet
  fnWDP_Recv(inst);
  EXPECT_EQ(inst->lastTick, 100u);
  net.now = 4101;
  fnWDP_Recv(inst);
  EXPECT_EQ(inst->lastTick, 4101u);
  // The clock is 32-bit milliseconds and wraps: the interval is the
  // difference since the last send or tick, across the wrap too.
  struct {
    uint32_t last, now;
    bool ticks;
  } wrap[] = {{0xFFFFF800u, 0xFFFFF900u, false},  // 256 ms later, last + interval overflows
              {0xFFFFF000u, 0x00000001u, true},   // 4097 ms later, the clock has wrapped
              {0xFFFFF060u, 0x00000000u, false},  // exactly one interval
              {0xFFFFFF00u, 0x00000E00u, false}};  // 3840 ms later
  for (const auto& k : wrap) {
    inst->lastTick = k.last;
    net.now = k.now;
    fnWDP_Recv(inst);
    EXPECT_EQ(inst->lastTick, k.ticks ? k.now : k.last) << std::hex << k.last << " " << k.now;
  }
  fnWDP_Clean(inst);
  EXPECT_EQ(inst->sapMap, nullptr);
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
  fnWDP_Send(inst, d, &a, 16);
  EXPECT_EQ(size(), -1);
  fnWAP_SetCapture(1);
  fnWDP_Send(inst, d, &a, 16);
  net.push(Bytes(d, d + 17));
  fnWDP_Recv(inst);
  EXPECT_EQ(size(), 32 + 48);
  fnWAP_SetCapture(0);
  fnWDP_Send(inst, d, &a, 16);
  EXPECT_EQ(size(), 32 + 48);
  fnWDP_Clean(inst);
  SVC_wsp_destroyInstance(inst);
  ASSERT_EQ(::chdir(here), 0);
  std::remove(file.c_str());
}

TEST(WdpLoopback, ConnectionlessExchangeOverUdp) {
  int gw = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(gw, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(gw, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  ::getsockname(gw, reinterpret_cast<sockaddr*>(&sa), &len);
  uint16_t port = ntohs(sa.sin_port);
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
  fnWDP_Send(inst, p->data, &to, static_cast<int32_t>(p->remaining + 1));
  fnOS_WapPktFree(p);
  EXPECT_EQ(inst->lastError, 0);
  uint8_t* data = nullptr;
  int32_t n = -10;
  for (int i = 0; i < 2000 && n == -10; ++i) {
    n = SVC_wsp_peekGetData(inst, r, &data);
    if (n == -10) ::usleep(1000);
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
    static int32_t deliver(WspInstance*, WapPkt* pkt) {
      delivered++;
      fnOS_WapPktFree(pkt);  // the callee owns the packet
      return goOn;
    }
    static void tick(WspInstance*) { ticks++; }
  };
  const WdpUpcalls up = {Up::deliver, Up::tick, nullptr};
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  EXPECT_EQ(inst->wdpUpcalls, &gWAP_WdpUpcalls);
  net.install(inst);
  inst->wdpUpcalls = &up;
  WapAddress a{0x7F000001u, 0, 9201};
  uint8_t d[1] = {0};
  fnWDP_Send(inst, d, &a, 1);
  for (int on : {0, 1}) {  // 0: the datagram ends the poll; 1: the poll ticks
    goOn = on;
    advanceTick(inst, net);
    net.push("12 34");
    fnWDP_Recv(inst);
    EXPECT_EQ(ticks, on) << on;
  }
  EXPECT_EQ(delivered, 2);
  fnWDP_Clean(inst);
  SVC_wsp_destroyInstance(inst);
}
