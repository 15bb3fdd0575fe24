// Push reception over one hostile datagram, each push handed to
// SVC_wsp_parsePush. Byte 0 picks the path: bit 0 the push port (bit 1 from
// a source not allowed) or else a session with a push callback (bit 2
// still Connecting); the rest is the datagram (TID byte and Push PDU, or a
// WTP PDU carrying a Push or ConfirmedPush).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_net.h"
#include "wapstack/push_receive.h"

namespace {
void parse(void*, const WspPushInfo* push) {
  WspPushPuts* puts = nullptr;
  if (SVC_wsp_parsePush(push, &puts) == 1) {
    volatile size_t n = 0;
    for (uint32_t i = 0; i < puts->count; ++i) n = n + (puts->items[i].text ? 1 : 0);
    std::free(puts);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 12000) return 0;
  FuzzNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  if (!inst) return 0;
  net.install(inst);
  uint8_t mode = data[0];
  net.listened = mode & 1;
  if (mode & 2) net.sender = 0x0A000001u;
  SVC_wsp_setParam(inst, "127.0.0.1", net.listened ? 2948 : 9201, 8000, 8000);
  SVC_wsp_setPushCallback(inst, parse, nullptr);
  SVC_wsp_begin(inst);
  if (!net.listened && inst->session && inst->session->sessionState && !(mode & 4))
    inst->session->sessionState->state = SES_Connected;
  net.data = data + 1;
  net.size = static_cast<int32_t>(size - 1);
  SVC_wsp_pollPush(inst, 0);
  FuzzNet::tickAndEnd(inst);
  return 0;
}
