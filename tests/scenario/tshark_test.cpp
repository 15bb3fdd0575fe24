// tshark, an independent decoder, reads a pcap of a test-gateway run in
// which the client sends every kind of WTP PDU it sends: Invoke (class 2
// and class 0), Ack (plain, with Tok, group Ack with a PSN TPI, for a
// confirmed push), Abort, Segmented Invoke, NAck; and connectionless WSP
// on 9200. It must report no malformed packet and no expert warning, and
// read each of the client's datagrams as the PDU type we sent. (The
// client sends no Result: its WSP layer never answers a class 2 invoke of
// the gateway.) Skipped (77) without tshark.
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>

#include "match.h"
#include "support/text_util.h"
#include "rig.h"

using namespace scenario;
using wapgw::Response;
namespace wtp = wapgw::wtp;

namespace {

std::string run(const std::string& command) { return testutil::runCommand(command); }

struct NeedsTshark : ::testing::Environment {
  void SetUp() override {
    if (run("command -v tshark").empty()) {
      std::printf("tshark is not installed: skipped\n");
      std::exit(77);
    }
  }
};
::testing::Environment* const kNeedsTshark = ::testing::AddGlobalTestEnvironment(new NeedsTshark);

// A session run that makes the client send each kind of PDU.
std::vector<wapgw::TraceRecord> sessionRun() {
  wapgw::GatewayOptions o;
  o.tidCheck = wapgw::GatewayOptions::TidCheck::Always;  // the Connect's TID verified: an Ack with Tok
  SimRig rig(o);
  rig.gw.origin().serve("/big", Response::ok(wapgw::patternBody(30000)));
  rig.gw.origin().serve("/post", Response::ok(wapgw::bytesOf("stored")));
  rig.gw.origin().redirect("/old", "/big");
  WspInstance* c = rig.connected();
  // A 30 KB result with one segment lost: group Acks and a NAck.
  rig.link.toClient().dropNext(resultPacket(4));
  EXPECT_TRUE(rig.fetch(SVC_wsp_get(c, Rig::url("/big").c_str(), nullptr)).ok());
  // A 10 KB Post: Segmented Invokes.
  wapgw::Bytes body = wapgw::patternBody(10240);
  EXPECT_TRUE(rig.fetch(SVC_wsp_post(c, Rig::url("/post").c_str(), body.data(), static_cast<uint32_t>(body.size()),
                                     nullptr, "application/octet-stream"))
                  .ok());
  // A redirect: the first transaction is aborted.
  EXPECT_TRUE(rig.fetch(SVC_wsp_get(c, Rig::url("/old").c_str(), nullptr)).ok());
  // A confirmed push, acknowledged.
  rig.gw.confirmedPush(*rig.gw.lastClient(), "text/plain", {}, wapgw::bytesOf("pushed"), false, false);
  wapgw::pollFor(rig.pacer(), c, nullptr, 8000);
  SVC_wsp_exit(c);  // the Disconnect: a class 0 Invoke
  rig.link.idle(10);
  return rig.link.trace();
}

std::vector<wapgw::TraceRecord> connectionlessRun() {
  SimRig rig;
  rig.gw.origin().serve("/cl", Response::ok(wapgw::bytesOf("connectionless")));
  WspInstance* c = rig.connected(9200);
  EXPECT_TRUE(rig.fetch(SVC_wsp_get(c, Rig::url("/cl").c_str(), nullptr)).ok());
  return rig.link.trace();
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

}  // namespace

TEST(Tshark, DecodesEveryPduTheClientSends) {
  std::vector<wapgw::TraceRecord> records = sessionRun();
  uint32_t end = records.back().atMs;
  for (wapgw::TraceRecord r : connectionlessRun()) {
    r.atMs += end;
    records.push_back(r);
  }
  std::string pcap = std::string(WAPSTACK_BINARY_DIR) + "/scenario_tshark.pcap";
  ASSERT_TRUE(wapgw::writePcap(pcap, records));

  std::string problems = run("tshark -2 -r '" + pcap +
                             "' -Y '_ws.malformed || _ws.expert.severity >= warning' -T fields -e frame.number "
                             "-e _ws.expert.message 2>/dev/null");
  EXPECT_EQ(problems, "");

  // The client's WTP datagrams, in order: the type tshark read, and ours.
  std::vector<std::string> decoded =
      lines(run("tshark -r '" + pcap + "' -Y 'ip.src == 127.0.0.1 && udp.dstport == 9201' -T fields -e wtp.pdu_type "
                "-E occurrence=f 2>/dev/null"));
  std::vector<std::string> ours;
  std::set<uint8_t> kinds;
  for (const auto& r : records) {
    if (!r.fromClient || r.to.port != wapgw::kPortWtp) continue;
    auto p = wtp::parse(r.bytes);
    ASSERT_TRUE(p) << wapgw::toHex(r.bytes);
    char type[8];
    std::snprintf(type, sizeof type, "0x%02x", p->type);
    ours.push_back(type);
    kinds.insert(p->type);
  }
  EXPECT_EQ(decoded, ours);
  EXPECT_EQ(kinds, (std::set<uint8_t>{wtp::kInvoke, wtp::kAck, wtp::kAbort, wtp::kSegInvoke, wtp::kNAck}));

  // The Ack variants as tshark reads them: Tok, and PSN TPIs.
  std::string acks = run("tshark -r '" + pcap + "' -Y 'ip.src == 127.0.0.1 && wtp.pdu_type == 3' -T fields -e "
                         "wtp.ack.tvetok -e wtp.tpi.psn 2>/dev/null");
  EXPECT_NE(acks.find("1\t"), std::string::npos) << acks;
  EXPECT_NE(acks.find("\t5"), std::string::npos) << acks;
  // Connectionless: the Get on 9200 decoded as WSP.
  std::string get = run("tshark -r '" + pcap + "' -Y 'udp.dstport == 9200' -T fields -e wsp.pdu_type -e wsp.uri 2>/dev/null");
  EXPECT_EQ(get, "0x40\t" + Rig::url("/cl") + "\n");
}
