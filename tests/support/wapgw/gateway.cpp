/*
 * Plays a WAP gateway without sockets or a clock of its own: the caller passes in datagrams and
 * the time and gets back the datagrams to send. Incoming WTP is matched to a transaction, whose
 * invoke is reassembled, answered from the origin and sent back in groups, while resends, hold-ons
 * and slow answers wait for the timer call. The caller must therefore run the timer when the next
 * deadline comes. Pushes and disconnects are only queued by their methods and leave with the next
 * timer call. Finished transactions stay in the maps, so that late PDUs are recognised.
 */
#include "wapgw/gateway.h"

#include <algorithm>

namespace wapgw {

// A WTP transaction: one the client started (the gateway is its responder)
// or a push the gateway started (its initiator).
struct Gateway::Tx {
  // A client's transaction moves from left to right and skips TidVerify when its TID is accepted
  // at once. A push starts in Sending. Closed is final.
  enum class State { TidVerify, Receiving, Origin, Sending, Closed };
  State state = State::Receiving;
  Endpoint peer;
  Endpoint self;  // the gateway address the client talks to
  uint16_t tid = 0;
  uint32_t round = 0;  // of the client's TIDs (a TIDnew begins the next), for those it started
  bool push = false;
  uint8_t tclass = 2;
  Exchange* info = nullptr;

  // The invoke coming in: PSN -> data (PSN 0 is the Invoke itself).
  std::map<uint8_t, Bytes> invoke;
  std::optional<uint8_t> lastPsn;          // the PSN with TTR
  std::optional<uint8_t> groupEndWaiting;  // a group end seen with gaps before it
  // -1 means nothing acknowledged yet, so that PSN 0 counts as outstanding.
  int invokeAckedThrough = -1;

  // The result going out: payload per PSN.
  std::vector<Bytes> packets;
  int ackedThrough = -1;
  // The first packet of the group now awaiting an Ack. The end of that group is worked out from it
  // wherever it is needed.
  size_t groupFirst = 0;
  uint32_t resendAt = kNever;
  int resends = 0;

  // The origin's answer, while it is slow.
  Bytes pendingPdu;
  uint32_t readyAt = kNever;
  // When the next hold-on Ack is due, which tells the client that the answer is still coming.
  uint32_t holdOnAt = kNever;

  // A push: the Invoke as first sent.
  Bytes pushData;
  bool tidNew = false;
  bool userAck = false;

