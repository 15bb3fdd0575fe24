// The test gateway against what Kannel sent in the recorded exchanges
// (captures beside the peer notes): the bytes of its answers, its segment
// and group layout, its timers. Driven by hand, without the client. Then
// the two adapters' own contracts.
#include <gtest/gtest.h>

#include "wapgw/gateway.h"
#include "wapgw/sim_link.h"
#include "wapgw/udp_gateway.h"

using namespace wapgw;

namespace {

const Endpoint kClient{ipv4(127, 0, 0, 1), 40000};

struct Drive {
  Gateway gw;
  uint32_t now = 1000;
  explicit Drive(GatewayOptions o = {}) : gw(std::move(o)) {}
  std::vector<Bytes> in(const Bytes& b, uint16_t port = kPortWtp) {
    return bytesOf(gw.onDatagram(Datagram{kClient, Endpoint{gw.options().ip, port}, b}, now));
  }
  std::vector<Bytes> in(const std::string& h, uint16_t port = kPortWtp) { return in(fromHex(h), port); }
  // Moves the clock to t, running the timers due on the way.
  std::vector<Bytes> at(uint32_t t) {
    std::vector<Bytes> out;
    while (gw.nextDeadline() <= t) {
      now = std::max(now, gw.nextDeadline());
      for (auto& b : bytesOf(gw.onTimer(now))) out.push_back(b);
    }
    now = t;
    return out;
  }
  static std::vector<Bytes> bytesOf(const std::vector<Datagram>& ds) {
    std::vector<Bytes> out;
    for (const auto& d : ds) out.push_back(d.bytes);
    return out;
  }
  void connect() {
    in("0a 00 01 12 01 10 00 00");  // Connect, no capabilities, no headers
    in("18 00 01");
  }
};

std::string hexes(const std::vector<Bytes>& v) {
  std::string s;
  for (const auto& b : v) s += toHex(b, 8) + " | ";
  return s;
}

}  // namespace

TEST(Gateway, ConnectWithTidNewAsKannel) {
  Drive d;
  // b1 of the recording: the Invoke with TIDnew is verified, the Tok lets
  // the ConnectReply go (session 0, no capabilities, Encoding-Version 1.2).
  auto out = d.in("0a 77 72 32 01 10 00 0f 80 80 a9 50 72 6f 62 65 55 41 2f 30 2e 31 00");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], fromHex("1c f7 72"));
  out = d.in("1c 77 72");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0],
            fromHex("12 f7 72 02 00 00 15 45 6e 63 6f 64 69 6e 67 2d 56 65 72 73 69 6f 6e 00 31 2e 32 00"));
  d.in("18 77 72");
  ASSERT_EQ(d.gw.exchanges().size(), 1u);
  EXPECT_EQ(d.gw.exchanges()[0].kind, Exchange::Kind::Connect);
  EXPECT_EQ(d.gw.exchanges()[0].end, Exchange::End::Acked);
}

TEST(Gateway, EchoesCapabilitiesAndRefusesBodiesAboveTheClientSdu) {
  Drive d;
  // Our client's capabilities: SDU 8000/8000, options 0x80, MORs 3 and 1.
  auto out = d.in("0a 00 01 12 01 10 11 00 03 80 be 40 03 81 be 40 02 82 80 02 83 03 02 84 01");
  ASSERT_EQ(out.size(), 1u);
  Bytes want = fromHex("12 80 01 02 00 11 15 03 80 be 40 03 81 be 40 02 82 00 02 83 03 02 84 01");
  EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + static_cast<long>(want.size())), want);
  d.in("18 00 01");
  d.gw.origin().serve("/big", Response::ok(patternBody(8001)));
  out = d.in(Bytes{0x0a, 0x00, 0x02, 0x12, 0x40, 0x04, '/', 'b', 'i', 'g'});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], fromHex("12 80 02 04 62 01 83"));  // 502, empty, as Kannel
}

