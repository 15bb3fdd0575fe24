// Kannel's burst: the confirmed pushes it held for an address go out right
// after the next Connect, all at once and all with TID 0 (TIDnew and U/P
// set, RID clear); the unacknowledged ones come again with RID 4 s later,
// and Kannel gives each TID 0 Ack to its oldest open push. Each push must
// be delivered once and acknowledged once, and no push acknowledged before
// it was delivered: plainly, over a lossless link, and through seeded loss
// and duplication.
#include <set>

#include "rig.h"
#include "wapstack/push_receive.h"

using namespace scenario;
using wapgw::Exchange;
using wapgw::GatewayOptions;

namespace {

// The push of p13 of the Kannel recording (an SI compiled by Kannel, with
// the headers Kannel gave it); the n-th push of a burst differs in its
// si-id ("1@probe", "2@probe", ...).
const Bytes kHeaders = wapgw::fromHex(
    "82 69 64 65 6e 74 69 74 79 00 a9 50 79 74 68 6f 6e 2d 75 72 6c 6c 69 62 2f 33 2e 31 31 00 8d c0");
const Bytes kBody = wapgw::fromHex(
    "02 05 6a 00 45 c6 0c 03 31 32 37 2e 30 2e 30 2e 31 3a 31 38 30 38 30 2f 73 6d 61 6c 6c 00 11 03 31 40 70 72 6f "
    "62 65 00 0a c3 07 20 24 01 02 03 04 05 08 01 03 50 72 6f 62 65 20 53 49 00 01 01");
constexpr size_t kSiIdAt = 33;  // the '1' of "1@probe"

Bytes nthBody(int n) {
  Bytes b = kBody;
  b[kSiIdAt] = static_cast<uint8_t>('1' + n);
  return b;
}

struct Delivery {
  Bytes body;
  size_t traceAt;  // datagrams in the link's trace when it was delivered
};

struct Burst {
  SimRig rig;
  std::vector<Delivery> delivered;

  explicit Burst(uint64_t seed = 1) : rig(options(), seed) {}
  static GatewayOptions options() {
    GatewayOptions o;
    o.everyPushTidZero = true;
    return o;
  }
  static void record(void* ctx, const WspPushInfo* p) {
    auto* b = static_cast<Burst*>(ctx);
    b->delivered.push_back({Bytes(p->body, p->body + p->bodyLength), b->rig.link.trace().size()});
  }
  // Holds n pushes for the client's address, then opens the session and
  // polls for ms.
  void run(int n, uint32_t ms) {
    for (int i = 0; i < n; ++i)
      rig.gw.holdConfirmedPush(wapgw::ipv4(127, 0, 0, 1), "application/vnd.wap.sic", kHeaders, nthBody(i));
    WspInstance* c = SVC_wsp_createInstance(3, nullptr, 0);
    rig.inst = c;
    rig.link.install(c);
    SVC_wsp_setParam(c, rig.address().c_str(), 9201, kBigSdu, kBigSdu);
    SVC_wsp_setPushCallback(c, record, this);
    ASSERT_EQ(SVC_wsp_begin(c), 1);
    wapgw::pollFor(rig.pacer(), c, nullptr, ms);
  }
  std::vector<const Exchange*> pushes() const {
    std::vector<const Exchange*> out;
    for (const Exchange& e : rig.gw.exchanges())
      if (e.kind == Exchange::Kind::ConfirmedPush) out.push_back(&e);
    return out;
  }
  size_t timesDelivered(const Bytes& body) const {
    size_t n = 0;
    for (const Delivery& d : delivered) n += d.body == body;
    return n;
  }
};

bool isPushAck(const wapgw::TraceRecord& t) {
  auto p = wapgw::wtp::parse(t.bytes);
  return t.fromClient && p && p->type == wapgw::wtp::kAck && p->tid == 0x8000 && !p->tve;
}

// Every plain Ack the client sends for TID 0 answers either an Invoke of a
// push it has delivered already or a Tok Ack (whose push it delivers in the
// same poll, or has delivered): an Invoke it has not delivered is never
// answered with an Ack. The answered datagram is the last one the client
// received before its Ack.
void acksAnswerOnlyDeliveredPushes(const Burst& b) {
  const auto& trace = b.rig.link.trace();
  for (size_t i = 0; i < trace.size(); ++i) {
    if (!isPushAck(trace[i])) continue;
    size_t j = i;
    while (j > 0 && trace[j - 1].fromClient) --j;
    ASSERT_GT(j, 0u) << "an Ack at " << trace[i].atMs << " ms answers nothing";
    auto answered = wapgw::wtp::parse(trace[j - 1].bytes);
    ASSERT_TRUE(answered);
    if (answered->type == wapgw::wtp::kAck) {
      EXPECT_TRUE(answered->tve) << "an Ack answers a plain Ack at " << trace[i].atMs << " ms";
      continue;
    }
    ASSERT_EQ(answered->type, wapgw::wtp::kInvoke);
    Bytes body(answered->data.begin() + 2 + static_cast<long>(kHeaders.size()) + 1, answered->data.end());
    bool before = false;
    for (const Delivery& d : b.delivered) before = before || (d.body == body && d.traceAt <= i);
    EXPECT_TRUE(before) << "the Ack at " << trace[i].atMs << " ms answers a push not delivered";
  }
}

}  // namespace

