// A WAP gateway for tests: WSP over WTP on 9201 and connectionless WSP on
// 9200, speaking only the wire protocol, imitating Kannel 1.4.5 by default.
//
// It is a pure machine in simulated time: feed it what the client sent and
// the time, send what it returns, and call onTimer whenever nextDeadline()
// has come. An adapter does that for you: SimLink (in-process, simulated
// time, sim_link.h) or UdpGateway (a thread on 127.0.0.N, udp_gateway.h).
//
//   wapgw::Gateway gw;                                    // Kannel-like defaults
//   gw.origin().serve("/small", wapgw::Response::ok(wapgw::bytesOf("hello")));
//   gw.options().segmentSize = 500;                       // anything per test
//   auto out = gw.onDatagram(datagramFromClient, nowMs);  // what to send back
//   if (nowMs >= gw.nextDeadline()) out = gw.onTimer(nowMs);
//
// What it does (each configurable in GatewayOptions):
// - class 2 Invokes: Connect (ConnectReply echoing the capabilities asked
//   for, or a Redirect, or a Disconnect), Get and Post (the origin's Reply);
//   the TID verification Ack (Tve) for TIDnew or a TID outside the window
//   (TIDnew: the client's TIDs begin again, and a finished transaction of
//   the round before is no answer to an Invoke with its TID);
//   hold-on Acks while the origin is slow; class 0 Invokes (Disconnect).
// - results in one Result or segmented (segment size, packets per group,
//   waiting for each group Ack or not), NAcks answered by resending the
//   named segments with RID, unacknowledged results resent on a timer and
//   finally aborted (provider, NORESPONSE), client Aborts recorded.
// - segmented invokes from the client reassembled, with group Acks carrying
//   the PSN TPI and NAcks for gaps.
// - originated: confirmed pushes (class 1 Invoke, ConfirmedPush PDU) with
//   their resends and Ack handling (after a TID verification, as Kannel,
//   the Tok Ack is what is resent), a gateway Disconnect, connectionless
//   pushes to 2948 (or any endpoint: the client's listener), and raw
//   datagrams (anything a hostile test wants).
// - connectionless WSP: TID byte + Reply, or another PDU type with the
//   right TID byte, any size.
// Everything it received and sent is in wire(); every transaction and
// connectionless request, with how it ended, in exchanges().
//
// Seeded faults (faults.h) sit in both directions of either adapter;
// drive.h polls the client until a request ends; tests/scenario (rig.h
// first) shows them all in use.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wapgw/bytes.h"
#include "wapgw/origin.h"
#include "wapgw/wsp_wire.h"
#include "wapgw/wtp_wire.h"

namespace wapgw {

constexpr uint32_t kNever = UINT32_MAX;

struct GatewayOptions {
  uint32_t ip = ipv4(127, 0, 0, 2);  // the address it serves
  std::vector<uint32_t> aliases;      // more addresses it answers on (redirect targets)

  // ---- sessions ----
  enum class TidCheck { Kannel, Always, Never };
  // Kannel: verify (Ack with Tve) an Invoke with TIDnew or a TID outside
  // the window of the last one accepted from that peer; the first TID from
  // a peer is taken. Always: verify every new transaction.
  TidCheck tidCheck = TidCheck::Kannel;
  enum class ConnectAnswer { Reply, Redirect, Disconnect };
  ConnectAnswer connectAnswer = ConnectAnswer::Reply;
  int otherAnswers = 1;  // Connects that get Redirect/Disconnect before Replies again (-1: all)
  struct {
    uint8_t flags = 0x40;  // 0x80 permanent, 0x40 reuse security session
    uint8_t bearer = 0x00;
    uint32_t ip = 0;       // 0: the gateway's own address
    uint16_t port = kPortWtp;
  } redirectTo;
  uint32_t connectDelayMs = 0;  // the answer to a Connect comes this much later
  uint32_t firstSessionId = 0;
  uint8_t protocolOptions = 0x00;  // granted whatever was asked (Kannel: 0)
  uint8_t maxMethodMor = 255;      // granted Method-MOR: what was asked, at most this
  uint8_t maxPushMor = 255;
  bool enforceClientSdu = true;    // a body above the Client-SDU-Size: 502, empty (Kannel)

