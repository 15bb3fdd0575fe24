// Capture records in, pcap out.
#include "capture.h"

namespace wap {

namespace {

// Emits only the low 16 bits, high byte first: 0x1234 becomes 12 34. The IPv4 and UDP headers use
// this order, while the pcap file's own fields go through the little-endian pair below.
void put16be(std::string& out, uint32_t v) {
  out += static_cast<char>((v >> 8) & 0xFF);
  out += static_cast<char>(v & 0xFF);
}

void put32be(std::string& out, uint32_t v) {
  put16be(out, v >> 16);
  put16be(out, v & 0xFFFF);
}

void put32le(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put16le(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// The Internet checksum's running sum of big-endian 16-bit words.
uint32_t sum16(const uint8_t* p, size_t n, uint32_t sum = 0) {
  // The test i + 1 < n keeps n = 0 from wrapping. The largest segment, 65515 bytes, adds at most
  // 32758 words of 0xFFFF, about 2.15e9, so 32 bits hold the sum without folding on the way.
  for (size_t i = 0; i + 1 < n; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero: 0x41 adds 0x4100.
  if (n % 2) sum += static_cast<uint32_t>(p[n - 1] << 8);
  return sum;
}

// The loop is needed because adding the carries can carry again: 0x2FFFE gives 0x10000, then 1,
// and the complement is 0xFFFE.
uint16_t fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

bool allBytes(const uint8_t* p, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != value) return false;
  return true;
}

}  // namespace

// Walks the buffer one record at a time and stops at the first fault, keeping the records before
// it. An empty buffer is complete with no records.
CaptureScan readCapture(const uint8_t* data, size_t length) {
  CaptureScan scan;
  auto fault = [&](size_t at, const char* what) {
    scan.complete = false;
    scan.faultOffset = at;
    scan.fault = what;
    return scan;
  };
  for (size_t at = 0; at < length;) {
    if (length - at < 16) return fault(at, "a record head cut short");
    const uint8_t* head = data + at;
    const uint8_t marker = head[0];
    if ((marker != 0xEE && marker != 0xFF) || !allBytes(head, 4, marker) || !allBytes(head + 8, 8, marker))
      return fault(at, "no record marker");
    if (head[6] != (marker == 0xEE ? 0 : 1) || head[7] != 1) return fault(at, "a record head that does not match");
    const size_t n = head[4] | static_cast<size_t>(head[5]) << 8;
    if (n > kMaxUdpPayload) return fault(at, "a datagram longer than UDP carries");
    // A datagram of 20 bytes gets 12 of padding; one of 32 gets none, and allBytes accepts the
    // empty run.
    const size_t padding = n % 16 ? 16 - n % 16 : 0;
    // The head check above ensured 16 bytes from here, so the subtraction cannot wrap. This must
    // come before the padding is read.
    if (length - at - 16 < n + padding) return fault(at, "a datagram cut short");
    if (!allBytes(head + 16 + n, padding, 0xFF)) return fault(at + 16 + n, "padding that is not 0xFF");
    // Nothing is copied, so the caller's buffer must outlive the scan's records.
    scan.records.push_back(CaptureRecord{marker == 0xEE, head + 16, n});
    at += 16 + n + padding;
  }
  return scan;
}

std::string writePcap(const std::vector<CaptureRecord>& records, const PcapEnds& ends) {
  std::string out;
  put32le(out, 0xA1B2C3D4);  // microsecond timestamps
  put16le(out, 2);
  put16le(out, 4);
  put32le(out, 0);  // GMT
  put32le(out, 0);
  put32le(out, 65535);  // snapshot length
  put32le(out, 101);    // LINKTYPE_RAW: IPv4 packets as they are
  const uint32_t start = 1704067200;  // 2024-01-01 00:00:00 UTC
  uint32_t index = 0;
  for (const CaptureRecord& r : records) {
    const uint32_t srcIp = r.sent ? ends.handsetIp : ends.gatewayIp, dstIp = r.sent ? ends.gatewayIp : ends.handsetIp;
    const uint16_t srcPort = r.sent ? ends.handsetPort : ends.gatewayPort;
    const uint16_t dstPort = r.sent ? ends.gatewayPort : ends.handsetPort;
    const auto udpLength = static_cast<uint32_t>(8 + r.length);
    std::string packet;
    packet += "\x45";  // IPv4, 20-byte header
    packet += '\0';
    // The largest datagram gives 20 + 8 + 65507 = 65535, which just fits the 16-bit field.
    put16be(packet, 20 + udpLength);
    put16be(packet, index & 0xFFFF);  // identification
    put16be(packet, 0x4000);          // don't fragment
    packet += static_cast<char>(64);  // TTL
    packet += static_cast<char>(17);  // UDP
    // The field has to be zero while the header is summed; the result is patched into bytes 10 and
    // 11.
    put16be(packet, 0);               // checksum, below
    put32be(packet, srcIp);
    put32be(packet, dstIp);
    const uint16_t ipSum = fold(sum16(reinterpret_cast<const uint8_t*>(packet.data()), 20));
    packet[10] = static_cast<char>(ipSum >> 8);
    packet[11] = static_cast<char>(ipSum & 0xFF);
    put16be(packet, srcPort);
    put16be(packet, dstPort);
    put16be(packet, udpLength);
    put16be(packet, 0);
    packet.append(reinterpret_cast<const char*>(r.data), r.length);
    // UDP checksum over the pseudo-header (addresses, protocol, length) and the segment.
    uint32_t sum = (srcIp >> 16) + (srcIp & 0xFFFF) + (dstIp >> 16) + (dstIp & 0xFFFF) + 17 + udpLength;
    uint16_t udpSum = fold(sum16(reinterpret_cast<const uint8_t*>(packet.data()) + 20, udpLength, sum));
    if (udpSum == 0) udpSum = 0xFFFF;  // 0 would mean "no checksum"
    // The UDP checksum sits 6 bytes into the UDP header, at 20 + 6 in the packet.
    packet[26] = static_cast<char>(udpSum >> 8);
    packet[27] = static_cast<char>(udpSum & 0xFF);
    // Record 150 falls at 1500000 microseconds, written as start + 1 second and 500000.
    const uint64_t micros = uint64_t{index} * 10000;
    put32le(out, static_cast<uint32_t>(start + micros / 1000000));
    put32le(out, static_cast<uint32_t>(micros % 1000000));
    // Captured and original length are equal, as no packet is truncated.
    put32le(out, static_cast<uint32_t>(packet.size()));
    put32le(out, static_cast<uint32_t>(packet.size()));
    out += packet;
    ++index;
  }
  return out;
}

}  // namespace wap
