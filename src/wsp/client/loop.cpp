// The instance driven from the caller's event loop: its descriptors, the
// time until something falls due, and one step that does what is due. The
// polls and the blocking calls are made of the same step and wait.
#include <poll.h>

#include <climits>
#include <cstdint>
#include <initializer_list>

#include "wsp/client/client_internal.h"

// Callers copy the events into poll(2)'s pollfd as they are.
static_assert(WSP_POLL_IN == POLLIN, "WSP_POLL_IN is POLLIN");

namespace {

// Some request of the instance that nothing will answer: the session is
// over, and a request opened since has no status yet.
bool unansweredOnEndedSession(const WspInstance* inst) {
  if (!fnWAP_SessionEnded(inst)) return false;
  for (const WapRequest* head : {inst->pendingHead, inst->activeHead})
    for (const WapRequest* r = head; r; r = r->next)
      if (r->status == WSP_OK) return true;
  return false;
}

}  // namespace

int32_t fnWAP_Poll(WspInstance* inst) {
  const int32_t read = fnWDP_Recv(&inst->wdp);
  // Nothing answers the requests of a session that is over, nor of one
  // whose Connect failed: they fail at once instead of waiting for ever.
  if (fnWAP_SessionEnded(inst)) fnWAP_FailUnanswered(inst, WSP_ERR_SESSION);
  fnWAP_UnitRunDue(inst);
  return read;
}

uint32_t fnWAP_MsUntilTimer(WspInstance* inst) {
  uint32_t due = fnWAP_UnitMsUntilDue(inst);  // a connectionless request's resend or deadline
  // WTP's timers count ticks: every tick counts while any of them runs.
  if (fnWTP_NextExpiry(&inst->wtp) != kWtpNoExpiry) {
    const uint32_t tick = fnWDP_MsUntilTick(&inst->wdp);
    if (tick < due) due = tick;
  }
  return due;
}

int32_t fnWAP_Wait(WspInstance* inst, uint32_t maxMs) {
  // A blocking call also wakes at the ticks an event loop may sleep
  // through (with no timer running they change nothing): its wait has
  // always ended at the next tick. That bound takes in the tick of
  // fnWAP_MsUntilTimer, so only the connectionless deadline is left.
  const uint32_t due = fnWAP_UnitMsUntilDue(inst);
  const uint32_t tick = fnWDP_MsUntilTick(&inst->wdp);
  uint32_t ms = maxMs < due ? maxMs : due;
  if (tick < ms) ms = tick;
  const int32_t r = fnWDP_Wait(&inst->wdp, ms);
  return r < 0 ? WSP_ERR_NETWORK : r;
}

extern "C" {

WAPSTACK_API int32_t SVC_wsp_getFds(WspInstance* inst, WspPollFd* fds, int32_t room) {
  if (!inst || (room > 0 && !fds)) return WSP_ERR_INVALID;
  int32_t sockets[kWdpMaxWaitSockets];
  const int32_t n = fnWDP_Sockets(&inst->wdp, sockets, kWdpMaxWaitSockets);
  for (int32_t i = 0; i < n && i < room; ++i) fds[i] = WspPollFd{sockets[i], WSP_POLL_IN, 0};
  return n;
}

WAPSTACK_API int32_t SVC_wsp_getTimeout(WspInstance* inst) {
  if (!inst) return WSP_ERR_INVALID;
  // Work SVC_wsp_process does at once: requests to start or to fail.
  if ((inst->pendingHead && fnWAP_CheckMomStat(inst)) || unansweredOnEndedSession(inst)) return 0;
  const uint32_t ms = fnWAP_MsUntilTimer(inst);
  if (ms == UINT32_MAX) return -1;
  return ms > static_cast<uint32_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(ms);
}

WAPSTACK_API int32_t SVC_wsp_process(WspInstance* inst) {
  if (!inst) return WSP_ERR_INVALID;
  const int32_t read = fnWAP_Poll(inst);
  // Requests waiting for a method slot go out as slots come free, whoever
  // reads the replies.
  while (fnWAP_TidManager(inst)) {
  }
  return read;
}

WAPSTACK_API int32_t SVC_wsp_wait(WspInstance* inst, uint32_t maxMs) {
  if (!inst) return WSP_ERR_INVALID;
  return fnWAP_Wait(inst, maxMs);
}

}  // extern "C"
