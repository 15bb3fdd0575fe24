// Hostile datagrams thrown at a client in each of its states, in simulated
// time under the sanitizers: garbage, PDUs cut short, huge uintvars,
// out-of-range PSNs, a 65,000-byte datagram, Aborts. Whatever arrives, the
// client must not crash, must end the request within the retransmission
// limits, and must never report success with bytes other than those sent.
#include <functional>
#include <stdexcept>
#include <memory>

#include "match.h"
#include "rig.h"

using namespace scenario;
using wapgw::Bytes;
using wapgw::Exchange;
using wapgw::GatewayOptions;
using wapgw::Response;
namespace wtp = wapgw::wtp;
namespace wsp = wapgw::wsp;

namespace {

constexpr uint32_t kBoundMs = 300000;  // well past every retransmission limit (see seeded_runs_test)

struct Hostile {
  std::string name;
  Bytes bytes;
  const char* fault = nullptr;  // a known fault of today's client it provokes
};

constexpr const char* kOversized = "1";     // fault 1 (mended): cut to the receive buffer and delivered
constexpr const char* kWideUintvars = "7";  // fault 7: a uintvar over 32 bits wraps
// Found here (mended): a Result with TTR while a segmented result is being
// reassembled took the place of its first packet (the later segments were
// then appended to it).
constexpr const char* kResultMidSegments = "Result during a segmented result";

Bytes cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes garbage(uint64_t seed, size_t n) {
  wapgw::Rng rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng.next());
  return b;
}

const Bytes kHugeUintvar = wapgw::fromHex("8f ff ff ff 7f");     // 2^32 - 1
const Bytes kLongUintvar = wapgw::fromHex("ff ff ff ff ff 7f");  // six bytes
const Bytes kWideUintvar = wapgw::fromHex("90 80 80 81 4d");     // 2^32 + 205

// Every prefix of `b` shorter than `upTo` bytes.
void prefixes(std::vector<Hostile>& out, const std::string& name, const Bytes& b, size_t upTo) {
  for (size_t n = 1; n < upTo && n < b.size(); ++n)
    out.push_back({name + " cut to " + std::to_string(n), Bytes(b.begin(), b.begin() + static_cast<long>(n))});
}

