// WSP PDUs as the test gateway reads (Connect, Get, Post, Disconnect) and
// writes them (ConnectReply, Redirect, Disconnect, Reply, Push,
// ConfirmedPush), with the few encoded header fields the gateway needs.
// Written byte by byte here, not with the library's codec, so the gateway
// never shares a mistake with the client it tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wapgw/bytes.h"

namespace wapgw::wsp {

enum PduType : uint8_t {
  kConnect = 0x01,
  kConnectReply = 0x02,
  kRedirect = 0x03,
  kReply = 0x04,
  kDisconnect = 0x05,
  kPush = 0x06,
  kConfirmedPush = 0x07,
  kGet = 0x40,
  kPost = 0x60,
};

// WSP status bytes (HTTP status in the comment).
constexpr uint8_t kOk = 0x20;            // 200
constexpr uint8_t kMovedPerm = 0x31;     // 301
constexpr uint8_t kFound = 0x32;         // 302
constexpr uint8_t kUnauthorized = 0x41;  // 401
constexpr uint8_t kNotFound = 0x44;      // 404
constexpr uint8_t kServerError = 0x60;   // 500
constexpr uint8_t kBadGateway = 0x62;    // 502

struct Capability {
  uint8_t id = 0;  // the number, without the 0x80 bit
  Bytes value;
};

struct Connect {
  uint8_t version = 0;
  std::vector<Capability> caps;
  Bytes headers;
};
std::optional<Connect> parseConnect(const Bytes& pdu);
// A capability's value as a uintvar (the SDU sizes), or as one byte.
std::optional<uint32_t> capUintvar(const Capability& c);

struct MethodRequest {
  uint8_t method = 0;  // kGet or kPost
  std::string uri;
  Bytes headers;            // the encoded header fields
  Bytes contentType;        // Post: the encoded content type
  Bytes body;               // Post: what follows the headers
};
std::optional<MethodRequest> parseMethod(const Bytes& pdu);

struct Credentials {
  std::string user;
  std::string password;
  friend bool operator==(const Credentials&, const Credentials&) = default;
};
// The Basic credentials of the Authorization field, when the headers hold one.
std::optional<Credentials> basicCredentials(const Bytes& headers);

// A content type field: the well-known byte for the common types, else text.
Bytes contentType(const std::string& type);

// Encoded header fields for Reply headers.
namespace hdr {
Bytes location(const std::string& url);
Bytes wwwAuthenticateBasic(const std::string& realm);
Bytes contentLength(uint32_t n);
Bytes text(const std::string& name, const std::string& value);
}  // namespace hdr

Bytes reply(uint8_t status, const Bytes& contentType, const Bytes& headers, const Bytes& body);
Bytes connectReply(uint32_t sessionId, const Bytes& caps, const Bytes& headers);
Bytes capability(uint8_t id, const Bytes& value);
Bytes redirect(uint8_t flags, uint8_t bearer, uint32_t ip, uint16_t port);
Bytes disconnect(uint32_t sessionId);
// A Push (kPush) or ConfirmedPush (kConfirmedPush) PDU.
Bytes push(uint8_t type, const Bytes& contentType, const Bytes& headers, const Bytes& body);

}  // namespace wapgw::wsp
