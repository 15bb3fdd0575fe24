// The composition of the client stack: the dispatch table of all four
// machines, each layer's pairs beside its machines (wtp_events.h,
// wsp_events.h), and the upcalls by which WDP and WTP reach the instance.
// SVC_wsp_createInstance installs them.
#include <iterator>

#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_events.h"
#include "wtp/wtp_events.h"

#define ENTRY(n) {static_cast<uint32_t>(std::size(gpWAP_StatFun##n)), gpWAP_StatFun##n, n}

const WapEventEntry gpWAP_Event[EV_Count] = {
    ENTRY(0),  ENTRY(1),  ENTRY(2),  ENTRY(3),  ENTRY(4),  ENTRY(5),  ENTRY(6),  ENTRY(7),  ENTRY(8),  ENTRY(9),
    ENTRY(10), ENTRY(11), ENTRY(12), ENTRY(13), ENTRY(14), ENTRY(15), ENTRY(16), ENTRY(17), ENTRY(18), ENTRY(19),
    ENTRY(20), ENTRY(21), ENTRY(22), ENTRY(23), ENTRY(24), ENTRY(25), ENTRY(26), ENTRY(27), ENTRY(28)};

namespace {

WspInstance* instanceOf(void* user) { return static_cast<WspInstance*>(user); }

// The receive poll's routing: 9200 to the connectionless layer and 2948 to
// push reception, each ending the poll; 9201 to WTP's classifier, then the
// tick; a datagram for any other type is dropped and the poll ticks.
int32_t deliverDatagram(void* user, WapPkt* pkt) {
  WspInstance* inst = instanceOf(user);
  switch (inst->connectType) {
    case 9200: fnMETHOD_UnitWspRecv(inst, pkt); return 0;
    case 2948: fnMETHOD_UnitPushRecv(inst, pkt); return 0;
    case 9201: fnWTP_Recv(&inst->wtp, pkt); return 1;
    default: fnOS_WapPktFree(pkt); return 1;
  }
}

// A datagram too long for the receive buffer, routed as deliverDatagram
// routes the others.
int32_t dropOversized(void* user, const uint8_t* head, uint32_t length) {
  WspInstance* inst = instanceOf(user);
  switch (inst->connectType) {
    case 9200: fnMETHOD_UnitOversized(inst, head, length); return 0;
    case 2948: return 0;
    case 9201: fnWTP_RecvOversized(&inst->wtp, head, length); return 1;
    default: return 1;
  }
}

void runTick(void* user) { fnWTP_Tick(&instanceOf(user)->wtp); }

void pushDatagram(void* user, const uint8_t* data, uint32_t length, const WapAddress* from) {
  fnWSP_PushDatagram(instanceOf(user), data, length, from);
}

void networkFailed(void* user) { instanceOf(user)->lastError = WSP_ERR_NETWORK; }

int32_t indicateToWsp(void* user, uint32_t event, T_WAP_MCB* mcb, WapPkt* pkt) {
  return fnWSP_Recv(instanceOf(user), event, mcb, pkt);
}

}  // namespace

const WdpUpcalls gWAP_WdpUpcalls = {deliverDatagram, runTick, dropOversized, pushDatagram, networkFailed};
const WtpUpcalls gWAP_WtpUpcalls = {indicateToWsp, gpWAP_Event};

int32_t fnWAP_Dispatch(WspInstance* inst, uint32_t event, uint32_t state, T_WAP_MCB* mcb, WapPkt* pkt) {
  return fnPUB_Dispatch(fnWAP_Events(inst), inst, event, state, mcb, pkt);
}
