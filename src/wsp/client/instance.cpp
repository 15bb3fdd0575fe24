// The client instance and its public functions.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/log.h"
#include "common/mem.h"
#include "wsp/client/client_internal.h"
#include "wsp/client/wsp_pdu.h"

// Runs one client instance from creation to release: defaults, settings, the session and its
// Connect, the wait for the answer, and the teardown. Settings are only stored in the instance;
// SVC_wsp_begin takes the type and gateway from there, builds the session and, for 9201, starts
// the Connect. SVC_wsp_ready or SVC_wsp_peekReady then drives the receive poll until the session
// state turns connected. Failures on the way travel through lastError, which is cleared by reading
// it. SVC_wsp_exit ends the session but keeps the instance; SVC_wsp_destroyInstance frees it.
const char* gpWAP_DefaultWapGatewayIp = "10.0.0.172";
const uint32_t gWAP_DefaultWspConnectType = 9201;
// Read by index in SVC_wsp_createInstance: client SDU, server SDU, protocol options, method MOR,
// push MOR. The method value is replaced at once by fnWSP_SetMom.
const uint32_t pWspDefaultCapVal[5] = {8000, 8000, 0, 3, 1};

namespace {
void copyGateway(WspInstance* inst, const char* text) {
  std::memset(inst->gatewayIp, 0, sizeof inst->gatewayIp);
  std::strncpy(inst->gatewayIp, text, sizeof inst->gatewayIp - 1);
}
// The session is connected, or its Connect is out and may still be
// answered. Nothing else changes a session that is not connected.
bool connectUnderWay(WspInstance* inst) {
  const WspSessionState* st = inst->session ? inst->session->sessionState : nullptr;
  if (!st) return false;
  if (st->state == SES_Connected) return true;
  const T_WAP_MCB* m = st->owner->sessionMcb;
  return st->state == SES_Connecting && m && m->active && m->wtpState != WTP_IniNull;
}
}  // namespace

void fnWAP_Init(WspInstance* inst) {
  fnWDP_init(&inst->wdp);
  fnWTP_Init(&inst->wtp);
}

int32_t fnWAP_CreateSession(WspInstance* inst, uint32_t type, const char* gatewayIp) {
  // 2948 is a push listener: its session record names the gateway, the
  // source its pushes are taken from by default (push.cpp).
  if (type != 9200 && type != 9201 && type != 9203 && type != 2948) return 0;
  inst->connectType = type;
  uint32_t ip = 0;
  if (fnPUB_ParseIp(&ip, gatewayIp) != 1) return 0;
  auto* s = static_cast<WapSession*>(wapstack::memCalloc(1, sizeof(WapSession)));
  if (!s) return 0;
  s->peer.ip = ip;
  s->peer.reserved = 0;
  s->peer.port = type & 0xFFFFu;
  inst->session = s;
  fnWTP_SetSession(&inst->wtp, s);
  return 1;
}

int8_t fnWAP_Connect(WspInstance* inst, WspCapability* caps, int32_t count) {
  return static_cast<int8_t>(fnWSP_ConnectNull(inst, caps, count));
}

int32_t fnWAP_DestroySession(WspInstance* inst) {
  WapSession* s = inst->session;
  // A session that has ended (or never began) has nothing to disconnect.
  if (s && s->sessionState && s->sessionState->state != SES_None)
    fnWAP_Dispatch(inst, EV_SDisconnect, s->sessionState->state, nullptr, nullptr);
  return 0;
}

int32_t fnWAP_Clean(WspInstance* inst) {
  fnWDP_Clean(&inst->wdp);
  fnWTP_Clean(&inst->wtp);
  fnOS_WapPktFree(inst->connectPdu);
  inst->connectPdu = nullptr;
  if (inst->session) {
    wapstack::memFree(inst->session->sessionState);
    inst->session->sessionState = nullptr;
    wapstack::memFree(inst->session);
    inst->session = nullptr;
    fnWTP_SetSession(&inst->wtp, nullptr);
  }
  return SVC_wsp_delAllRequest(inst);
}

