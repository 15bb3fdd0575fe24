/*
 * Writes recorded datagrams as a pcap capture, wrapping each in made-up IPv4 and UDP headers
 * because the trace keeps only endpoints and payload.
 */
#include "wapgw/trace.h"

#include <fstream>

namespace wapgw {
namespace {

// Packet headers are built in network order, high byte first, while the le functions write the
// capture's own fields low byte first.
void put16(Bytes& v, uint32_t x) {
  v.push_back(static_cast<uint8_t>(x >> 8));
  v.push_back(static_cast<uint8_t>(x));
}
void put32(Bytes& v, uint32_t x) {
  put16(v, x >> 16);
  put16(v, x & 0xFFFF);
}
void le32(std::ofstream& out, uint32_t x) {
  for (int i = 0; i < 4; ++i) out.put(static_cast<char>((x >> (8 * i)) & 0xFF));
}
void le16(std::ofstream& out, uint16_t x) {
  out.put(static_cast<char>(x & 0xFF));
  out.put(static_cast<char>(x >> 8));
}

Bytes ipv4Udp(const TraceRecord& r, uint16_t id) {
  Bytes ip{0x45, 0};
  put16(ip, static_cast<uint32_t>(20 + 8 + r.bytes.size()));
  put16(ip, id);
  put16(ip, 0);
  ip.push_back(64);
  ip.push_back(17);
  // The checksum field must be zero while the header is summed; the result goes into bytes 10 and
  // 11 below.
  put16(ip, 0);
  put32(ip, r.from.ip);
  put32(ip, r.to.ip);
  uint32_t sum = 0;
  // Runs once the addresses are in, over the 20 header bytes only; carries are then folded back
  // until the sum fits 16 bits.
  for (size_t k = 0; k < 20; k += 2) sum += static_cast<uint32_t>(ip[k] << 8 | ip[k + 1]);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  ip[10] = static_cast<uint8_t>(~sum >> 8);
  ip[11] = static_cast<uint8_t>(~sum);
  put16(ip, r.from.port);
  put16(ip, r.to.port);
  put16(ip, static_cast<uint32_t>(8 + r.bytes.size()));
  put16(ip, 0);  // no UDP checksum
  ip.insert(ip.end(), r.bytes.begin(), r.bytes.end());
  return ip;
}

}  // namespace

bool writePcap(const std::string& path, const std::vector<TraceRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  if (!out) return false;
  le32(out, 0xA1B2C3D4);
  le16(out, 2);
  le16(out, 4);
  le32(out, 0);
  le32(out, 0);
  le32(out, 65535);
  le32(out, 101);  // raw IP
  uint16_t id = 1;
  for (const TraceRecord& r : records) {
    Bytes d = ipv4Udp(r, id++);
    le32(out, r.atMs / 1000);
    // The fraction is in microseconds: 1502 ms becomes 1 s and 502000.
    le32(out, (r.atMs % 1000) * 1000);
    // Captured and original length are equal, as packets are stored whole.
    le32(out, static_cast<uint32_t>(d.size()));
    le32(out, static_cast<uint32_t>(d.size()));
    out.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
  }
  return static_cast<bool>(out);
}

}  // namespace wapgw
