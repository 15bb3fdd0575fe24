// The test gateway as a process, for command-line tests of `wap get`: it
// serves a fixed origin on 127.0.0.N (UDP 9200 and 9201), prints N's
// address on standard output and serves until standard input is closed.
// Lines on standard input act on the session last heard from, each answered
// with "done" (or "no session"):
//   disconnect      the gateway ends the session (a class 0 Disconnect)
//   push HEX        a confirmed push of these bytes (an SI document)
//   mmspush HEX     a confirmed push of an MMS PDU, application/vnd.wap.mms-message
//                   for x-wap-application:mms.ua, both as text (as Kannel sends them)
//   cpush PORT HEX  a connectionless push of them to 127.0.0.1:PORT (any
//                   session or none)
//   refuse N        the next N Connects are answered with a Disconnect
//   /small          "hello\n"
//   /big/100000     100,000 bytes of a pattern (patternBody(100000))
//   /big/20000      20,000 bytes of it (too large for one connectionless datagram)
//   /loop           302 to /loop, for ever
//   /silent         never answered (connectionless: the reply an hour later)
//   /lost-once      connectionless: the first request for it is lost
//   /auth           401 Basic realm "test" unless user/pass, then "secret\n"
//   /mms/1, /mms/a%2bb c   an M-Retrieve.conf (transaction id RT-1, a text part "hi")
//   /mmsc           an MMSC: an M-Send.req is answered with an M-Send.conf
//                   (its transaction id, Ok), any other POST with no body
//   anything else   404 without a body
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>

#include "wapgw/udp_gateway.h"

int main() {
  try {
    wapgw::UdpGateway gw;
    gw.with([](wapgw::Gateway& g) {
      wapgw::Origin& o = g.origin();
      o.serve("/small", wapgw::Response::ok(wapgw::bytesOf("hello\n")));
      o.serve("/big/100000", wapgw::Response::ok(wapgw::patternBody(100000)));
      o.serve("/big/20000", wapgw::Response::ok(wapgw::patternBody(20000)));
      o.redirect("/loop", "/loop");
      o.protect("/auth", "test", {"user", "pass"}, wapgw::Response::ok(wapgw::bytesOf("secret\n")));
      wapgw::Response silent = wapgw::Response::ok(wapgw::bytesOf("too late\n"));
      silent.delayMs = 3600 * 1000;
      o.serve("/silent", silent);
      o.serve("/lost-once", wapgw::Response::ok(wapgw::bytesOf("hello\n")));
      const wapgw::Response message =
          wapgw::Response::ok(wapgw::fromHex("8c84985254 2d3100 8d92 85045f5e1000 8483 6869"),
                              "application/vnd.wap.mms-message");
      o.serve("/mms/1", message);
      o.serve("/mms/a%2bb c", message);
      o.handle("/mmsc", [](const wapgw::Request& q) {
        if (q.body.size() < 4 || q.body[1] != 0x80 || q.body[2] != 0x98) return wapgw::Response::ok({});
        wapgw::Bytes conf = {0x8c, 0x81, 0x98};  // M-Send.conf: the M-Send.req's transaction id, Ok
        for (size_t i = 3; i < q.body.size() && q.body[i]; ++i) conf.push_back(q.body[i]);
        for (uint8_t b : {0x00, 0x8d, 0x92, 0x92, 0x80}) conf.push_back(b);
        return wapgw::Response::ok(conf, "application/vnd.wap.mms-message");
      });
      g.options().intercept = [lost = false](const wapgw::Datagram& in, std::vector<wapgw::Datagram>&,
                                             uint32_t) mutable {
        const std::string text(in.bytes.begin(), in.bytes.end());
        if (lost || in.to.port != wapgw::kPortWsp || text.find("/lost-once") == std::string::npos) return false;
        return lost = true;
      };
    });
    std::printf("%s\n", gw.address().c_str());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
      std::istringstream in(line);
      std::string command, hex;  // or the count of refuse, or cpush's port
      in >> command >> hex;
      bool done = gw.with([&](wapgw::Gateway& g) {
        if (command == "cpush") {
          std::string body;
          in >> body;
          const wapgw::Endpoint to{wapgw::ipv4(127, 0, 0, 1), static_cast<uint16_t>(std::stoi(hex))};
          g.connectionlessPush(to, "application/vnd.wap.sic", {}, wapgw::fromHex(body));
          return true;
        }
        if (command == "refuse") {
          g.options().connectAnswer = wapgw::GatewayOptions::ConnectAnswer::Disconnect;
          g.options().otherAnswers = std::stoi(hex);
          return true;
        }
        auto client = g.lastClient();
        if (!client) return false;
        if (command == "disconnect") g.disconnect(*client);
        if (command == "push") g.confirmedPush(*client, "application/vnd.wap.sic", {}, wapgw::fromHex(hex));
        if (command == "mmspush")
          g.confirmedPush(*client, "application/vnd.wap.mms-message",
                          wapgw::wsp::hdr::text("X-Wap-Application-Id", "x-wap-application:mms.ua"),
                          wapgw::fromHex(hex));
        return true;
      });
      std::printf("%s\n", done ? "done" : "no session");
      std::fflush(stdout);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "wapgw_serve: %s\n", e.what());
    return 1;
  }
}
