// WTP's timer policy, in one place: which timer each situation arms and for
// how many ticks, and the counts that end a wait. Handlers arm by these
// names (fnWTP_ArmTimer); nothing else in WTP writes a tick count.
//
// A tick is the transport's (WdpPort::timerTick, kWdpTickMs = 4 s by
// default): it falls due after a full interval without a send, and at the
// latest two intervals after the one before. A stopped timer is due: it
// fires at every tick with the event it last had until it is armed again
// or its transaction ends.
#pragma once

#include <cstdint>

#include "wtp/wtp_types.h"

struct WtpTimerSetting {
  int8_t event;  // fired when the ticks have run out: TimerToR, TimerToW, TimerToA
  int8_t ticks;
};

// ---- initiator ----
// The retransmission interval: an Invoke sent (class 1 or 2), and whatever
// the retransmission timer sends again (the Invoke, the Tok, a group Ack, a
// NAck).
constexpr WtpTimerSetting kWtpArmRetransmission{EV_TimerToR, 2};
// The peer's TID verification answered with Tok.
constexpr WtpTimerSetting kWtpArmTidOkSent{EV_TimerToR, 1};
// The result handed to the WSP layer (TR-Result.ind).
constexpr WtpTimerSetting kWtpArmResultDelivered{EV_TimerToA, 1};
// The result acknowledged after TR-Result.res: late retransmissions are
// answered meanwhile.
constexpr WtpTimerSetting kWtpArmResultAcked{EV_TimerToW, 4};
// The result acknowledged by the acknowledgement timer (no U/P).
constexpr WtpTimerSetting kWtpArmAckedByTimer{EV_TimerToW, 1};
// U/P: one more tick for the WSP layer's answer (initiator and responder),
// at most kWtpMaxAckWaits times.
constexpr WtpTimerSetting kWtpArmAckWaitAgain{EV_TimerToA, 1};

// ---- segmented invoke ----
// A group of Segmented Invokes sent, or a packet re-sent after a NAck.
constexpr WtpTimerSetting kWtpArmGroupSent{EV_TimerToR, 2};

// ---- segmented result ----
// The first packet of a segmented result, alone so far.
constexpr WtpTimerSetting kWtpArmFirstPacket{EV_TimerToR, 1};
// The current group lacks a packet (the retransmission timer's NAck asks
// for it), or the Result's own group is acknowledged and the next group is
// awaited.
constexpr WtpTimerSetting kWtpArmGroupWait{EV_TimerToR, 2};
// A group completed by one of its Segmented Results and acknowledged: the
// next group is awaited.
constexpr WtpTimerSetting kWtpArmGroupComplete{EV_TimerToR, 3};

// ---- responder ----
// TR-Invoke.ind given (also after a TID verification): the Ack waits for
// TR-Invoke.res; for class 2, TR-Invoke.res given: the Ack waits for the
// result.
constexpr WtpTimerSetting kWtpArmInvokeIndicated{EV_TimerToA, 1};
// A class 1 invoke acknowledged: late retransmissions are answered meanwhile.
constexpr WtpTimerSetting kWtpArmPushAcked{EV_TimerToW, 1};
// The Result sent (TR-Result.req), and each retransmission of it.
constexpr WtpTimerSetting kWtpArmResultSent{EV_TimerToR, 1};
// A TID verification asked for (Ack with Tve): the wait for the initiator's
// Tok. The tables give ResTidWait no timer event, so the wait runs on event
// 0 (RcvInvoke), the one way that event arrives without a packet.
constexpr WtpTimerSetting kWtpArmTidWait{EV_RcvInvoke, 4};

// ---- counts ----
// Acknowledgement waits for U/P (aec) before the transaction is aborted
// (provider, NORESPONSE): 12 further ticks.
constexpr int8_t kWtpMaxAckWaits = 11;
// Ticks a finished push's record answers repeats (finished.cpp): longer than
// ResWaitTimeout's one tick, since Kannel repeats an unacknowledged push
// every 4 s and, after a TID verification, its Tok Ack; counted again from
// each repeat answered.
constexpr int8_t kWtpFinishedPushTicks = 4;