  // ---- results ----
  size_t segmentSize = 1400;     // payload bytes per packet; 0: always one datagram
  unsigned groupSize = 3;        // packets per group
  bool waitForGroupAck = true;   // false: every group goes out at once
  uint32_t resendMs = 7000;      // an unacknowledged result (its group's last packet) again
  int maxResends = 8;            // then Abort, provider, NORESPONSE (0: never resend)
  uint32_t holdOnMs = 4000;      // hold-on Acks while the origin is slower (0: none)

  // ---- connectionless ----
  uint8_t connectionlessPduType = wsp::kReply;  // another type answers with e.g. a Push or a Get

  // ---- confirmed pushes the gateway originates ----
  uint32_t pushResendMs = 4000;
  int pushMaxResends = 8;
  // Kannel: every confirmed push carries TID 0 (otherwise they are numbered
  // 0, 1, 2 ... in the gateway's life). Either way an Ack for a push TID
  // goes to the oldest open push with that TID, as Kannel gives each TID 0
  // Ack to its oldest open push, whatever the Ack was meant for.
  bool everyPushTidZero = false;

  // Keep every datagram in wire() (a long benchmark may not want to).
  bool recordWire = true;

  // Sees every datagram first; returning true means it was handled (anything
  // it wants sent goes into `out`).
  std::function<bool(const Datagram& in, std::vector<Datagram>& out, uint32_t nowMs)> intercept;
};

// One datagram at the gateway, either way.
struct WireRecord {
  uint32_t atMs = 0;
  bool fromClient = false;
  Endpoint client;            // the peer on the client's side
  uint16_t gatewayPort = 0;   // 9200 or 9201 (2948 for pushes: the client's port)
  Bytes bytes;
  std::optional<wtp::Pdu> pdu;  // for 9201, when it parses
};

// A transaction or connectionless request, and how it ended.
struct Exchange {
  enum class Kind { Connect, Method, Disconnect, ConfirmedPush, Connectionless, Other };
  // Acked: the client acknowledged the whole result (or push); GaveUp: the
  // gateway's resends ran out; Refused: the gateway aborted it (no session).
  enum class End { Open, Acked, AbortedByClient, GaveUp, Refused, Done };
  Kind kind = Kind::Other;
  Endpoint client;
  uint16_t tid = 0;  // as the initiator numbers it (the client's, or the gateway's for pushes)
  Request request;                   // for a confirmed push: its body is the pushed body
  std::optional<Response> response;  // what was sent back
  End end = End::Open;
  uint8_t abortType = 0;
  uint8_t abortReason = 0;
  int resultSends = 0;  // first sends and resends of result packets
  int timerResends = 0;
  int holdOns = 0;
  int nacks = 0;
  int tidVerifications = 0;
  int groupAcksSent = 0;
  uint32_t startMs = 0;
  uint32_t endMs = 0;
};

class Gateway {
 public:
  explicit Gateway(GatewayOptions options = {});
  ~Gateway();
  Gateway(const Gateway&) = delete;
  Gateway& operator=(const Gateway&) = delete;

  std::vector<Datagram> onDatagram(const Datagram& in, uint32_t nowMs);
  std::vector<Datagram> onTimer(uint32_t nowMs);
  // The earliest time onTimer has work; kNever when idle (0 for work
  // queued by the originating calls below).
  uint32_t nextDeadline() const;

  GatewayOptions& options() { return options_; }
  Origin& origin() { return origin_; }
  bool serves(uint32_t ip) const;

  // Originated; the datagrams go out at the next onTimer.
  void confirmedPush(Endpoint client, const std::string& contentType, Bytes headers, Bytes body,
                     bool tidNew = true, bool userAck = true);
  // A confirmed push held for an address, as Kannel holds one submitted
  // while no session is open: every push held for the address goes out,
  // in the order held and all at once, right after the ConnectReply of the
  // next session opened from there.
  void holdConfirmedPush(uint32_t clientIp, const std::string& contentType, Bytes headers, Bytes body,
                         bool tidNew = true, bool userAck = true);
  void connectionlessPush(Endpoint to, const std::string& contentType, Bytes headers, Bytes body,
                          uint8_t tid = 0);
  void disconnect(Endpoint client);                  // class 0 Invoke with a Disconnect
  void send(Endpoint to, uint16_t fromPort, Bytes raw);  // anything, as is
  // As a gateway killed and started again on the same address: every
  // session, transaction, TID record and queued datagram is forgotten (a
  // method of an old session is then aborted, user, DISCONNECT, as Kannel
  // does); session ids and push TIDs start again. wire() and exchanges()
  // keep what happened before.
  void restart();

