// Instances on separate threads share no mutable state: each thread drives
// its own instance over its own fake transport, connectionless and over WTP
// sessions, and every reply's Last-Modified date must come back as its own
// text. The ThreadSanitizer build runs this too (label tsan) and fails on
// any race it reports.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "wapstack/log.h"
#include "wdp/fake_io.h"
#include "wsp/client/client_internal.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRequests = 300;

int32_t dateOf(int thread, int request) { return 784111777 + thread * 3196800 + request * 90061; }

// The HTTP date of t from the C library, independently of the codec.
std::string httpDate(int32_t t) {
  time_t value = t;
  struct tm utc {};
  gmtime_r(&value, &utc);
  char out[32];
  std::strftime(out, sizeof out, "%a, %e %b %Y %H:%M:%S GMT", &utc);
  return out;
}

// A Reply with status 200, text/plain, Last-Modified t and the body "x",
// after the head that addresses it (TID byte or WTP Result header).
Bytes reply(Bytes head, int32_t t) {
  const auto u = static_cast<uint32_t>(t);
  Bytes pdu = {0x04, 0x20, 0x07, 0x83, 0x9D, 0x04, static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16),
               static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u), 'x'};
  head.insert(head.end(), pdu.begin(), pdu.end());
  return head;
}

Bytes headFor(const WspInstance* inst, const WapRequest* r) {
  if (inst->connectType == 9200) return {static_cast<uint8_t>(r->tid & 0xFF)};
  const uint16_t g = static_cast<uint16_t>(r->tid) ^ 0x8000;  // the gateway's side of the TID
  return {0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF)};
}

// One instance's run; the number of requests whose body or date came back wrong.
int runInstance(int id, uint32_t type, const std::vector<std::string>& want) {
  FakeNet net;
  WspInstance* inst = SVC_wsp_createInstance(1, nullptr, 0);
  if (!inst) return kRequests;
  net.install(inst);
  SVC_wsp_setParam(inst, "127.0.0.1", type, 8000, 8000);
  bool up = SVC_wsp_begin(inst) == 1;
  if (type == 9201 && up) {
    const Bytes connect = net.take();
    const uint16_t g = static_cast<uint16_t>(((connect[1] << 8) | connect[2]) ^ 0x8000);
    net.push(Bytes{0x12, static_cast<uint8_t>(g >> 8), static_cast<uint8_t>(g & 0xFF), 0x02, 0x07, 0x04, 0x00, 0x02,
                   0x83, 0x01});  // ConnectReply, Method-MOR 1
    up = SVC_wsp_ready(inst) == 0;
  }
  int wrong = up ? 0 : kRequests;
  for (int i = 0; i < kRequests && up; ++i) {
    WapRequest* r = SVC_wsp_get(inst, "http://a/", nullptr);
    if (!r) {
      ++wrong;
      continue;
    }
    net.push(reply(headFor(inst, r), dateOf(id, i)));
    uint8_t* data = nullptr;
    const int32_t n = SVC_wsp_getData(inst, r, &data);
    WapResponse* resp = nullptr;
    SVC_wsp_getResHeader(inst, r, &resp);
    if (n != 1 || data[0] != 'x' || !resp || !resp->lastModified || want[i] != resp->lastModified) ++wrong;
    if (n > 0) std::free(data);
    SVC_wsp_freeResponse(resp);
    SVC_wsp_delRequest(inst, r);
  }
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
  return wrong;
}

TEST(Threads, InstancesKeepTheirOwnDates) {
  std::vector<std::vector<std::string>> want(kThreads);
  for (int id = 0; id < kThreads; ++id)
    for (int i = 0; i < kRequests; ++i) want[id].push_back(httpDate(dateOf(id, i)));
  SVC_common_setLogSink(SVC_common_logDiscard, nullptr);
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int id = 0; id < kThreads; ++id)
    threads.emplace_back([&, id] { wrong[id] = runInstance(id, id % 2 ? 9201 : 9200, want[id]); });
  for (std::thread& t : threads) t.join();
  SVC_common_setLogSink(nullptr, nullptr);
  for (int id = 0; id < kThreads; ++id)
    EXPECT_EQ(wrong[id], 0) << "instance " << id << (id % 2 ? " (9201)" : " (9200)");
}

}  // namespace
