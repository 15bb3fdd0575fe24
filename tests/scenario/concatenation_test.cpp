// Concatenated datagrams in WTP's length form (one octet below 128, two
// above: bit 7 set, 15 bits), which Kannel reads and writes, checked
// against tshark, an independent WTP decoder: datagrams of an Ack and a
// Result of 127, 128, 200 and 1300 bytes are read by tshark as PDUs of
// exactly those sizes, and by the client as the Ack and the whole Result.
// Skipped (77) without tshark.
#include <cstdio>
#include <cstdlib>

#include "rig.h"
#include "support/text_util.h"

using namespace scenario;
namespace wtp = wapgw::wtp;

namespace {

struct NeedsTshark : ::testing::Environment {
  void SetUp() override {
    if (testutil::runCommand("command -v tshark").empty()) {
      std::printf("tshark is not installed: skipped\n");
      std::exit(77);
    }
  }
};
::testing::Environment* const kNeedsTshark = ::testing::AddGlobalTestEnvironment(new NeedsTshark);

constexpr size_t kReplyHead = 7;  // Result header, Reply 200, headers length, text/plain

}  // namespace

TEST(Concatenation, TsharkAndTheClientReadEachLengthAlike) {
  std::vector<wapgw::TraceRecord> datagrams;
  std::string sizes;
  for (size_t n : {127u, 128u, 200u, 1300u}) {
    SCOPED_TRACE(n);
    wapgw::GatewayOptions o;
    // The gateway leaves the Get to the test, which answers it by hand.
    o.intercept = [](const wapgw::Datagram& in, std::vector<wapgw::Datagram>&, uint32_t) {
      auto p = wtp::parse(in.bytes);
      return p && p->type == wtp::kInvoke && !p->data.empty() && p->data[0] == wapgw::wsp::kGet;
    };
    SimRig rig(o);
    WspInstance* c = rig.connected();
    WapRequest* r = SVC_wsp_get(c, Rig::url("/x").c_str(), nullptr);
    rig.link.idle(10);
    auto get = wtp::parse(rig.link.trace().back().bytes);
    ASSERT_TRUE(get && get->type == wtp::kInvoke);
    uint16_t tid = wtp::answerTid(get->tid);
    Bytes reply = wapgw::fromHex("04 20 01 83");
    reply.resize(n - 3, 'c');
    Bytes d = wtp::concatenation({wtp::ack(tid, false, false), wtp::result(tid, false, true, false, reply)});
    rig.link.injectToClient(d);
    wapgw::Fetch f = rig.fetch(r, 1000);
    EXPECT_EQ(f.code, static_cast<int32_t>(n - kReplyHead));
    datagrams.push_back({0, false, {wapgw::ipv4(127, 0, 0, 2), wapgw::kPortWtp}, {wapgw::ipv4(127, 0, 0, 1), 49152}, d});
    sizes += "3," + std::to_string(n) + "\n";
  }
  std::string pcap = std::string(WAPSTACK_BINARY_DIR) + "/scenario_concatenation.pcap";
  ASSERT_TRUE(wapgw::writePcap(pcap, datagrams));
  EXPECT_EQ(testutil::runCommand("tshark -r '" + pcap + "' -T fields -E occurrence=a -e wtp.sub_pdu_size 2>/dev/null"),
            sizes);
  EXPECT_EQ(testutil::runCommand("tshark -2 -r '" + pcap +
                                 "' -Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e frame.number "
                                 "2>/dev/null"),
            "");
}
