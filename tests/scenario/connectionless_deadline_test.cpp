// Connectionless requests through a link that loses 5 % of the datagrams
// each way: every one ends, with its reply (exact) or at its deadline. A GET
// whose request or reply was lost is sent again within its deadline.
#include <cstdlib>

#include "rig.h"

using namespace scenario;
using wapgw::Response;

TEST(ConnectionlessDeadline, EveryRequestEndsOnALossyLink) {
  SimRig rig({}, 7);
  rig.link.toGateway().rates.drop = 0.05;
  rig.link.toClient().rates.drop = 0.05;
  rig.link.hangAfterMs = 24 * 3600 * 1000;  // each request has its own limit below
  rig.gw.origin().handle("/n", [](const wapgw::Request& q) { return Response::ok(wapgw::bytesOf(q.uri)); });
  WspInstance* c = rig.connected(9200);
  constexpr int kRequests = 300;
  int answered = 0, expired = 0, unfinished = 0;
  for (int i = 0; i < kRequests; ++i) {
    const std::string u = Rig::url("/n?" + std::to_string(i));
    WapRequest* r = SVC_wsp_get(c, u.c_str(), nullptr);
    auto f = rig.fetch(r, 120000);
    if (f.ok()) {
      EXPECT_EQ(text(f.body), u);
      ++answered;
    } else if (f.code == WSP_ERR_TIMEOUT) {
      ++expired;
    } else {
      EXPECT_TRUE(f.timedOut) << "request " << i << " ended with " << f.code;
      ++unfinished;
    }
    SVC_wsp_delRequest(c, r);
  }
  EXPECT_EQ(unfinished, 0) << answered << " answered, " << expired << " at their deadline";
  // Four sends, each lost with about 10 %: hardly one in 10,000 runs out.
  EXPECT_GE(answered, kRequests - 1) << rig.link.toGateway().summary() << " / " << rig.link.toClient().summary();
}
