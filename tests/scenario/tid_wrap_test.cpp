// The client's TIDs wrap within one session while the gateway still holds
// the finished transactions of the last round under the same TIDs (the test
// gateway keeps them for good, as a responder does through a long wait):
// an Invoke there without TIDnew is taken for one of those and never
// answered. So the first Invoke after the wrap carries TIDnew, the gateway
// verifies it, takes no transaction of the round before for one of the new
// round and the session goes on, without a stall. Simulated time: 66,000
// GETs, three in flight, as the client benchmark runs them: two wraps, the
// second while the gateway holds transactions of the first round that
// ended after the first TIDnew.
#include <deque>

#include "rig.h"

using namespace scenario;

namespace {

constexpr int kGets = 66000;  // past 2 x 32,767: the 15-bit TIDs wrap twice

// The TIDs the client sent its Invokes with (the first send of each), and
// whether TIDnew was set.
struct Invoked {
  uint16_t tid;
  bool tidNew;
};

std::vector<Invoked> invokes(const wapgw::Gateway& gw) {
  std::vector<Invoked> out;
  for (const wapgw::WireRecord& w : gw.wire())
    if (w.fromClient && w.pdu && w.pdu->type == wapgw::wtp::kInvoke && !w.pdu->rid)
      out.push_back({w.pdu->tid, w.pdu->tidNew});
  return out;
}

}  // namespace

TEST(TidWrap, FirstInvokeAfterTheWrapCarriesTidNewAndTheSessionGoesOn) {
  SimRig rig;
  rig.gw.origin().serve("/small", wapgw::Response::ok(wapgw::patternBody(100)));
  WspInstance* c = rig.connected();
  std::deque<WapRequest*> open;
  const std::string url = Rig::url("/small");
  int done = 0;
  const uint32_t start = rig.link.now();
  for (int i = 0; i < 3; ++i) open.push_back(SVC_wsp_get(c, url.c_str(), nullptr));
  while (done < kGets) {
    WapRequest* r = open.front();
    open.pop_front();
    wapgw::Fetch f = rig.fetch(r, 60000);
    SVC_wsp_delRequest(c, r);
    ASSERT_EQ(f.code, 100) << "GET " << done << " failed";
    ++done;
    open.push_back(SVC_wsp_get(c, url.c_str(), nullptr));
  }
  for (WapRequest* r : open) SVC_wsp_delRequest(c, r);
  EXPECT_LT(rig.link.now() - start, static_cast<uint32_t>(kGets) * 2);  // a few ms each, no retransmission waits
  // TIDs 1 (the Connect) to 32767, then 1 again: 15 bits, the top bit is
  // the direction. TIDnew is set on the first after each wrap, and only there.
  std::vector<Invoked> sent = invokes(rig.gw);
  ASSERT_GT(sent.size(), 2 * 32767u);
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(sent[i].tid, static_cast<uint16_t>(i % 32767 + 1));
    EXPECT_EQ(sent[i].tidNew, i % 32767 == 0 && i > 0);
  }
  // The gateway verified those TIDs, once each, and answered every GET.
  size_t verifications = 0;
  for (const wapgw::Exchange& e : rig.gw.exchanges()) verifications += static_cast<size_t>(e.tidVerifications);
  EXPECT_EQ(verifications, 2u);
}