TEST(Gateway, SegmentedResultInGroupsOfThreeWithNAckAndGroupAcks) {
  Drive d;
  d.connect();
  Bytes body = patternBody(5000);
  d.gw.origin().serve("/big5000", Response::ok(body));
  d.gw.options().enforceClientSdu = false;
  auto out = d.in(Bytes{0x0a, 0x00, 0x02, 0x12, 0x40, 0x08, '/', 'b', 'i', 'g', '5', '0', '0', '0'});
  // Result PSN 0, Segmented Results 1 and 2 (GTR), then it waits.
  ASSERT_EQ(out.size(), 3u) << hexes(out);
  EXPECT_EQ(out[0][0], 0x10);
  EXPECT_EQ(Bytes(out[1].begin(), out[1].begin() + 4), fromHex("30 80 02 01"));
  EXPECT_EQ(Bytes(out[2].begin(), out[2].begin() + 4), fromHex("34 80 02 02"));
  EXPECT_EQ(out[0].size(), 1403u);
  EXPECT_EQ(out[1].size(), 1404u);
  // A NAck for PSN 1: that packet again, with RID.
  auto again = d.in("38 00 02 01 01");
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(Bytes(again[0].begin(), again[0].begin() + 4), fromHex("31 80 02 01"));
  EXPECT_EQ(Bytes(again[0].begin() + 4, again[0].end()), Bytes(out[1].begin() + 4, out[1].end()));
  // The group Ack (PSN TPI 2) lets the last packet go, with TTR.
  auto last = d.in("98 00 02 19 02");
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(Bytes(last[0].begin(), last[0].begin() + 4), fromHex("32 80 02 03"));
  Bytes pdu(out[0].begin() + 3, out[0].end());
  for (const auto& p : {out[1], out[2], last[0]}) pdu.insert(pdu.end(), p.begin() + 4, p.end());
  EXPECT_EQ(pdu, wsp::reply(wsp::kOk, wsp::contentType("text/plain"), {}, body));
  d.in("99 00 02 03 13 04 19 6c");  // our client's group Ack form
  EXPECT_EQ(d.gw.lastFor("/big5000")->end, Exchange::End::Acked);
}

TEST(Gateway, ReassemblesASegmentedInvokeWithGroupAcks) {
  Drive d;
  d.connect();
  Bytes body = patternBody(3000);
  Bytes pdu{0x60, 0x05, 0x01, '/', 'e', 'c', 'h', 'o', 0x83};  // Post /echo text/plain
  pdu.insert(pdu.end(), body.begin(), body.end());
  d.gw.origin().serve("/echo", Response::ok(bytesOf("got it")));
  // As our client sends it: the Invoke alone is the first group (GTR).
  auto part = [&](int i) {
    auto from = pdu.begin() + i * 800;
    return Bytes(from, i == 3 ? pdu.end() : from + 800);
  };
  auto out = d.in(wtp::invoke(0x0002, 2, false, true, part(0), false, true, false));
  EXPECT_EQ(out, std::vector<Bytes>{fromHex("98 80 02 19 00")});
  // PSN 2 ends the next group while PSN 1 is missing: a NAck for it.
  out = d.in(wtp::segInvoke(0x0002, 2, true, false, false, part(2)));
  EXPECT_EQ(out, std::vector<Bytes>{fromHex("38 80 02 01 01")});
  out = d.in(wtp::segInvoke(0x0002, 1, false, false, true, part(1)));
  EXPECT_EQ(out, std::vector<Bytes>{fromHex("98 80 02 19 02")});
  out = d.in(wtp::segInvoke(0x0002, 3, false, true, false, part(3)));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0], 0x12);  // the Result answers the last group
  ASSERT_EQ(d.gw.origin().requests().size(), 1u);
  EXPECT_EQ(d.gw.origin().requests()[0].body, body);
}

TEST(Gateway, ResendsEverySevenSecondsThenAborts) {
  Drive d;
  d.connect();
  d.gw.origin().serve("/small", Response::ok(bytesOf("hi")));
  d.in(Bytes{0x0a, 0x00, 0x02, 0x12, 0x40, 0x06, '/', 's', 'm', 'a', 'l', 'l'});
  std::vector<Bytes> resent;
  for (uint32_t t = 8000; t <= 1000 + 9 * 7000; t += 7000)
    for (auto& b : d.at(t)) resent.push_back(b);
  ASSERT_EQ(resent.size(), 9u) << hexes(resent);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(resent[i][0], 0x13) << i;  // Result with RID
  EXPECT_EQ(resent[8], fromHex("20 80 02 08"));                     // provider Abort, NORESPONSE
  EXPECT_EQ(d.gw.lastFor("/small")->end, Exchange::End::GaveUp);
}