  // The TID to put on outgoing PDUs: a push uses its own, while an answer to the client uses the
  // client's TID in its answering form.
  uint16_t wireTid() const { return push ? tid : wtp::answerTid(tid); }
  size_t last() const { return packets.empty() ? 0 : packets.size() - 1; }
};

// The session id is read from options_, as the parameter has been moved from by then. This needs
// options_ to be declared before nextSessionId_.
Gateway::Gateway(GatewayOptions options)
    : options_(std::move(options)), nextSessionId_(options_.firstSessionId) {}

// Defined here, where Tx is a complete type, because destroying the owned transactions needs that.
Gateway::~Gateway() = default;

bool Gateway::serves(uint32_t ip) const {
  return ip == options_.ip || std::find(options_.aliases.begin(), options_.aliases.end(), ip) != options_.aliases.end();
}

void Gateway::record(bool fromClient, Endpoint client, uint16_t port, const Bytes& bytes, uint32_t now) {
  if (!options_.recordWire) return;
  WireRecord w;
  w.atMs = now;
  w.fromClient = fromClient;
  w.client = client;
  w.gatewayPort = port;
  w.bytes = bytes;
  // Left empty for bytes that do not parse, so a malformed datagram is still on record, without a
  // PDU.
  if (port == kPortWtp) w.pdu = wtp::parse(bytes);
  wire_.push_back(std::move(w));
}

void Gateway::emit(std::vector<Datagram>& out, Endpoint from, Endpoint to, Bytes bytes, uint32_t now) {
  // Recorded first, since the next line moves the bytes away.
  record(false, to, from.port, bytes, now);
  out.push_back(Datagram{from, to, std::move(bytes)});
}

void Gateway::toClient(Tx& tx, Bytes bytes, uint32_t now, std::vector<Datagram>& out) {
  emit(out, tx.self, tx.peer, std::move(bytes), now);
}

// The client must get answers from the address it connected to, which may be an alias. Without a
// session the gateway's main address is used.
Endpoint Gateway::selfFor(Endpoint client, uint16_t port) const {
  auto s = sessions_.find(client);
  uint32_t ip = s != sessions_.end() && s->second.self.ip ? s->second.self.ip : options_.ip;
  return Endpoint{ip, port};
}

std::vector<Datagram> Gateway::onDatagram(const Datagram& in, uint32_t now) {
  record(true, in.from, in.to.port, in.bytes, now);
  std::vector<Datagram> out;
  if (!serves(in.to.ip)) return out;
  // The hook may add datagrams of its own to out. They are sent even when it returns false and
  // normal handling goes on.
  if (options_.intercept && options_.intercept(in, out, now)) return out;
  if (in.to.port == kPortWtp) onWtp(in, now, out);
  else if (in.to.port == kPortWsp) onConnectionless(in, now, out);
  return out;
}

uint32_t Gateway::nextDeadline() const {
  // 0 lies in the past at any time, so queued actions make the caller run the timer at once.
  if (!queued_.empty()) return 0;
  uint32_t next = later_.empty() ? kNever : later_.begin()->first;
  // Transactions still receiving or verifying add no deadline: they wait for the client alone.
  for (const Tx* t : open_) {
    if (t->state == Tx::State::Origin) next = std::min({next, t->readyAt, t->holdOnAt});
    if (t->state == Tx::State::Sending) next = std::min(next, t->resendAt);
  }
  return next;
}

std::vector<Datagram> Gateway::onTimer(uint32_t now) {
  std::vector<Datagram> out;
  // Taken out before running, so that an action which queues another does not change the list
  // being walked. The new one runs at the next timer call.
  auto queued = std::move(queued_);
  queued_.clear();
  for (auto& action : queued) action(now, out);
  while (!later_.empty() && later_.begin()->first <= now) {
    Datagram d = std::move(later_.begin()->second);
    later_.erase(later_.begin());
    emit(out, d.from, d.to, std::move(d.bytes), now);
  }
  std::vector<Tx*> open = open_;  // closing one takes it off the list
  // The pointers in the copy stay valid when a transaction closes, as txs_ still owns it.
  for (Tx* t : open) timers(*t, now, out);
  return out;
}

// ---- WTP ----

Gateway::Tx* Gateway::find(Endpoint peer, uint16_t tid, bool pushSide) {
  if (pushSide) {  // the oldest open push with this TID first
    // Pushes can share a TID when all are sent with TID zero, and the map then knows only the
    // newest. Searching the open ones in order lets Acks settle them from the oldest on.
    for (Tx* t : open_)
      if (t->push && t->peer == peer && t->tid == wtp::answerTid(tid)) return t;
  }
  auto& map = pushSide ? pushTx_ : clientTx_;
  // Also finds closed transactions; the callers check the state.
  auto it = map.find({peer, pushSide ? wtp::answerTid(tid) : tid});
  return it == map.end() ? nullptr : it->second;
}

void Gateway::onWtp(const Datagram& in, uint32_t now, std::vector<Datagram>& out) {
  std::optional<wtp::Pdu> pdu = wtp::parse(in.bytes);
  if (!pdu) return;  // not one well-formed PDU: recorded, otherwise ignored
  lastClient_ = in.from;
  if (pdu->type == wtp::kInvoke) {
    onInvoke(in, *pdu, now, out);
    return;
  }
  // Answers to the gateway's own transactions carry its TID with the top
  // bit set; try that side first for them.
  bool pushFirst = pdu->tid & 0x8000;
  Tx* tx = find(in.from, pdu->tid, pushFirst);
  // The top bit is only a hint for the order of the search, so a PDU that fits the other side
  // still finds its transaction.
  if (!tx) tx = find(in.from, pdu->tid, !pushFirst);
  if (!tx || tx->state == Tx::State::Closed) return;
  switch (pdu->type) {
    case wtp::kSegInvoke: onSegment(*tx, pdu->psn, *pdu, now, out); break;
    case wtp::kAck: onAck(*tx, *pdu, now, out); break;
    case wtp::kNAck: onNack(*tx, *pdu, now, out); break;
    case wtp::kAbort: onAbort(*tx, *pdu, now); break;
    default: break;  // a Result or Segmented Result from the client: recorded only
  }
}

// False does not refuse the Invoke, it makes the gateway verify the TID first.
bool Gateway::tidAcceptable(Endpoint peer, uint16_t tid, bool tidNew) const {
  if (options_.tidCheck == GatewayOptions::TidCheck::Always) return false;
  if (options_.tidCheck == GatewayOptions::TidCheck::Never) return true;
  if (tidNew) return false;
  auto it = lastTid_.find(peer);
  if (it == lastTid_.end()) return true;
  // The distance ahead of the last TID, modulo 2^15. After 10, TID 12 gives 2 and passes; a
  // repeated 10 gives 0 and 9 gives 0x7FFF, so both are verified. After 32767, TID 1 gives 2 and
  // passes too, if TIDnew is not set.
  uint16_t d = static_cast<uint16_t>((tid - it->second) & 0x7FFF);
  return d != 0 && d < 0x4000;
}

void Gateway::onInvoke(const Datagram& in, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out) {
  const Endpoint peer = in.from;
  Tx* known = find(peer, pdu.tid, false);
  bool open = known && known->state != Tx::State::Closed;
  // TIDnew outside an open transaction: the initiator's TIDs begin again.
  // A finished transaction of a round before is no answer to an Invoke
  // with its TID: that is a new transaction (verified, as any with TIDnew
  // or a TID behind the last one).
  if (pdu.tidNew && !open) ++rounds_[peer];
  // Must follow the increment above. A finished transaction of the current round stays known, so a
  // late repeat of its Invoke falls through the switch and gets no answer.
  if (known && !open && known->round != rounds_[peer]) known = nullptr;
  if (Tx* tx = known) {
    switch (tx->state) {
      case Tx::State::TidVerify:
        // A repeated Invoke means the question about the TID may have been lost, so it is asked
        // again.
        toClient(*tx, wtp::ack(tx->wireTid(), true, false), now, out);
        break;
      case Tx::State::Receiving: onSegment(*tx, 0, pdu, now, out); break;
      case Tx::State::Origin:
        // The client repeats its Invoke because the origin is slow; this Ack tells it to go on
        // waiting.
        toClient(*tx, wtp::ack(tx->wireTid(), false, false), now, out);
        tx->info->holdOns++;
        break;
      default: break;  // the result's own resends answer it
    }
    return;
  }
  exchanges_.push_back(Exchange{});
  // The transaction keeps the address of this record until it closes, so the container must not
  // move its elements when later exchanges are added.
  Exchange& info = exchanges_.back();
  info.client = peer;
  info.tid = pdu.tid;
  info.startMs = now;
  Tx& tx = newTx();
  tx.peer = peer;
  tx.self = in.to;
  tx.tid = pdu.tid;
  tx.tclass = pdu.tclass;
  tx.info = &info;
  tx.round = rounds_[peer];
  // Replaces a finished transaction with the same TID in the map; the old object lives on in txs_.
  clientTx_[{peer, pdu.tid}] = &tx;

  if (pdu.tclass == 0) {  // no answer expected; only a Disconnect means anything
    if (!pdu.data.empty() && pdu.data[0] == wsp::kDisconnect) {
      info.kind = Exchange::Kind::Disconnect;
      sessions_[peer].connected = false;
    }
    close(tx, Exchange::End::Done, now);
    return;
  }
  if (!tidAcceptable(peer, pdu.tid, pdu.tidNew)) {
    tx.state = Tx::State::TidVerify;
    info.tidVerifications++;
    toClient(tx, wtp::ack(tx.wireTid(), true, false), now, out);
  } else {
    // Only an accepted TID becomes the reference for the next one. A doubtful TID is entered once
    // the client has confirmed it.
    lastTid_[peer] = pdu.tid;
  }
  // Also done while the TID is being verified: the data is stored now and looked at when the
  // confirming Ack arrives.
  onSegment(tx, 0, pdu, now, out);
}

// Stores a packet of the invoke, then acknowledges, asks again or completes.
void Gateway::onSegment(Tx& tx, uint8_t psn, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out) {
  // Once the invoke is complete its parts have been joined and cleared, so a late segment must not
  // start the collection again.
  if (tx.state != Tx::State::Receiving && tx.state != Tx::State::TidVerify) return;
  // emplace keeps the first copy, so a duplicate changes nothing and only shows as not fresh.
  bool fresh = tx.invoke.emplace(psn, pdu.data).second;
  if (pdu.ttr) tx.lastPsn = psn;
  // Remembered because the end of a group may overtake its other packets; the group is then
  // finished by whichever packet fills the last gap.
  if ((pdu.gtr || pdu.ttr) && static_cast<int>(psn) > tx.invokeAckedThrough) tx.groupEndWaiting = psn;
  if (!fresh && pdu.gtr && static_cast<int>(psn) <= tx.invokeAckedThrough) {
    toClient(tx, wtp::ack(tx.wireTid(), false, false, psn), now, out);  // its group Ack was lost
    tx.info->groupAcksSent++;
    return;
  }
  // Only the arrival of a group's end may cause a NAck. A packet that fills one of several gaps
  // would otherwise ask again for packets already on their way.
  if (tx.state == Tx::State::Receiving) checkInvoke(tx, pdu.gtr || pdu.ttr, now, out);
}

// A group whose end has arrived: acknowledged when whole (the last group
// completes the invoke instead), or NAcked for its gaps.
void Gateway::checkInvoke(Tx& tx, bool nackGaps, uint32_t now, std::vector<Datagram>& out) {
  if (!tx.groupEndWaiting) return;
  uint8_t end = *tx.groupEndWaiting;
  std::vector<uint8_t> missing;
  // With PSN 2 acknowledged, 5 the group's end and 4 lost, this finds 4. When 4 arrives the list
  // is empty and PSN 5 is acknowledged. The counter is an int because a uint8_t could never pass
  // an end of 255.
  for (int p = tx.invokeAckedThrough + 1; p <= end; ++p)
    if (!tx.invoke.count(static_cast<uint8_t>(p))) missing.push_back(static_cast<uint8_t>(p));
  if (!missing.empty()) {
    if (nackGaps) toClient(tx, wtp::nack(tx.wireTid(), false, missing), now, out);
    return;
  }
  tx.groupEndWaiting.reset();
  if (tx.lastPsn && *tx.lastPsn == end) {
    invokeComplete(tx, now, out);
    return;
  }
  tx.invokeAckedThrough = end;
  tx.info->groupAcksSent++;
  toClient(tx, wtp::ack(tx.wireTid(), false, false, end), now, out);
}

void Gateway::invokeComplete(Tx& tx, uint32_t now, std::vector<Datagram>& out) {
  Bytes pdu;
  // The map is ordered by PSN, so the parts join in the right order whatever order they came in.
  // The caller has made sure that lastPsn is set and nothing up to it is missing.
  for (const auto& [psn, data] : tx.invoke)
    if (psn <= *tx.lastPsn) pdu.insert(pdu.end(), data.begin(), data.end());
  tx.invoke.clear();
  // Set before answering: the answer either moves the transaction on to Sending, closes it, or
  // leaves it here for the timer.
  tx.state = Tx::State::Origin;
  if (!pdu.empty() && pdu[0] == wsp::kConnect) {
    answerConnect(tx, pdu, now, out);
  } else if (auto m = wsp::parseMethod(pdu)) {
    answerMethod(tx, *m, now, out);
  } else {
    tx.info->kind = Exchange::Kind::Other;
    toClient(tx, wtp::abort(tx.wireTid(), wtp::kAbortUser, 0xE0), now, out);  // PROTOERR
    close(tx, Exchange::End::Refused, now);
  }
}

void Gateway::answerConnect(Tx& tx, const Bytes& pdu, uint32_t now, std::vector<Datagram>& out) {
  tx.info->kind = Exchange::Kind::Connect;
  if (options_.connectDelayMs) {  // answered by the timer, as a slow origin is
    // The session is set up now and only the reply is late, so the session counts as connected
    // before the client knows it.
    tx.pendingPdu = connectAnswer(tx, pdu);
    tx.readyAt = now + options_.connectDelayMs;
    tx.holdOnAt = kNever;
    return;
  }
  startResult(tx, connectAnswer(tx, pdu), now, out);
}

// The answer to a Connect: a ConnectReply, or (as configured) a Redirect or
// a Disconnect.
Bytes Gateway::connectAnswer(Tx& tx, const Bytes& pdu) {
  Session& s = sessions_[tx.peer];
  s.self = tx.self;
  // A negative otherAnswers applies to every Connect. With 2, the first two get the other answer
  // and the third gets a ConnectReply.
  bool other = options_.connectAnswer != GatewayOptions::ConnectAnswer::Reply &&
               (options_.otherAnswers < 0 || otherAnswersGiven_ < options_.otherAnswers);
  if (other) {
    ++otherAnswersGiven_;
    s.connected = false;
    if (options_.connectAnswer == GatewayOptions::ConnectAnswer::Redirect) {
      const auto& r = options_.redirectTo;
      // An address of 0 in the options stands for the gateway's own.
      return wsp::redirect(r.flags, r.bearer, r.ip ? r.ip : options_.ip, r.port);
    }
    return wsp::disconnect(nextSessionId_++);
  }
  // Echo the capabilities asked for; Protocol Options as configured, the
  // MORs at most the configured ones, the message sizes without a value.
  Bytes caps;
  s.clientSdu = 1400;  // the WSP default when the client names none
  if (auto c = wsp::parseConnect(pdu)) {
    for (const auto& cap : c->caps) {
      Bytes v = cap.value;
      if (cap.id == 0)
        if (auto n = wsp::capUintvar(cap)) s.clientSdu = *n;
      if (cap.id == 2) v = {options_.protocolOptions};
      // A client asking for 10 with 1 configured is told 1, and one asking for less than the
      // maximum keeps its own value. An empty value stays empty.
      if (cap.id == 3 && !v.empty()) v = {std::min(v[0], options_.maxMethodMor)};
      if (cap.id == 4 && !v.empty()) v = {std::min(v[0], options_.maxPushMor)};
      if (cap.id == 8 || cap.id == 9) v.clear();
      Bytes one = wsp::capability(cap.id, v);
      caps.insert(caps.end(), one.begin(), one.end());
    }
  }
  s.id = nextSessionId_++;
  s.connected = true;
  return wsp::connectReply(s.id, caps, wsp::hdr::text("Encoding-Version", "1.2"));
}

// Shared by both ports, so the origin and the tests see one form of request whichever way it came.
Request Gateway::requestFrom(const wsp::MethodRequest& m, bool connectionless, uint32_t now) const {
  Request r;
  r.method = m.method;
  r.uri = m.uri;
  r.path = Origin::pathOf(m.uri);
  r.headers = m.headers;
  r.contentType = m.contentType;
  r.body = m.body;
  r.credentials = wsp::basicCredentials(m.headers);
  r.connectionless = connectionless;
  r.atMs = now;
  return r;
}

Response Gateway::limitToSdu(Response r, const Session& s) const {
  // Only the body counts, not the headers. With a limit of 1400, a body of 1400 bytes passes and
  // one of 1401 becomes a Bad Gateway status after the same delay. A limit of 0 means none.
  if (options_.enforceClientSdu && s.clientSdu && r.body.size() > s.clientSdu) {
    Response refused = Response::withStatus(wsp::kBadGateway);
    refused.delayMs = r.delayMs;
    return refused;
  }
  return r;
}

void Gateway::answerMethod(Tx& tx, const wsp::MethodRequest& m, uint32_t now, std::vector<Datagram>& out) {
  tx.info->kind = Exchange::Kind::Method;
  // Filled in before the session check, so that a refused request can still be found by its path.
  tx.info->request = requestFrom(m, false, now);
  auto s = sessions_.find(tx.peer);
  if (s == sessions_.end() || !s->second.connected) {  // as Kannel: a method without a session
    toClient(tx, wtp::abort(tx.wireTid(), wtp::kAbortUser, wtp::kReasonDisconnect), now, out);
    close(tx, Exchange::End::Refused, now);
    return;
  }
  Response r = limitToSdu(origin_.respond(tx.info->request), s->second);
  // The response as sent, after the size limit, which may differ from what the origin gave.
  tx.info->response = r;
  tx.pendingPdu = wsp::reply(r.status, wsp::contentType(r.contentType), r.headers, r.body);
  if (r.delayMs == 0) {
    startResult(tx, std::move(tx.pendingPdu), now, out);
    return;
  }
  tx.readyAt = now + r.delayMs;
  // A hold-on is planned only if it would come before the answer.
  tx.holdOnAt = options_.holdOnMs && r.delayMs > options_.holdOnMs ? now + options_.holdOnMs : kNever;
}

void Gateway::startResult(Tx& tx, Bytes pdu, uint32_t now, std::vector<Datagram>& out) {
  // Releasing only queues the pushes, so they leave with a later timer call, after the
  // ConnectReply. A Redirect or Disconnect leaves the session unconnected and the pushes held.
  if (tx.info->kind == Exchange::Kind::Connect && sessions_[tx.peer].connected) releaseHeldPushes(tx.peer);
  tx.state = Tx::State::Sending;
  tx.packets.clear();
  size_t seg = options_.segmentSize;
  // A segment size of 0 turns segmentation off. The single packet is then both PSN 0 and the last.
  if (seg == 0 || pdu.size() <= seg) {
    tx.packets.push_back(std::move(pdu));
  } else {
    // With a size of 1000, a PDU of 2500 bytes becomes packets of 1000, 1000 and 500 bytes, whose
    // index is their PSN.
    for (size_t at = 0; at < pdu.size(); at += seg)
      tx.packets.emplace_back(pdu.begin() + static_cast<long>(at),
                              pdu.begin() + static_cast<long>(std::min(pdu.size(), at + seg)));
  }
  tx.ackedThrough = -1;
  tx.resends = 0;
  // With no resends allowed there is no timer either, so the transaction stays open until the
  // client ends it.
  tx.resendAt = options_.maxResends > 0 ? now + options_.resendMs : kNever;
  sendGroup(tx, 0, now, out);
}

void Gateway::sendPacket(Tx& tx, size_t psn, bool rid, uint32_t now, std::vector<Datagram>& out) {
  // The PSN may come from a client's NAck, so one beyond the result is passed over.
  if (psn >= tx.packets.size()) return;
  size_t g = std::max(1u, options_.groupSize);
  bool ttr = psn == tx.last();
  // With groups of 3 and five packets, PSN 2 carries GTR and PSN 4 TTR. The last packet never
  // carries both.
  bool gtr = !ttr && psn % g == g - 1;
  const Bytes& data = tx.packets[psn];
  // The first packet goes out as a plain Result, which has no PSN field; the later ones need a
  // Segmented Result.
  Bytes d = psn == 0 ? wtp::result(tx.wireTid(), gtr, ttr, rid, data)
                     : wtp::segResult(tx.wireTid(), static_cast<uint8_t>(psn), gtr, ttr, rid, data);
  tx.info->resultSends++;
  toClient(tx, std::move(d), now, out);
}

// The group that starts at `first`, or every packet from there when the
// gateway does not wait for group Acks.
void Gateway::sendGroup(Tx& tx, size_t first, uint32_t now, std::vector<Datagram>& out) {
  size_t g = std::max(1u, options_.groupSize);
  // Rounds to the group's last PSN: with groups of 3 and first at 3, that is 3 / 3 * 3 + 2 = 5, or
  // the result's last PSN if that is smaller.
  size_t end = options_.waitForGroupAck ? std::min(tx.last(), (first / g) * g + g - 1) : tx.last();
  tx.groupFirst = first;
  for (size_t p = first; p <= end; ++p) sendPacket(tx, p, false, now, out);
}

void Gateway::onAck(Tx& tx, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out) {
  if (tx.push) {
    // The push stays open after this answer, since the client has yet to acknowledge the push
    // itself.
    if (pdu.tve) {  // the client asks us to confirm our TID (Kannel's Tok Ack has RID set)
      tx.info->tidVerifications++;
      toClient(tx, wtp::ack(tx.tid, true, true), now, out);
    } else {
      close(tx, Exchange::End::Acked, now);
    }
    return;
  }
  if (tx.state == Tx::State::TidVerify) {
    // A plain Ack does not confirm a TID, so the transaction goes on waiting for one with the Tok
    // flag.
    if (!pdu.tve) return;
    lastTid_[tx.peer] = tx.tid;
    tx.state = Tx::State::Receiving;
    // Segments may have come in during the verification without being checked, so a whole group is
    // acknowledged or gaps are asked for now.
    checkInvoke(tx, true, now, out);
    return;
  }
  if (tx.state != Tx::State::Sending) return;
  size_t g = std::max(1u, options_.groupSize);
  // An Ack without a PSN stands for the whole group being waited for. With groups of 3 and
  // groupFirst at 3, it counts as PSN 5.
  int acked = pdu.tpiPsn ? *pdu.tpiPsn : static_cast<int>(std::min(tx.last(), (tx.groupFirst / g) * g + g - 1));
  if (acked >= static_cast<int>(tx.last())) {
    close(tx, Exchange::End::Acked, now);
    return;
  }
  // A repeated or overtaken Ack must not send the next group again or restart the resend count.
  if (acked <= tx.ackedThrough) return;
  tx.ackedThrough = acked;
  // Progress gives the next group its full number of resends.
  tx.resends = 0;
  tx.resendAt = options_.maxResends > 0 ? now + options_.resendMs : kNever;
  if (options_.waitForGroupAck) sendGroup(tx, static_cast<size_t>(acked) + 1, now, out);
  else tx.groupFirst = static_cast<size_t>(acked) + 1;
}

void Gateway::onNack(Tx& tx, const wtp::Pdu& pdu, uint32_t now, std::vector<Datagram>& out) {
  if (tx.state != Tx::State::Sending) return;
  tx.info->nacks++;
  // A NAck that names no packets asks for the whole current group.
  if (pdu.missing.empty()) {
    size_t g = std::max(1u, options_.groupSize);
    size_t end = std::min(tx.last(), (tx.groupFirst / g) * g + g - 1);
    for (size_t p = tx.groupFirst; p <= end; ++p) sendPacket(tx, p, true, now, out);
  }
  for (uint8_t psn : pdu.missing) sendPacket(tx, psn, true, now, out);
  // Puts the timer off but keeps the resend count, so NAcks alone do not extend the number of
  // timer resends.
  tx.resendAt = options_.maxResends > 0 ? now + options_.resendMs : kNever;
}

void Gateway::onAbort(Tx& tx, const wtp::Pdu& pdu, uint32_t now) {
  tx.info->abortType = pdu.abortType;
  tx.info->abortReason = pdu.abortReason;
  // The client is not answered: closing stops the resends, and later PDUs for this transaction are
  // dropped.
  close(tx, Exchange::End::AbortedByClient, now);
}

void Gateway::timers(Tx& tx, uint32_t now, std::vector<Datagram>& out) {
  if (tx.state == Tx::State::Origin) {
    // Checked before the hold-on, as an answer that is due makes one pointless.
    if (now >= tx.readyAt) {
      tx.readyAt = tx.holdOnAt = kNever;
      startResult(tx, std::move(tx.pendingPdu), now, out);
    } else if (now >= tx.holdOnAt) {
      tx.info->holdOns++;
      toClient(tx, wtp::ack(tx.wireTid(), false, false), now, out);
      // With a delay of 5000 and hold-ons every 2000, they go out at 2000 and 4000. The next would
      // fall at 6000, after the answer, so none is planned.
      tx.holdOnAt = now + options_.holdOnMs < tx.readyAt ? now + options_.holdOnMs : kNever;
    }
    return;
  }
  if (tx.state != Tx::State::Sending || now < tx.resendAt) return;
  int limit = tx.push ? options_.pushMaxResends : options_.maxResends;
  // With a limit of 3 there are three resends, and the fourth expiry gives up. The client is told
  // by an Abort for its own transactions, while a push ends silently.
  if (tx.resends >= limit) {
    if (!tx.push) toClient(tx, wtp::abort(tx.wireTid(), wtp::kAbortProvider, wtp::kReasonNoResponse), now, out);
    close(tx, Exchange::End::GaveUp, now);
    return;
  }
  tx.resends++;
  tx.info->timerResends++;
  tx.resendAt = now + (tx.push ? options_.pushResendMs : options_.resendMs);
  if (tx.push) {
    // Once the client has verified the TID, Kannel repeats its Tok Ack, not
    // the invoke, until the push is acknowledged.
    if (tx.info->tidVerifications > 0) toClient(tx, wtp::ack(tx.tid, true, true), now, out);
    else toClient(tx, wtp::invoke(tx.tid, tx.tclass, tx.tidNew, tx.userAck, tx.pushData, true), now, out);
    return;
  }
  // Kannel repeats the last packet of the group it waits for.
  size_t g = std::max(1u, options_.groupSize);
  // Sent with RID set, which marks it as a repeat.
  sendPacket(tx, std::min(tx.last(), (tx.groupFirst / g) * g + g - 1), true, now, out);
}

// txs_ owns the transaction and open_ only points to it. Each is allocated on its own, so
// references stay valid while the lists grow.
Gateway::Tx& Gateway::newTx() {
  txs_.push_back(std::make_unique<Tx>());
  open_.push_back(txs_.back().get());
  return *txs_.back();
}

// Clears the packets and the collected invoke, so callers return right after it. The map entry
// stays, which is how a late PDU is matched to a closed transaction and ignored.
void Gateway::close(Tx& tx, Exchange::End end, uint32_t now) {
  open_.erase(std::remove(open_.begin(), open_.end(), &tx), open_.end());
  tx.state = Tx::State::Closed;
  tx.resendAt = tx.readyAt = tx.holdOnAt = kNever;
  tx.packets.clear();
  tx.invoke.clear();
  tx.info->end = end;
  tx.info->endMs = now;
}

// ---- connectionless ----

void Gateway::onConnectionless(const Datagram& in, uint32_t now, std::vector<Datagram>& out) {
  // One byte of TID and at least one of PDU are needed.
  if (in.bytes.size() < 2) return;
  Bytes pdu(in.bytes.begin() + 1, in.bytes.end());
  auto m = wsp::parseMethod(pdu);
  if (!m) return;
  exchanges_.push_back(Exchange{});
  Exchange& info = exchanges_.back();
  info.kind = Exchange::Kind::Connectionless;
  info.client = in.from;
  info.tid = in.bytes[0];
  info.startMs = now;
  info.request = requestFrom(*m, true, now);
  Response r = origin_.respond(info.request);
  info.response = r;
  info.end = Exchange::End::Done;
  // There is no transaction to close later, so the end is entered now, ahead of time when the
  // origin is slow.
  info.endMs = now + r.delayMs;
  // The reply opens with the request's TID, which is all that ties the two together on this port.
  Bytes reply{in.bytes[0]};
  Bytes body = wsp::reply(r.status, wsp::contentType(r.contentType), r.headers, r.body);
  // Overwrites the type byte of the built reply with the configured one.
  body[0] = options_.connectionlessPduType;
  reply.insert(reply.end(), body.begin(), body.end());
  if (r.delayMs == 0) emit(out, in.to, in.from, std::move(reply), now);
  else later_.emplace(now + r.delayMs, Datagram{Endpoint{in.to.ip, kPortWsp}, in.from, std::move(reply)});
}

// ---- originated ----

void Gateway::confirmedPush(Endpoint client, const std::string& contentType, Bytes headers, Bytes body,
                            bool tidNew, bool userAck) {
  // The arguments are captured by value because the action runs after this call has returned. The
  // TID is taken when it runs, so TIDs follow the order of sending.
  queued_.push_back([=, this](uint32_t now, std::vector<Datagram>& out) {
    exchanges_.push_back(Exchange{});
    Exchange& info = exchanges_.back();
    info.kind = Exchange::Kind::ConfirmedPush;
    info.client = client;
    info.startMs = now;
    Tx& tx = newTx();
    tx.push = true;
    tx.peer = client;
    tx.tid = options_.everyPushTidZero ? 0 : nextPushTid_++;
    tx.tclass = 1;
    tx.tidNew = tidNew;
    tx.userAck = userAck;
    tx.info = &info;
    info.tid = tx.tid;
    info.request.body = body;
    tx.pushData = wsp::push(wsp::kConfirmedPush, wsp::contentType(contentType), headers, body);
    tx.state = Tx::State::Sending;
    tx.resendAt = options_.pushMaxResends > 0 ? now + options_.pushResendMs : kNever;
    // With the same TID as an earlier push this replaces its entry; the earlier one is then
    // reached only through the list of open transactions.
    pushTx_[{client, tx.tid}] = &tx;
    // Needed before sending, as toClient takes the source address from it.
    tx.self = selfFor(client, kPortWtp);
    toClient(tx, wtp::invoke(tx.tid, 1, tidNew, userAck, tx.pushData), now, out);
  });
}

void Gateway::holdConfirmedPush(uint32_t clientIp, const std::string& contentType, Bytes headers, Bytes body,
                                bool tidNew, bool userAck) {
  // Held by IP address alone, since the client's port is known only when it connects.
  heldPushes_.push_back(HeldPush{clientIp, contentType, std::move(headers), std::move(body), tidNew, userAck});
}

// Each push goes out once: those for this address are queued, and the rest are kept for their own
// clients.
void Gateway::releaseHeldPushes(Endpoint client) {
  std::vector<HeldPush> keep;
  for (HeldPush& h : heldPushes_) {
    if (h.ip == client.ip) confirmedPush(client, h.contentType, h.headers, h.body, h.tidNew, h.userAck);
    else keep.push_back(std::move(h));
  }
  heldPushes_ = std::move(keep);
}

void Gateway::connectionlessPush(Endpoint to, const std::string& contentType, Bytes headers, Bytes body,
                                 uint8_t tid) {
  // Sent once, with no transaction and no entry among the exchanges; only the wire record shows
  // it.
  queued_.push_back([=, this](uint32_t now, std::vector<Datagram>& out) {
    Bytes d{tid};
    Bytes pdu = wsp::push(wsp::kPush, wsp::contentType(contentType), headers, body);
    d.insert(d.end(), pdu.begin(), pdu.end());
    emit(out, Endpoint{options_.ip, kPortWsp}, to, std::move(d), now);
  });
}

void Gateway::disconnect(Endpoint client) {
  queued_.push_back([=, this](uint32_t now, std::vector<Datagram>& out) {
    // The session ends for the gateway when the datagram leaves, whether or not it arrives. Class
    // 0 expects no Ack, so no transaction is opened.
    Session& s = sessions_[client];
    s.connected = false;
    emit(out, selfFor(client, kPortWtp), client, wtp::invoke(nextPushTid_++, 0, false, false, wsp::disconnect(s.id)),
         now);
  });
}

// The bytes go out unchecked, so a test can send malformed PDUs too.
void Gateway::send(Endpoint to, uint16_t fromPort, Bytes raw) {
  queued_.push_back([=, this](uint32_t now, std::vector<Datagram>& out) {
    emit(out, selfFor(to, fromPort), to, raw, now);
  });
}

// Forgets sessions, TIDs and open work, as a gateway that lost its memory would, so clients must
// connect again. The recorded wire and exchanges stay for the test to read, and held pushes still
// wait for their client.
void Gateway::restart() {
  sessions_.clear();
  lastTid_.clear();
  clientTx_.clear();
  pushTx_.clear();
  open_.clear();
  later_.clear();
  queued_.clear();
  nextSessionId_ = options_.firstSessionId;
  nextPushTid_ = 0;
  otherAnswersGiven_ = 0;
}

// ---- observations ----

const Exchange* Gateway::lastFor(const std::string& path) const {
  // Searched from the newest back, so a repeated request gives its latest try. The result points
  // into the gateway's own records.
  for (auto it = exchanges_.rbegin(); it != exchanges_.rend(); ++it)
    if (it->request.path == path) return &*it;
  return nullptr;
}

// Counts datagrams, so retransmissions count too. It relies on the wire record and gives 0 when
// recording is off. An empty filter accepts every PDU of the type.
size_t Gateway::countFromClient(uint8_t type, std::function<bool(const wtp::Pdu&)> also) const {
  size_t n = 0;
  for (const WireRecord& w : wire_)
    if (w.fromClient && w.pdu && w.pdu->type == type && (!also || also(*w.pdu))) ++n;
  return n;
}

}  // namespace wapgw
