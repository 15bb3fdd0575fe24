// The WTP context: set up, the session it serves, the timer tick and the
// next expiry that tells its caller when a tick is worth waking for.
#include "wtp/wtp.h"

void fnWTP_Open(WtpContext* ctx, WdpPort* port, const WtpUpcalls* up, void* user) {
  ctx->port = port;
  ctx->up = up;
  ctx->user = user;
  ctx->maxRcr = 3;
  ctx->segmentSize = 1300;
}

void fnWTP_SetSession(WtpContext* ctx, WtpSession* session) { ctx->session = session; }

void fnWTP_Tick(WtpContext* ctx) {
  // The timers, then what has ended is released; finished transactions
  // wait out their wait timers as records.
  fnWTP_CheckTimer(ctx);
  fnWTP_ProcessTimerEvent(ctx);
  fnWTP_AgeFinished(ctx);
  fnPUB_MCB_Free_Unused(ctx, 0);
  fnWTP_RetireFinished(ctx);
}

namespace {

// The ticks until the block's timer fires: a stopped timer (0) fires at
// the next tick, as does a finished block (released then).
uint32_t ticksOf(const T_WAP_MCB* m) {
  if (!m->active || !m->timer || m->timer->ticks <= 0) return 1;
  return static_cast<uint32_t>(m->timer->ticks);
}

}  // namespace

uint32_t fnWTP_NextExpiry(const WtpContext* ctx) {
  const WtpSession* s = ctx ? ctx->session : nullptr;
  if (!s) return kWtpNoExpiry;
  // Records age and held invokes wait on open transactions: a tick each.
  uint32_t next = s->finished || s->held ? 1 : kWtpNoExpiry;
  for (const T_WAP_MCB* m = s->transactions; m; m = m->next) next = next < ticksOf(m) ? next : ticksOf(m);
  if (s->sessionMcb) next = next < ticksOf(s->sessionMcb) ? next : ticksOf(s->sessionMcb);
  return next;
}
