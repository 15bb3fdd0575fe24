// wap capture2pcap: a capture file of the client as a pcap file that tshark
// and Wireshark dissect as WTP and WSP.
#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "capture.h"
#include "command.h"

namespace {

// Turns a capture into a pcap in one pass held in memory. Options first fill a set of packet
// endpoints, then the input is read whole, scanned into records and rendered with those endpoints
// as a single string that is written out at once. Nothing is read or written until the options and
// both operands have been checked. A scan that stops early still yields the records before the
// fault, so output and an error can both result from one run.
constexpr const char* kHandsetIp = "10.0.0.2";
constexpr uint16_t kHandsetPort = 49152;

// Gives the address in host byte order, with the first octet in the top byte. On failure ip is
// left as it was. inet_pton takes dotted decimal only, so a host name fails here.
bool parseIpv4(const char* text, uint32_t& ip) {
  in_addr a{};
  if (inet_pton(AF_INET, text, &a) != 1) return false;
  ip = ntohl(a.s_addr);
  return true;
}

int runCapture2Pcap(int argc, char** argv) {
  // Starting at 1000 keeps these values clear of the character codes that option parsing also
  // returns.
  enum { kPort = 1000, kGateway };
  static const option kLong[] = {{"port", required_argument, nullptr, kPort},
                                 {"gateway", required_argument, nullptr, kGateway},
                                 {nullptr, 0, nullptr, 0}};
  wap::Args args(argc, argv, "", kLong);
  wap::PcapEnds ends{};
  // The defaults go in before the option loop, so each option replaces just its own field and the
  // last of a repeated option wins.
  parseIpv4(kHandsetIp, ends.handsetIp);
  ends.handsetPort = kHandsetPort;
  parseIpv4(wap::kDefaultGateway, ends.gatewayIp);
  ends.gatewayPort = 9201;
  for (int c; (c = args.next()) != -1;) {
    long port = 0;
    if (c == kPort) {
      // parseNumber must run first, as it sets port for the comparisons. 80 is within the range
      // but fails them; a value that passes fits the 16-bit cast below.
      if (!wap::parseNumber(args.value(), 0, 65535, port) || (port != 9200 && port != 9201 && port != 2948))
        return wap::usageError(std::string("--port must be 9201, 9200 or 2948, not '") + args.value() + "'");
      ends.gatewayPort = static_cast<uint16_t>(port);
    } else if (c == kGateway) {
      if (!parseIpv4(args.value(), ends.gatewayIp))
        return wap::usageError(std::string("--gateway takes an IPv4 address, not '") + args.value() + "'");
    } else {
      return wap::kExitUsage;
    }
  }
  const auto files = args.operands();
  if (files.size() != 2)
    return wap::usageError("usage: wap capture2pcap [--port 9201|9200|2948] [--gateway IP] IN OUT.pcap "
                           "(see wap capture2pcap --help)");
  std::string capture;
  if (!wap::readInput(files[0], capture)) return wap::kExitUsage;
  const wap::CaptureScan scan = wap::readCapture(reinterpret_cast<const uint8_t*>(capture.data()), capture.size());
  // Gives up only if the fault comes before the first record. A complete scan with no records goes
  // on to writePcap.
  if (!scan.complete && scan.records.empty())
    return wap::usageError(std::string(files[0]) + ": not a capture file: " + scan.fault + " at offset " +
                           std::to_string(scan.faultOffset));
  const std::string pcap = wap::writePcap(scan.records, ends);
  if (!wap::writeOutput(files[1], pcap.data(), pcap.size())) return wap::kExitFailure;
  // Checked after the write so that the salvaged records are kept: with a fault after three
  // records, those three are in the output and the message counts them. A failed write returns
  // earlier, without reporting the fault.
  if (!scan.complete)
    return wap::usageError(std::string(files[0]) + ": " + scan.fault + " at offset " +
                           std::to_string(scan.faultOffset) + "; converted the " +
                           std::to_string(scan.records.size()) + (scan.records.size() == 1 ? " record" : " records") +
                           " before it");
  return wap::kExitOk;
}

const char* const kHelp =
    "Converts the capture file IN (WapSim1.bin, as `wap get --capture` or\n"
    "fnWAP_SetCapture(1) writes it; '-' for standard input) into the pcap file\n"
    "OUT ('-' for standard output). The records hold direction and data but no\n"
    "addresses or times, so each becomes a UDP datagram between the made-up\n"
    "handset 10.0.0.2:49152 and the gateway on the connection type's port, in\n"
    "record order, one every 10 ms from 2024-01-01 00:00:00 UTC; tshark and\n"
    "Wireshark dissect port 9201 as WTP, 9200 and 2948 as connectionless WSP.\n"
    "The datagrams hold URLs, headers, bodies and Basic credentials in the clear.\n"
    "\n"
    "Options:\n"
    "  --port 9201|9200|2948  the connection type of the capture (9201)\n"
    "  --gateway IP           the gateway's address in the packets (" WAP_DEFAULT_GATEWAY ",\n"
    "                         the gateway of wap get)\n"
    "  -h, --help             this text\n"
    "\n"
    "Exit status:\n"
    "  0  converted\n"
    "  1  OUT could not be written\n"
    "  2  bad usage, an unreadable IN, or IN not a capture file; a capture whose\n"
    "     end is damaged is converted up to the damage and exits 2 naming it\n";

}  // namespace

WAP_COMMAND("capture2pcap", "[--port 9201|9200|2948] [--gateway IP] IN OUT.pcap",
            "convert a capture file of the client (WapSim1.bin) to pcap for tshark and Wireshark", kHelp,
            runCapture2Pcap);