// WTP datagrams aimed at the transaction the gateway writes as `tid`
// (for the client's own transactions: its TID with the top bit set).
std::vector<Hostile> wtpSet(uint16_t tid) {
  std::vector<Hostile> h;
  for (size_t n : {1u, 2u, 3u, 4u, 7u, 50u, 600u, 1500u, 65000u})
    h.push_back({"garbage of " + std::to_string(n), garbage(n * 31 + tid, n)});
  Bytes replyHead = wsp::reply(wsp::kOk, wsp::contentType("text/plain"), wsp::hdr::location("/x"), {});
  Bytes result = wtp::result(tid, false, true, false, replyHead);
  prefixes(h, "Result", result, result.size());
  prefixes(h, "Segmented Result", wtp::segResult(tid, 1, false, false, false, Bytes(40, 'x')), 4);
  prefixes(h, "group Ack", wtp::ack(tid, false, false, 2), 5);
  prefixes(h, "NAck", wtp::nack(tid, false, {1, 2, 3}), 7);
  prefixes(h, "Abort", wtp::abort(tid, 1, 0xE1), 4);
  prefixes(h, "Invoke", wtp::invoke(0x4242, 1, false, false, wsp::push(wsp::kConfirmedPush, {0x83}, {}, {})), 5);
  const uint8_t hi = static_cast<uint8_t>(tid >> 8), lo = static_cast<uint8_t>(tid);
  prefixes(h, "concatenation", {0x00, 0x03, 0x18, hi, lo}, 5);
  for (const auto& [name, hl] : {std::pair{"huge", kHugeUintvar}, {"six-byte", kLongUintvar}})
    h.push_back({std::string("Reply with a ") + name + " headers length",
                 wtp::result(tid, false, true, false, cat(cat({wsp::kReply, wsp::kOk}, hl), Bytes(64, 'y')))});
  h.push_back({"Reply with a 33-bit headers length",
               wtp::result(tid, false, true, false, cat(cat({wsp::kReply, wsp::kOk}, kWideUintvar), Bytes(300, 'y'))),
               kWideUintvars});
  h.push_back({"65,000-byte Result",
               wtp::result(tid, false, true, false, wsp::reply(wsp::kOk, {0x83}, {}, Bytes(64990, 'o'))), kOversized});
  h.push_back({"ConnectReply with a huge session id",
               wtp::result(tid, false, true, false, cat(cat({wsp::kConnectReply}, kHugeUintvar), {0, 0}))});
  h.push_back({"ConnectReply with huge lengths",
               wtp::result(tid, false, true, false, cat(cat({wsp::kConnectReply, 0}, kHugeUintvar), kHugeUintvar))});
  h.push_back({"concatenation with a huge length", cat(cat({0x00}, kHugeUintvar), wtp::ack(tid, false, false))});
  h.push_back({"Redirect cut short", wtp::result(tid, false, true, false, {wsp::kRedirect, 0x40, 0xC4})});
  for (uint8_t psn : {0, 100, 200, 255})
    for (int flags = 0; flags < 4; ++flags)
      h.push_back({"Segmented Result PSN " + std::to_string(psn) + " flags " + std::to_string(flags),
                   wtp::segResult(tid, psn, flags & 2, flags & 1, false, Bytes(100, 'z'))});
  for (const auto& psns : std::vector<std::vector<uint8_t>>{{200}, {255}, {0, 255}, {1, 2, 3, 4}, {1, 2, 3, 4, 5}})
    h.push_back({"NAck for " + std::to_string(psns.size()) + " PSNs from " + std::to_string(psns[0]),
                 wtp::nack(tid, false, psns)});
  h.push_back({"NAck counting 255 PSNs, holding one", {0x38, hi, lo, 0xFF, 0x01}});
  for (uint8_t psn : {0, 200, 255}) h.push_back({"group Ack PSN " + std::to_string(psn), wtp::ack(tid, false, false, psn)});
  h.push_back({"Ack asking for TID verification", wtp::ack(tid, true, false)});
  h.push_back({"Invoke of WTP version 1", wtp::invoke(0x4343, 2, false, true, {0x40})});
  h.back().bytes[3] |= 0x40;
  h.push_back({"Segmented Invoke from the gateway", wtp::segInvoke(tid, 1, false, true, false, Bytes(20, 's'))});
  h.push_back({"class 2 Invoke from the gateway", wtp::invoke(0x4444, 2, false, true, {wsp::kGet, 0x01, '/'})});
  for (const auto& [type, reason] : {std::pair{0, 0x01}, {0, 0x08}, {1, 0xE1}, {1, 0xE8}, {7, 0x00}})
    h.push_back({"Abort type " + std::to_string(type) + " reason " + std::to_string(reason),
                 wtp::abort(tid, static_cast<uint8_t>(type), static_cast<uint8_t>(reason))});
  return h;
}

// Connectionless datagrams for the request whose TID byte is `b`.
std::vector<Hostile> connectionlessSet(uint8_t b) {
  std::vector<Hostile> h;
  for (size_t n : {1u, 2u, 3u, 50u, 1500u, 65000u})
    h.push_back({"garbage of " + std::to_string(n), garbage(n * 17 + b, n)});
  Bytes reply = cat({b}, wsp::reply(wsp::kOk, wsp::contentType("text/plain"), wsp::hdr::location("/x"), {}));
  prefixes(h, "Reply", reply, reply.size());
  h.push_back({"Reply with a huge headers length", cat(cat({b, wsp::kReply, wsp::kOk}, kHugeUintvar), Bytes(64, 'y'))});
  h.push_back({"Reply with a six-byte headers length", cat(cat({b, wsp::kReply, wsp::kOk}, kLongUintvar), Bytes(64, 'y'))});
  h.push_back({"Reply with a 33-bit headers length", cat(cat({b, wsp::kReply, wsp::kOk}, kWideUintvar), Bytes(300, 'y')),
               kWideUintvars});
  h.push_back({"65,000-byte Reply", cat({b}, wsp::reply(wsp::kOk, {0x83}, {}, Bytes(64990, 'o'))), kOversized});
  h.push_back({"Reply for another TID byte", cat({static_cast<uint8_t>(b + 1)}, wsp::reply(wsp::kOk, {0x83}, {}, Bytes(10, 'q')))});
  return h;
}

// A client brought to a state, and what must come of it.
struct Stage {
  explicit Stage(std::unique_ptr<SimRig> r) : rig(std::move(r)) {}
  std::unique_ptr<SimRig> rig;
  WapRequest* request = nullptr;  // null: a fresh GET after the datagram must work or fail cleanly
  Bytes expected;
  std::vector<Hostile> hostile;
};

const Bytes kBody = wapgw::patternBody(30000, 3);
const Bytes kSmall = wapgw::bytesOf("small and sound");

