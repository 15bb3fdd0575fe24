// The WTP classifier and machines over one hostile datagram. Byte 0 picks
// the state of the open transaction (a method in flight, its result being
// acknowledged, a segmented invoke, or finished: only its record left), the
// rest is the datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz_net.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 12000) return 0;
  FuzzNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  if (!inst) return 0;
  net.install(inst);
  SVC_wsp_setParam(inst, "127.0.0.1", 9201, 8000, 8000);
  SVC_wsp_begin(inst);  // Connect in flight (TID 1)
  WspSessionState* st = inst->session->sessionState;
  uint8_t mode = data[0];
  if (mode & 1) st->state = SES_Connected;
  static uint8_t body[4000];
  WapRequest* r = (mode & 2) ? SVC_wsp_post(inst, "http://a/", body, sizeof body, nullptr, nullptr)
                             : SVC_wsp_get(inst, "http://a/", nullptr);
  if (T_WAP_MCB* m = inst->session->transactions) {
    if (mode & 4) m->wtpState = WTP_IniResultResWait;
    if (mode & 8) m->methodState = MTH_Waiting;
    if (mode & 16) {  // acknowledged: the block goes, a record waits out the wait timer
      m->wtpState = WTP_IniResultResWait;
      fnWTP_Send(&inst->wtp, EV_ResultRes, m, nullptr);
      fnWTP_RetireFinished(&inst->wtp);
    }
  }
  net.data = data + 1;
  net.size = static_cast<int32_t>(size - 1);
  fnWDP_Recv(&inst->wdp);
  uint8_t* out = nullptr;
  if (r && SVC_wsp_peekGetData(inst, r, &out) > 0) std::free(out);
  FuzzNet::tickAndEnd(inst);
  return 0;
}
