// WSP Reply parsing: the same bytes as a connectionless datagram (TID byte
// first), as the result of a method transaction, and as the answer to the
// Connect (ConnectReply, Redirect, Disconnect or anything else).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_net.h"

namespace {
// The input as a received packet, cursor at its first byte; null without memory.
WapPkt* packetOf(const uint8_t* data, size_t size) {
  WapPkt* p = fnOS_WapPktAlloc(static_cast<uint32_t>(size));
  if (p) {
    std::memcpy(p->data, data, size);
    p->remaining = static_cast<uint32_t>(size);
  }
  return p;
}

void run(const uint8_t* data, size_t size, uint32_t type) {
  FuzzNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  if (!inst) return;
  net.install(inst);
  SVC_wsp_setParam(inst, "127.0.0.1", type, 8000, 8000);
  SVC_wsp_begin(inst);
  if (type == 9201) inst->session->sessionState->state = SES_Connected;
  WapRequest* r = SVC_wsp_get(inst, "http://a/b", nullptr);
  if (r) {
    if (type == 9200) {
      if (WapPkt* p = packetOf(data, size)) {
        if (size) p->data[0] = static_cast<uint8_t>(r->tid & 0xFF);
        fnMETHOD_UnitWspRecv(inst, p);
      }
    } else if (T_WAP_MCB* m = inst->session->transactions) {
      m->methodState = MTH_Waiting;
      m->wtpState = WTP_IniResultResWait;
      if (WapPkt* p = packetOf(data, size)) fnWSP_Recv(inst, EV_ResultInd, m, p);
    }
    uint8_t* out = nullptr;
    if (fnWAP_ReadFrom(inst, r, &out) > 0) std::free(out);
  }
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
}

void connectAnswer(const uint8_t* data, size_t size) {
  FuzzNet net;
  WspInstance* inst = SVC_wsp_createInstance(3, nullptr, 0);
  if (!inst) return;
  net.install(inst);
  SVC_wsp_setParam(inst, "127.0.0.1", 9201, 8000, 8000);
  if (SVC_wsp_begin(inst) == 1 && inst->session->sessionState) {
    SVC_wsp_get(inst, "http://a/b", nullptr);  // a method in flight while connecting
    if (T_WAP_MCB* m = inst->session->sessionMcb) {
      m->wtpState = WTP_IniResultResWait;
      if (WapPkt* p = packetOf(data, size)) fnWSP_Recv(inst, EV_ResultInd, m, p);
    }
    SVC_wsp_peekReady(inst);
  }
  SVC_wsp_exit(inst);
  SVC_wsp_destroyInstance(inst);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 12000) return 0;
  run(data, size, 9200);
  run(data, size, 9201);
  connectAnswer(data, size);
  return 0;
}