  // Observations.
  const std::deque<WireRecord>& wire() const { return wire_; }
  const std::deque<Exchange>& exchanges() const { return exchanges_; }
  // The last exchange for this path, or null.
  const Exchange* lastFor(const std::string& path) const;
  // The client endpoint of the most recent session (to push to).
  std::optional<Endpoint> lastClient() const { return lastClient_; }
  // PDUs of a kind the client sent on 9201 (from the wire record).
  size_t countFromClient(uint8_t type, std::function<bool(const wtp::Pdu&)> also = {}) const;

 private:
  struct Session {
    uint32_t id = 0;
    bool connected = false;
    uint32_t clientSdu = 0;  // 0: not negotiated
    Endpoint self;           // the gateway address the session was opened on
  };
  struct Tx;  // a WTP transaction's machine (gateway.cpp)
  using TxKey = std::pair<Endpoint, uint16_t>;

  void record(bool fromClient, Endpoint client, uint16_t port, const Bytes& bytes, uint32_t now);
  void emit(std::vector<Datagram>& out, Endpoint from, Endpoint to, Bytes bytes, uint32_t now);
  Tx& newTx();
  void toClient(Tx& tx, Bytes bytes, uint32_t now, std::vector<Datagram>& out);
  Endpoint selfFor(Endpoint client, uint16_t port) const;
  void onWtp(const Datagram& in, uint32_t now, std::vector<Datagram>& out);
  void onConnectionless(const Datagram& in, uint32_t now, std::vector<Datagram>& out);
  void onInvoke(const Datagram& in, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out);
  void onSegment(Tx& tx, uint8_t psn, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out);
  void checkInvoke(Tx& tx, bool nackGaps, uint32_t now, std::vector<Datagram>& out);
  void onAck(Tx& tx, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out);
  void onNack(Tx& tx, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out);
  void onAbort(Tx& tx, const wtp::Pdu& pdu, uint32_t now);
  void invokeComplete(Tx& tx, uint32_t now, std::vector<Datagram>& out);
  void answerConnect(Tx& tx, const Bytes& pdu, uint32_t now, std::vector<Datagram>& out);
  Bytes connectAnswer(Tx& tx, const Bytes& pdu);
  void answerMethod(Tx& tx, const wsp::MethodRequest& m, uint32_t now, std::vector<Datagram>& out);
  void startResult(Tx& tx, Bytes pdu, uint32_t now, std::vector<Datagram>& out);
  void sendGroup(Tx& tx, size_t first, uint32_t now, std::vector<Datagram>& out);
  void sendPacket(Tx& tx, size_t psn, bool rid, uint32_t now, std::vector<Datagram>& out);
  void timers(Tx& tx, uint32_t now, std::vector<Datagram>& out);
  void close(Tx& tx, Exchange::End end, uint32_t now);
  bool tidAcceptable(Endpoint peer, uint16_t tid, bool tidNew) const;
  Tx* find(Endpoint peer, uint16_t tid, bool pushSide);
  Request requestFrom(const wsp::MethodRequest& m, bool connectionless, uint32_t now) const;
  Response limitToSdu(Response r, const Session& s) const;
  void releaseHeldPushes(Endpoint client);

  struct HeldPush {
    uint32_t ip;
    std::string contentType;
    Bytes headers, body;
    bool tidNew, userAck;
  };

  GatewayOptions options_;
  Origin origin_;
  std::map<Endpoint, Session> sessions_;
  std::map<Endpoint, uint16_t> lastTid_;
  std::map<Endpoint, uint32_t> rounds_;  // TIDnew Invokes outside an open transaction, per client
  std::map<TxKey, Tx*> clientTx_;
  std::map<TxKey, Tx*> pushTx_;
  std::vector<std::unique_ptr<Tx>> txs_;
  std::vector<Tx*> open_;  // those not closed, in the order they began
  std::multimap<uint32_t, Datagram> later_;  // delayed connectionless replies
  std::deque<WireRecord> wire_;
  std::deque<Exchange> exchanges_;
  std::vector<std::function<void(uint32_t, std::vector<Datagram>&)>> queued_;
  std::vector<HeldPush> heldPushes_;
  std::optional<Endpoint> lastClient_;
  uint32_t nextSessionId_;
  uint16_t nextPushTid_ = 0;
  int otherAnswersGiven_ = 0;
};

}  // namespace wapgw
