// A session made by hand, for running WTP without the WSP layer's Connect:
// the instance's session towards its gateway in state Connected, room for
// three methods, and the SAP entry a first send would have made.
#pragma once

#include <cstdlib>

#include "wsp/client/client_internal.h"

inline void makeConnectedSession(WspInstance* inst) {
  fnWAP_Init(inst);
  fnWAP_CreateSession(inst, 9201, inst->gatewayIp);
  auto* st = static_cast<WspSessionState*>(std::calloc(1, sizeof(WspSessionState)));
  st->state = SES_Connected;
  st->methodMor = 3;
  st->owner = inst->session;
  inst->session->sessionState = st;
  fnWDP_CreateMap(&inst->wdp, &inst->session->peer)->socket = 1;
}
