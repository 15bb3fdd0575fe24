// The client's working paths against the test gateway, each over both
// adapters (simulated time in process, real UDP on 127.0.0.N): connect, a
// small GET, a 30 KB segmented result, a 10 KB segmented POST, a
// connectionless GET, a redirect, a 401 answered with credentials.
#include <cstring>
#include <optional>

#include "rig.h"

using namespace scenario;
using wapgw::Exchange;
using wapgw::Response;

namespace {

// The parameter is the adapter's name, and GoogleTest builds a new fixture for each test, so no
// session, origin content or recorded exchange carries over from one test to the next.
class WorkingPaths : public ::testing::TestWithParam<std::string> {
 protected:
  std::unique_ptr<Rig> rig = makeRig(GetParam());
  // A copy, taken under the gateway's lock.
  std::optional<Exchange> last(const std::string& path) {
    // Stays empty when no exchange has this path. The pointer lastFor returns is used only inside
    // the callback; what leaves is the copy.
    std::optional<Exchange> e;
    rig->gateway([&](wapgw::Gateway& g) {
      if (const Exchange* x = g.lastFor(path)) e = *x;
    });
    return e;
  }
  void serve(const std::string& path, Response r) {
    rig->gateway([&](wapgw::Gateway& g) { g.origin().serve(path, r); });
  }
};

// The callback form of the credentials. The arrays are static because the caller reads them
// through the pointers after this function has returned.
void credentials(const char*, char** user, char** password) {
  static char u[] = "user", p[] = "pass";
  *user = u;
  *password = p;
}

}  // namespace

TEST_P(WorkingPaths, ConnectThenSmallGet) {
  Bytes body = wapgw::patternBody(100);
  serve("/small", Response::ok(body));
  WspInstance* c = rig->connected();
  EXPECT_EQ(SVC_wsp_getSessionState(c), 2);
  auto f = rig->fetch(SVC_wsp_get(c, Rig::url("/small").c_str(), nullptr));
  ASSERT_EQ(f.code, 100);
  EXPECT_TRUE(sameBody(f.body, body));
  EXPECT_TRUE(rig->exchangeEnded("/small", Exchange::End::Acked));
  rig->gateway([](wapgw::Gateway& g) {
    // Guards the index below. A failed ASSERT here leaves only the lambda, not the whole test.
    ASSERT_GE(g.exchanges().size(), 2u);
    EXPECT_EQ(g.exchanges()[0].kind, Exchange::Kind::Connect);
    EXPECT_EQ(g.exchanges()[0].end, Exchange::End::Acked);  // acknowledged before the Get went out
  });
}

TEST_P(WorkingPaths, SegmentedResultOf30KB) {
  Bytes body = wapgw::patternBody(30000);
  serve("/big", Response::ok(body));
  WspInstance* c = rig->connected();
  auto f = rig->fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr));
  ASSERT_EQ(f.code, 30000);
  EXPECT_TRUE(sameBody(f.body, body));
  EXPECT_TRUE(rig->exchangeEnded("/big", Exchange::End::Acked));
}

TEST_P(WorkingPaths, SegmentedPostOf10KB) {
  Bytes body = wapgw::patternBody(10240, 7);
  serve("/echo", Response::ok(wapgw::bytesOf("stored")));
  WspInstance* c = rig->connected();
  auto f = rig->fetch(SVC_wsp_post(c, Rig::url("/echo").c_str(), body.data(), static_cast<uint32_t>(body.size()),
                                   nullptr, "application/octet-stream"));
  // 6 is the length of the answer "stored", not of the posted body.
  ASSERT_EQ(f.code, 6);
  auto e = last("/echo");
  ASSERT_TRUE(e);
  EXPECT_TRUE(sameBody(e->request.body, body));
  // The last group is answered by the result and not counted, so without repeats a count of 2
  // already means at least three groups.
  EXPECT_GT(e->groupAcksSent, 1);  // it came in several groups
}

TEST_P(WorkingPaths, ConnectionlessGet) {
  Bytes body = wapgw::patternBody(700);
  serve("/cl", Response::ok(body));
  WspInstance* c = rig->connected(9200);
  auto f = rig->fetch(SVC_wsp_get(c, Rig::url("/cl").c_str(), nullptr));
  ASSERT_EQ(f.code, 700);
  EXPECT_TRUE(sameBody(f.body, body));
  EXPECT_TRUE(last("/cl")->request.connectionless);
}

TEST_P(WorkingPaths, RelativeRedirectIsFollowed) {
  rig->gateway([](wapgw::Gateway& g) { g.origin().redirect("/old", "/new"); });
  serve("/new", Response::ok(wapgw::bytesOf("moved here")));
  WspInstance* c = rig->connected();
  WapRequest* r = SVC_wsp_get(c, Rig::url("/old").c_str(), nullptr);
  auto f = rig->fetch(r);
  // 10 is the length of "moved here": the code belongs to the redirect's target, though the
  // request was opened for /old.
  ASSERT_EQ(f.code, 10);
  EXPECT_EQ(text(f.body), "moved here");
  WapResponse* resp = nullptr;
  // Asked through the same request handle after the redirect. The origin was given the relative
  // "/new", yet the location must read as the absolute URL.
  ASSERT_EQ(SVC_wsp_getResHeader(c, r, &resp), 1);
  ASSERT_TRUE(resp && resp->location);
  EXPECT_STREQ(resp->location, Rig::url("/new").c_str());
  SVC_wsp_freeResponse(resp);
}

TEST_P(WorkingPaths, ChallengeAnsweredWithCredentials) {
  rig->gateway([](wapgw::Gateway& g) {
    g.origin().protect("/auth", "test", {"user", "pass"}, Response::ok(wapgw::bytesOf("authorized")));
  });
  WspInstance* c = rig->connected();
  WapRequest* r = SVC_wsp_get(c, Rig::url("/auth").c_str(), nullptr);
  // The first try ends with the challenge. The same handle is then given credentials before it is
  // reopened, and fetched a second time.
  EXPECT_EQ(rig->fetch(r).code, WSP_ERR_AUTH);
  SVC_wsp_setAuth(c, r, nullptr, "user", "pass");
  SVC_wsp_reopenRequest(c, r);
  auto f = rig->fetch(r);
  ASSERT_EQ(f.code, 10);
  EXPECT_EQ(text(f.body), "authorized");
  // The newest exchange for the path is the repeated request, so this looks at the second try and
  // not at the one refused.
  ASSERT_TRUE(last("/auth")->request.credentials);
  EXPECT_EQ(last("/auth")->request.credentials->user, "user");
}

TEST_P(WorkingPaths, ConnectionlessChallengeAnsweredByTheCallback) {
  rig->gateway([](wapgw::Gateway& g) {
    g.origin().protect("/auth", "test", {"user", "pass"}, Response::ok(wapgw::bytesOf("authorized")));
  });
  // With the callback installed one fetch is enough: the test sees the final body and no
  // WSP_ERR_AUTH in between.
  WspInstance* c = rig->connected(9200, kBigSdu, credentials);
  auto f = rig->fetch(SVC_wsp_get(c, Rig::url("/auth").c_str(), nullptr));
  ASSERT_EQ(f.code, 10);
  EXPECT_EQ(text(f.body), "authorized");
}

// The parameter also serves as the test name's suffix, so a new adapter name may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Adapters, WorkingPaths, ::testing::Values("simulated", "loopback"),
                         [](const auto& info) { return info.param; });