TEST(Gateway, HoldOnAcksWhileTheOriginIsSlow) {
  Drive d;
  d.connect();
  Response slow = Response::ok(bytesOf("late"));
  slow.delayMs = 10000;
  d.gw.origin().serve("/slow", slow);
  EXPECT_TRUE(d.in(Bytes{0x0a, 0x00, 0x02, 0x12, 0x40, 0x05, '/', 's', 'l', 'o', 'w'}).empty());
  auto out = d.at(1000 + 10000);
  ASSERT_EQ(out.size(), 3u) << hexes(out);
  EXPECT_EQ(out[0], fromHex("18 80 02"));
  EXPECT_EQ(out[1], fromHex("18 80 02"));
  EXPECT_EQ(out[2][0], 0x12);
  EXPECT_EQ(d.gw.lastFor("/slow")->holdOns, 2);
}

TEST(Gateway, ConnectionlessAndSessionlessRequests) {
  Drive d;
  d.gw.origin().serve("/x", Response::ok(bytesOf("ab")));
  auto out = d.in(Bytes{0x21, 0x40, 0x02, '/', 'x'}, kPortWsp);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], fromHex("21 04 20 01 83 61 62"));
  d.gw.options().connectionlessPduType = wsp::kPush;
  EXPECT_EQ(d.in(Bytes{0x22, 0x40, 0x02, '/', 'x'}, kPortWsp)[0], fromHex("22 06 20 01 83 61 62"));
  // A method without a session: aborted as Kannel does (user, DISCONNECT).
  out = d.in(Bytes{0x0a, 0x00, 0x09, 0x12, 0x40, 0x02, '/', 'x'});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], fromHex("21 80 09 e1"));
}

TEST(Gateway, ConfirmedPushIsResentUntilAcknowledged) {
  Drive d;
  d.connect();
  d.gw.confirmedPush(kClient, "application/vnd.wap.sic", {}, bytesOf("si"));
  auto out = d.at(1000);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(Bytes(out[0].begin(), out[0].begin() + 6), fromHex("0e 00 00 31 07 01"));
  auto again = d.at(5000);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(Bytes(again[0].begin(), again[0].begin() + 4), fromHex("0f 00 00 31"));
  // TID verification answered, with RID as Kannel does; from then on the
  // Tok Ack is what is resent.
  EXPECT_EQ(d.in("1c 80 00"), std::vector<Bytes>{fromHex("1d 00 00")});
  EXPECT_EQ(d.at(9000), std::vector<Bytes>{fromHex("1d 00 00")});
  d.in("18 80 00");
  EXPECT_TRUE(d.at(20000).empty());
  EXPECT_EQ(d.gw.exchanges().back().end, Exchange::End::Acked);
}