// 4 and 5 pushes, as measured with Kannel: each is verified (one Tve each),
// delivered once, in the order Kannel sent them, and acknowledged once; the
// gateway confirms each one after the client delivered it.
TEST(Burst, EveryPushOfKannelsBurstIsDeliveredOnceAndAcknowledgedOnce) {
  for (int n : {4, 5}) {
    SCOPED_TRACE(std::to_string(n) + " pushes");
    Burst b;
    b.run(n, 30000);
    ASSERT_EQ(b.delivered.size(), static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) EXPECT_EQ(b.delivered[static_cast<size_t>(i)].body, nthBody(i)) << i;
    auto pushes = b.pushes();
    ASSERT_EQ(pushes.size(), static_cast<size_t>(n));
    // Kannel's burst as the client received it: n Invokes in the same
    // millisecond, TID 0, TIDnew, U/P, class 1, RID clear.
    std::vector<wapgw::TraceRecord> invokes;
    for (const auto& t : b.rig.link.trace())
      if (!t.fromClient && t.bytes.size() > 4 && t.bytes[0] == 0x0e) invokes.push_back(t);
    ASSERT_EQ(invokes.size(), static_cast<size_t>(n));
    for (const auto& t : invokes) {
      EXPECT_EQ(Bytes(t.bytes.begin(), t.bytes.begin() + 4), wapgw::fromHex("0e 00 00 31"));
      EXPECT_EQ(t.atMs, invokes[0].atMs);
    }
    size_t acks = 0, verifications = 0;
    for (const auto& t : b.rig.link.trace()) {
      acks += isPushAck(t);
      auto p = wapgw::wtp::parse(t.bytes);
      verifications += t.fromClient && p && p->type == wapgw::wtp::kAck && p->tve;
    }
    EXPECT_EQ(acks, static_cast<size_t>(n));
    EXPECT_EQ(verifications, static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      const Exchange& e = *pushes[static_cast<size_t>(i)];
      EXPECT_EQ(e.end, Exchange::End::Acked) << i;
      EXPECT_EQ(e.timerResends, 0) << i;
      EXPECT_EQ(e.request.body, nthBody(i));
    }
    acksAnswerOnlyDeliveredPushes(b);
  }
}

// Seeded loss in both directions and duplication towards the client (the
// rates drawn from the seed): no push is delivered twice, and the client
// acknowledges only pushes it has delivered. What Kannel then makes of an
// Ack is its own matching (the oldest open push), which a lost first send
// can lead astray whatever the client does; over the runs in which every
// first send of the burst arrived, each push is delivered exactly once and
// every push the gateway took as acknowledged was delivered.
TEST(Burst, SeededLossAndDuplicationNeverDeliverTwiceNorAcknowledgeUndelivered) {
  constexpr int kPushes = 4;
  int whole = 0;
  for (uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    Burst b(seed);
    wapgw::Rng rng(seed);
    auto rate = [&] { return 0.05 + 0.20 * static_cast<double>(rng.below(1001)) / 1000.0; };
    b.rig.link.toGateway().rates.drop = rate();
    b.rig.link.toClient().rates.drop = rate();
    b.rig.link.toClient().rates.duplicate = rate();
    b.run(kPushes, 60000);
    for (const Delivery& d : b.delivered) {
      bool pushed = false;
      for (int i = 0; i < kPushes; ++i) pushed = pushed || d.body == nthBody(i);
      EXPECT_TRUE(pushed);
      EXPECT_EQ(b.timesDelivered(d.body), 1u);
    }
    acksAnswerOnlyDeliveredPushes(b);
    // Did the first send of every push reach the client? (Told apart by
    // the si-id byte of the body, which follows the 4-byte WTP header, the
    // PDU type, the headers length, the content type and the headers.)
    const size_t siIdInInvoke = 4 + 3 + kHeaders.size() + kSiIdAt;
    std::set<uint8_t> firstSends;
    for (const auto& t : b.rig.link.trace())
      if (!t.fromClient && t.bytes.size() > siIdInInvoke && t.bytes[0] == 0x0e) firstSends.insert(t.bytes[siIdInInvoke]);
    if (firstSends.size() != static_cast<size_t>(kPushes)) continue;
    ++whole;
    for (const Exchange* e : b.pushes()) {
      if (e->end != Exchange::End::Acked) continue;
      EXPECT_EQ(b.timesDelivered(e->request.body), 1u) << "acknowledged undelivered";
    }
  }
  EXPECT_GT(whole, 10);
}