extern "C" {

WAPSTACK_API WspInstance* SVC_wsp_createInstance(uint32_t maxMethods, WspAuthCallback cb, uint32_t userData) {
  auto* inst = static_cast<WspInstance*>(wapstack::memCalloc(1, sizeof(WspInstance)));
  if (!inst) return nullptr;
  // The composition: WDP hands datagrams, ticks and failures up here, WTP
  // its indications, and WTP sends through WDP.
  if (fnWDP_Open(&inst->wdp, &gWAP_WdpUpcalls, inst) != 0) {
    wapstack::memFree(inst);
    return nullptr;
  }
  fnWTP_Open(&inst->wtp, &inst->wdp, &gWAP_WtpUpcalls, inst);
  copyGateway(inst, gpWAP_DefaultWapGatewayIp);
  inst->connectType = gWAP_DefaultWspConnectType;
  inst->clientSduSize = pWspDefaultCapVal[0];
  inst->serverSduSize = pWspDefaultCapVal[1];
  inst->protocolOptions = pWspDefaultCapVal[2];
  inst->methodMor = pWspDefaultCapVal[3];
  inst->pushMor = pWspDefaultCapVal[4];
  inst->methodSlots = maxMethods < 3u ? maxMethods : 3u;
  fnWSP_SetMom(inst, inst->methodSlots);
  inst->unitResends = -1;
  if (cb) inst->authCallback = cb;
  if (userData) inst->userData = userData;
  return inst;
}

WAPSTACK_API void fnWSP_SetOption(WspInstance* inst, uint32_t c, uint32_t s) {
  if (!inst) return;
  // Each size is capped at 0x80000 (524288) on its own. A zero is stored as it is;
  // SVC_wsp_setParam refuses zeros before calling here.
  inst->clientSduSize = c > 0x80000u ? 0x80000u : c;
  inst->serverSduSize = s > 0x80000u ? 0x80000u : s;
}

WAPSTACK_API void fnWSP_SetMom(WspInstance* inst, uint32_t n) {
  if (inst) inst->methodMor = n;
}

WAPSTACK_API void fnWSP_CheckCapabilities(WspInstance* inst, WspCapability* list, int32_t count) {
  if (!inst || !list) return;
  for (int16_t i = 0; i < static_cast<int16_t>(count); ++i) {
    WspCapability& c = list[i];
    int32_t v = c.value;
    switch (c.number & 0xFF) {
      case kWspCapClientSdu:
        if (v >= 1 && v <= 7999) inst->clientSduSize = static_cast<uint32_t>(v);
        break;
      case kWspCapServerSdu:
        if (v >= 1 && v <= 7999) inst->serverSduSize = static_cast<uint32_t>(v);
        break;
      case kWspCapProtocolOptions:
        if (v != 0 && (v & 0xF0)) c.value = 0;
        break;
      case kWspCapMethodMor:
        if (v == 1 || v == 2) inst->methodMor = inst->methodSlots = static_cast<uint32_t>(v);
        break;
      case kWspCapPushMor:
        if (v >= 1 && v <= 255) inst->pushMor = static_cast<uint32_t>(v);
        break;
      default:
        break;
    }
  }
}

WAPSTACK_API int32_t SVC_wsp_setParam(WspInstance* inst, const char* gatewayIp, uint32_t type, uint32_t c,
                                      uint32_t s) {
  if (!inst) return 0;
  // A text longer than any dotted IPv4 address cannot name the gateway:
  // refused with nothing changed. Ignoring it left the previous gateway to
  // receive the Connect, with the caller's headers and credentials.
  if (gatewayIp && strnlen(gatewayIp, sizeof inst->gatewayIp) >= sizeof inst->gatewayIp) return WSP_ERR_GATEWAY_TEXT;
  copyGateway(inst, gatewayIp ? gatewayIp : gpWAP_DefaultWapGatewayIp);
  if (type == 0) {
    inst->connectType = gWAP_DefaultWspConnectType;
  } else if (type == 9201 || type == 9203 || type == 2948) {
    inst->connectType = type;
  } else if (type == 9200) {
    inst->connectType = type;
    inst->methodSlots = 1;
    inst->methodMor = 1;
  } else {
    return 0;
  }
  if (c == 0 || s == 0) return 0;
  fnWSP_SetOption(inst, c, s);
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_setConnectionHeaders(WspInstance* inst, const char* text) {
  // Headers can be set once per instance: the copy lives until SVC_wsp_destroyInstance, and a
  // second call returns 0.
  if (!inst || !text || inst->connectionHeaders) return 0;
  size_t n = std::strlen(text);
  inst->connectionHeaders = static_cast<char*>(wapstack::memAlloc(n + 1));
  if (!inst->connectionHeaders) return 0;
  std::memcpy(inst->connectionHeaders, text, n + 1);
  return 1;
}

WAPSTACK_API void SVC_wsp_setMaxRcr(WspInstance* inst, int32_t n) {
  if (!inst) return;
  inst->wtp.maxRcr = static_cast<int8_t>(n > 0 ? n : 3);
}

WAPSTACK_API int32_t SVC_wsp_getMaxRcr(WspInstance* inst) { return inst ? inst->wtp.maxRcr : 0; }

WAPSTACK_API int32_t SVC_wsp_begin(WspInstance* inst) {
  if (!inst || inst->session) return 0;
  fnWAP_Init(inst);
  if (inst->wtp.maxRcr < 3) inst->wtp.maxRcr = 3;
  if (fnWAP_CreateSession(inst, inst->connectType, inst->gatewayIp) != 1) return 0;
  // A push listener listens on the push port unless the caller chose one.
  if (inst->connectType == 2948 && !inst->wdp.listener && fnWDP_OpenListener(&inst->wdp, 0, 2948) != 0) {
    wapstack::memFree(inst->session);
    inst->session = nullptr;
    fnWTP_SetSession(&inst->wtp, nullptr);
    return 0;
  }
  // A Connect that cannot be started (no memory for its records) leaves
  // nothing to wait for: the session is not established.
  if (inst->connectType == 9201 && fnWAP_Connect(inst, nullptr, 5) != 0) inst->lastError = WSP_ERR_SESSION;
  return 1;
}

WAPSTACK_API int32_t SVC_wsp_getSessionState(WspInstance* inst) {
  if (!inst || !inst->session || !inst->session->sessionState) return 0;
  return static_cast<int8_t>(inst->session->sessionState->state);
}

WAPSTACK_API int32_t SVC_wsp_getLastError(WspInstance* inst, WapRequest* request) {
  if (!inst) return WSP_ERR_INVALID;
  if (inst->lastError) {
    int32_t e = inst->lastError;
    inst->lastError = 0;
    return e;
  }
  return request ? request->status : 0;
}

WAPSTACK_API int32_t SVC_wsp_ready(WspInstance* inst) {
  if (!inst) return WSP_ERR_INVALID;
  if (inst->connectType == 2948 || inst->connectType == 9200) return 0;
  int32_t e = 0;
  // The event loop's step, then its wait, until the session is connected.
  for (;;) {
    // A refused Connect and a Redirect to a bearer we cannot use leave
    // nothing to wait for, nor does a session with no Connect under way
    // (its error may have been read already by SVC_wsp_peekReady); other
    // errors are read and dropped.
    if (e == WSP_ERR_BEARER) return WSP_ERR_BEARER;
    if (e == WSP_ERR_SESSION || !inst->session || !connectUnderWay(inst)) return WSP_ERR_SESSION;
    SVC_wsp_process(inst);
    if (SVC_wsp_getSessionState(inst) == SES_Connected) {
      inst->ready = 1;
      if (inst->wtp.maxRcr <= 5) inst->wtp.maxRcr = 6;
      return 0;
    }
    e = SVC_wsp_getLastError(inst, nullptr);
    if (e != WSP_ERR_BEARER && e != WSP_ERR_SESSION) fnWAP_Wait(inst, UINT32_MAX);
  }
}

WAPSTACK_API int32_t SVC_wsp_peekReady(WspInstance* inst) {
  if (!inst) return WSP_ERR_INVALID;
  if (inst->connectType == 2948 || inst->connectType == 9200) {
    inst->ready = 1;
    return 0;
  }
  fnWAP_Poll(inst);
  if (SVC_wsp_getSessionState(inst) == SES_Connected) {
    inst->ready = 1;
    if (inst->wtp.maxRcr <= 5) inst->wtp.maxRcr = 6;
    return 0;
  }
  int32_t e = SVC_wsp_getLastError(inst, nullptr);
  if (e) return e;
  // As SVC_wsp_ready: without a Connect under way (refused, or the session
  // ended by the gateway) nothing is coming.
  return connectUnderWay(inst) ? WSP_PENDING : WSP_ERR_SESSION;
}

WAPSTACK_API int32_t SVC_wsp_checkWspState(WspInstance* inst) {
  if (!inst) return WSP_ERR_INVALID;
  return inst->ready ? 2 : 0;
}

WAPSTACK_API int32_t fnWAP_IsConnected(WspInstance* inst) {
  if (!inst) return -1;
  switch (inst->connectType) {
    case 9201:
    case 9203: return SVC_wsp_getSessionState(inst) == SES_Connected ? 1 : 0;
    // These types need no Connect, so they count as connected without a look at the session.
    case 9200:
    case 2948: return 1;
    default: return -1;
  }
}

WAPSTACK_API uint32_t SVC_wsp_getInstanceSendCount(WspInstance* inst) { return inst ? inst->wtp.bytesSent : 0; }
WAPSTACK_API uint32_t SVC_wsp_getInstanceRecvCount(WspInstance* inst) { return inst ? inst->wtp.bytesReceived : 0; }
WAPSTACK_API void SVC_wsp_resetIntanceCount(WspInstance* inst) {
  if (inst) inst->wtp.bytesSent = inst->wtp.bytesReceived = 0;
}

WAPSTACK_API int32_t SVC_wsp_exit(WspInstance* inst) {
  if (!inst) return 0;
  // Must precede fnWAP_Clean, which frees the session state the dispatch reads.
  fnWAP_DestroySession(inst);
  inst->ready = 0;
  inst->reservedFlag = 0;
  fnWAP_Clean(inst);
  return 0;
}

WAPSTACK_API int32_t SVC_wsp_destroyInstance(WspInstance* inst) {
  if (!inst) return 0;
  if (inst->session || inst->pendingHead || inst->activeHead || inst->wdp.sapMap || inst->wdp.listener) {
    // Release what is left without talking to the gateway.
    fnWAP_Clean(inst);
  }
  fnWDP_Close(&inst->wdp);
  wapstack::memFree(inst->connectionHeaders);
  fnMETHOD_destroyAuthList(inst->authList);
  fnWSP_FreePushState(inst);
  wapstack::memFree(inst);
  return 1;
}

WAPSTACK_API int32_t fnWap_SetSegPduLen(WspInstance* inst, int32_t length) {
  if (!inst || inst->ready) return 0;
  int16_t l = static_cast<int16_t>(length);
  if (l >= 300 && l <= 1300) {
    inst->wtp.segmentSize = static_cast<uint16_t>(l);
    return 1;
  }
  inst->wtp.segmentSize = 1300;
  return 0;
}

WAPSTACK_API int32_t fnWap_GetSegPduLen(WspInstance* inst) {
  return inst ? static_cast<int16_t>(inst->wtp.segmentSize) : 0;
}

}  // extern "C"
