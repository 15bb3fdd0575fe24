// Capture files of the client ("WapSim1.bin") and their conversion to pcap.
// Pure functions over byte buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wap {

// One datagram of a capture file; data points into the file's bytes.
struct CaptureRecord {
  bool sent;  // by the client (marker 0xEE), else received (0xFF)
  const uint8_t* data;
  size_t length;
};

struct CaptureScan {
  std::vector<CaptureRecord> records;  // the whole records before any fault
  bool complete = true;                // false: a fault at faultOffset
  size_t faultOffset = 0;
  std::string fault;  // what is wrong there
};

// The largest datagram an IPv4 packet carries.
constexpr size_t kMaxUdpPayload = 65507;

// Reads the records: a 16-byte head (four marker bytes, the length low byte
// first, the direction, the value 1, eight marker bytes), the datagram, and
// 0xFF padding up to the next multiple of 16. A datagram longer than
// kMaxUdpPayload is a fault.
CaptureScan readCapture(const uint8_t* data, size_t length);

// The two ends every datagram is put between; addresses in host byte order.
struct PcapEnds {
  uint32_t handsetIp;
  uint16_t handsetPort;
  uint32_t gatewayIp;
  uint16_t gatewayPort;
};

// A classic pcap file (LINKTYPE_RAW: each packet an IPv4 header, a UDP
// header and the datagram) of the records in order, sent ones from the
// handset to the gateway, received ones back; timestamps are made up, one
// packet every 10 ms from 2024-01-01 00:00:00 UTC. Records must not be
// longer than kMaxUdpPayload.
std::string writePcap(const std::vector<CaptureRecord>& records, const PcapEnds& ends);

}  // namespace wap
