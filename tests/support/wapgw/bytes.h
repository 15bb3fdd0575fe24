// Bytes, endpoints and datagrams as the test gateway and its adapters pass
// them around.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wapgw {

using Bytes = std::vector<uint8_t>;

// An IPv4 address (host order) and a UDP port.
struct Endpoint {
  uint32_t ip = 0;
  uint16_t port = 0;
  friend bool operator==(const Endpoint&, const Endpoint&) = default;
  friend bool operator<(const Endpoint& a, const Endpoint& b) {
    return a.ip != b.ip ? a.ip < b.ip : a.port < b.port;
  }
};

struct Datagram {
  Endpoint from;
  Endpoint to;
  Bytes bytes;
};

constexpr uint16_t kPortWsp = 9200;   // connectionless WSP
constexpr uint16_t kPortWtp = 9201;   // WSP over WTP
constexpr uint16_t kPortPush = 2948;  // connectionless push to the handset

constexpr uint32_t ipv4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
  return (uint32_t{a} << 24) | (uint32_t{b} << 16) | (uint32_t{c} << 8) | d;
}
std::string dotted(uint32_t ip);

// "0a 1b ff" (any separators) to bytes, and back.
Bytes fromHex(const std::string& text);
std::string toHex(const uint8_t* data, size_t n, size_t max = 64);
inline std::string toHex(const Bytes& b, size_t max = 64) { return toHex(b.data(), b.size(), max); }

inline Bytes bytesOf(const std::string& s) { return Bytes(s.begin(), s.end()); }

// WSP uintvar: append, and read at `at` (false when malformed or cut).
void putUintvar(Bytes& out, uint32_t value);
bool readUintvar(const Bytes& in, size_t& at, uint32_t& value);

// Deterministic test content: `n` bytes of numbered lines, so a lost,
// repeated or misplaced segment shows in a comparison.
Bytes patternBody(size_t n, uint32_t salt = 0);

// 32-bit FNV-1a, for short summaries of long bodies.
uint32_t fnv1a(const Bytes& b);

}  // namespace wapgw