// p13 of the recording: the confirmed push Kannel held, byte for byte,
// with the headers it gave it (Accept-Encoding, the initiator's User-Agent,
// Content-Length). Held pushes go out together after the ConnectReply, all
// with TID 0; each Ack (or Tve) for TID 0 goes to the oldest open push.
TEST(Gateway, HeldPushesGoOutAsKannelsBurst) {
  const Bytes kannel = fromHex(
      "0e 00 00 31 07 21 ae 82 69 64 65 6e 74 69 74 79 00 a9 50 79 74 68 6f 6e 2d 75 72 6c 6c 69 62 2f 33 2e 31 31 00 "
      "8d c0 02 05 6a 00 45 c6 0c 03 31 32 37 2e 30 2e 30 2e 31 3a 31 38 30 38 30 2f 73 6d 61 6c 6c 00 11 03 31 40 70 "
      "72 6f 62 65 00 0a c3 07 20 24 01 02 03 04 05 08 01 03 50 72 6f 62 65 20 53 49 00 01 01");
  const Bytes headers(kannel.begin() + 7, kannel.begin() + 39);
  const Bytes body(kannel.begin() + 39, kannel.end());
  GatewayOptions o;
  o.everyPushTidZero = true;
  Drive d(o);
  for (int i = 0; i < 3; ++i) d.gw.holdConfirmedPush(kClient.ip, "application/vnd.wap.sic", headers, body);
  EXPECT_TRUE(d.at(2000).empty());  // no session yet
  d.in("0a 00 01 12 01 10 00 00");  // the ConnectReply goes, the pushes follow at once
  auto burst = d.at(d.now);
  ASSERT_EQ(burst.size(), 3u);
  for (const Bytes& b : burst) EXPECT_EQ(b, kannel);
  d.in("18 00 01");
  // The Tve goes to the first push, which answers with Tok; its Ack ends it.
  EXPECT_EQ(d.in("1c 80 00"), std::vector<Bytes>{fromHex("1d 00 00")});
  d.in("18 80 00");
  auto pushes = [&] {
    std::vector<Exchange::End> ends;
    for (const Exchange& e : d.gw.exchanges())
      if (e.kind == Exchange::Kind::ConfirmedPush) ends.push_back(e.end);
    return ends;
  };
  EXPECT_EQ(pushes(), (std::vector<Exchange::End>{Exchange::End::Acked, Exchange::End::Open, Exchange::End::Open}));
  // 4 s on, the two open ones are resent with RID; the next Ack ends the second.
  auto resent = d.at(d.now + 4000);
  ASSERT_EQ(resent.size(), 2u);
  EXPECT_EQ(resent[0][0], 0x0f);
  d.in("18 80 00");
  EXPECT_EQ(pushes(), (std::vector<Exchange::End>{Exchange::End::Acked, Exchange::End::Acked, Exchange::End::Open}));
  EXPECT_EQ(d.gw.exchanges().back().request.body, body);
}
// The seam as the client sees it through the simulated link: a datagram
// larger than the buffer comes back with its full length (as recv with
// MSG_TRUNC), and a wait moves the clock to the next datagram or the timeout.
TEST(SimLink, ReceiveGivesTheFullLengthAndWaitMovesTheClock) {
  Gateway gw;
  Response late = Response::ok(patternBody(300));
  late.delayMs = 500;
  gw.origin().serve("/late", late);
  SimLink link(gw, 1000);
  int32_t s = 0;
  ASSERT_EQ(SimLink::seamOpen(&link, gw.options().ip, kPortWsp, &s), 0);
  Bytes get{0x07, 0x40, 0x05, '/', 'l', 'a', 't', 'e'};
  ASSERT_EQ(SimLink::seamSend(&link, s, get.data(), static_cast<int32_t>(get.size())), 8);
  EXPECT_EQ(SimLink::seamWait(&link, &s, 1, 100), 0);
  EXPECT_EQ(link.now(), 1100u);
  EXPECT_EQ(SimLink::seamWait(&link, &s, 1, 1000), 1);
  EXPECT_EQ(link.now(), 1502u);  // the origin's 500 ms and a millisecond each way
  uint8_t buf[100];
  int32_t n = SimLink::seamRecv(&link, s, buf, sizeof buf);
  EXPECT_EQ(n, 1 + 4 + 300);
  EXPECT_EQ(Bytes(buf, buf + 5), fromHex("07 04 20 01 83"));
}

TEST(UdpGateway, ConnectionlessPushArrivesOnItsPushPort) {
  UdpGateway udp;
  EXPECT_EQ(udp.ip() >> 24, 127u);
  Bytes si = fromHex("02 05 6a 00 45 c6 0c 03 78 00 01 01");
  udp.with([&](Gateway& g) { g.connectionlessPush(Endpoint{udp.ip(), kPortPush}, "application/vnd.wap.sic", {}, si, 1); });
  auto got = udp.receivePush(5000);
  ASSERT_TRUE(got);
  Bytes want{0x01, wsp::kPush, 0x01, 0xAE};  // TID, Push, headers length, SI as Kannel sends it
  want.insert(want.end(), si.begin(), si.end());
  EXPECT_EQ(*got, want);
}