std::unique_ptr<SimRig> newRig(GatewayOptions o = {}) {
  auto rig = std::make_unique<SimRig>(o);
  rig->gw.origin().serve("/big", Response::ok(kBody));
  rig->gw.origin().serve("/small", Response::ok(kSmall));
  Response slow = Response::ok(kSmall);
  slow.delayMs = 6000;
  rig->gw.origin().serve("/slow", slow);
  rig->gw.origin().handle("/post", [](const wapgw::Request& q) {
    return Response::ok(q.body == kBody ? wapgw::bytesOf("exact") : wapgw::bytesOf("wrong"));
  });
  return rig;
}

uint16_t lastTid(SimRig& rig) { return wtp::answerTid(rig.gw.exchanges().back().tid); }

struct StateCase {
  const char* name;
  std::function<Stage()> reach;
  bool resultsMidSegments = false;  // Result PDUs for the live TID provoke kResultMidSegments
  friend void PrintTo(const StateCase& s, std::ostream* os) { *os << s.name; }

  const char* faultOf(const Hostile& h) const {
    auto p = wtp::parse(h.bytes);
    if (resultsMidSegments && p && p->type == wtp::kResult) return kResultMidSegments;
    return h.fault;
  }
};

Stage connecting() {
  GatewayOptions o;
  o.connectDelayMs = 1000;
  Stage s(newRig(o));
  s.rig->begin();
  s.hostile = wtpSet(wtp::answerTid(1));
  return s;
}

Stage connected() {
  Stage s(newRig());
  s.rig->connected();
  s.hostile = wtpSet(lastTid(*s.rig));
  return s;
}

// A Get whose Invoke is out, waiting for the origin (Requesting), or
// acknowledged by a hold-on Ack (Waiting).
Stage getInFlight(uint32_t waitMs) {
  Stage s(newRig());
  WspInstance* c = s.rig->connected();
  s.request = SVC_wsp_get(c, Rig::url("/slow").c_str(), nullptr);
  s.expected = kSmall;
  s.rig->fetch(s.request, waitMs);
  s.hostile = wtpSet(lastTid(*s.rig));
  return s;
}

Stage midResult() {
  Stage s(newRig());
  WspInstance* c = s.rig->connected();
  s.rig->link.toClient().delayNext(resultPacket(2), 300);  // the first group waits for its end
  s.request = SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr);
  s.expected = kBody;
  s.rig->fetch(s.request, 100);
  s.hostile = wtpSet(lastTid(*s.rig));
  return s;
}

Stage midInvoke() {
  Stage s(newRig());
  WspInstance* c = s.rig->connected();
  s.request = SVC_wsp_post(c, Rig::url("/post").c_str(), kBody.data(), static_cast<uint32_t>(kBody.size()), nullptr,
                           "application/octet-stream");
  s.expected = wapgw::bytesOf("exact");
  s.rig->fetch(s.request, 3);
  s.hostile = wtpSet(lastTid(*s.rig));
  return s;
}

Stage afterResult() {
  Stage s(newRig());
  WspInstance* c = s.rig->connected();
  s.rig->fetch(SVC_wsp_get(c, Rig::url("/small").c_str(), nullptr));
  s.hostile = wtpSet(lastTid(*s.rig));
  return s;
}

// A confirmed push from the gateway, the client verifying its TID (the
// gateway's answer lost), or waiting for its user to acknowledge it.
Stage push(bool verifying) {
  Stage s(newRig());
  WspInstance* c = s.rig->connected();
  if (verifying) s.rig->link.toClient().dropNext([](const Bytes& b) { return b == wtp::ack(0x0000, true, false); });
  s.rig->gw.confirmedPush(*s.rig->gw.lastClient(), "application/vnd.wap.sic", {}, wapgw::bytesOf("si"), verifying, true);
  wapgw::pollFor(s.rig->pacer(), c, nullptr, 100);
  s.hostile = wtpSet(0x0000);
  return s;
}

Stage connectionless() {
  Stage s(newRig());
  Response slow = Response::ok(kSmall);
  slow.delayMs = 500;
  s.rig->gw.origin().serve("/slow", slow);
  WspInstance* c = s.rig->connected(9200);
  s.request = SVC_wsp_get(c, Rig::url("/slow").c_str(), nullptr);
  s.expected = kSmall;
  s.rig->fetch(s.request, 100);
  s.hostile = connectionlessSet(static_cast<uint8_t>(s.rig->gw.exchanges().back().tid));
  return s;
}

const StateCase kStates[] = {
    {"Connecting", connecting},
    {"ConnectedIdle", connected},
    {"Requesting", [] { return getInFlight(100); }},
    {"Waiting", [] { return getInFlight(4500); }},
    {"MidSegmentedResult", midResult, true},
    {"MidSegmentedInvoke", midInvoke},
    {"AfterResultAcknowledged", afterResult},
    {"PushTidVerification", [] { return push(true); }},
    {"PushAwaitingUserAck", [] { return push(false); }},
    {"ConnectionlessInFlight", connectionless},
};

// How the client came out of it; empty when acceptably.
std::string outcome(Stage& s) {
  SimRig& rig = *s.rig;
  WspInstance* c = rig.inst;
  if (SVC_wsp_getSessionState(c) == 1) {
    int32_t r = wapgw::connect(rig.pacer(), c, kBoundMs);
    if (r == WSP_PENDING) return "the Connect never ended";
    if (r != 0) return "";  // refused, cleanly
  }
  WapRequest* req = s.request;
  Bytes expected = s.expected;
  if (!req) {
    req = SVC_wsp_get(c, Rig::url("/small").c_str(), nullptr);
    expected = kSmall;
  }
  auto f = rig.fetch(req, kBoundMs);
  if (f.timedOut) return "no end within the bound";
  if (f.ok() && f.body != expected) return "success with " + std::to_string(f.body.size()) + " wrong bytes";
  return "";
}

// Throws each datagram of the state's set that provokes `fault` (none:
// those that provoke no known fault) at a fresh client in that state.
void throwEach(const StateCase& state, const char* fault) {
  std::vector<Hostile> all = state.reach().hostile;
  std::string bad;
  for (size_t i = 0; i < all.size(); ++i) {
    const char* f = state.faultOf(all[i]);
    if (fault ? !f || std::string(f) != fault : f != nullptr) continue;
    Stage s = state.reach();
    s.rig->link.injectToClient(all[i].bytes);
    std::string what = outcome(s);
    if (!what.empty()) bad += "\n  " + all[i].name + ": " + what;
  }
  EXPECT_TRUE(bad.empty()) << state.name << ":" << bad;
}

const StateCase& state(const std::string& name) {
  for (const StateCase& s : kStates)
    if (name == s.name) return s;
  throw std::out_of_range(name);
}

class Hostility : public ::testing::TestWithParam<StateCase> {};

// The datagrams that provoke a known fault, in the states where it shows.
struct KnownFault {
  const char* state;
  const char* fault;
  friend void PrintTo(const KnownFault& k, std::ostream* os) { *os << k.state; }
};
class HostileKnownFault : public ::testing::TestWithParam<KnownFault> {};

}  // namespace

TEST_P(Hostility, NoCrashNoHangNoWrongBytes) { throwEach(GetParam(), nullptr); }

INSTANTIATE_TEST_SUITE_P(States, Hostility, ::testing::ValuesIn(kStates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HostileKnownFault, NoCrashNoHangNoWrongBytes) { throwEach(state(GetParam().state), GetParam().fault); }

auto knownFaultName = [](const auto& info) { return std::string(info.param.state); };

// Mended: in every state, a datagram longer than the receive buffer is
// dropped and at most fails the request it answers.
INSTANTIATE_TEST_SUITE_P(
    Fault1_OversizedDatagramIsNotDeliveredCut, HostileKnownFault,
    ::testing::Values(KnownFault{"Connecting", kOversized}, KnownFault{"ConnectedIdle", kOversized},
                      KnownFault{"Requesting", kOversized}, KnownFault{"Waiting", kOversized},
                      KnownFault{"MidSegmentedResult", kOversized}, KnownFault{"MidSegmentedInvoke", kOversized},
                      KnownFault{"AfterResultAcknowledged", kOversized}, KnownFault{"PushTidVerification", kOversized},
                      KnownFault{"PushAwaitingUserAck", kOversized}, KnownFault{"ConnectionlessInFlight", kOversized}),
    knownFaultName);
INSTANTIATE_TEST_SUITE_P(Fault7_UintvarOver32BitsIsMalformed, HostileKnownFault,
                         ::testing::Values(KnownFault{"Requesting", kWideUintvars}, KnownFault{"Waiting", kWideUintvars},
                                           KnownFault{"ConnectionlessInFlight", kWideUintvars}),
                         knownFaultName);
INSTANTIATE_TEST_SUITE_P(FoundFault_ResultDuringSegmentedResultKeepsItsFirstPacket, HostileKnownFault,
                         ::testing::Values(KnownFault{"MidSegmentedResult", kResultMidSegments}), knownFaultName);
