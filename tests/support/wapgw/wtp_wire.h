// WTP PDUs as the test gateway reads and writes them: one parser for every
// PDU kind (with its TPIs) and one builder per kind. TIDs are taken and
// given exactly as they stand on the wire; the side that answers a
// transaction inverts the top bit (see `answerTid`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wapgw/bytes.h"

namespace wapgw::wtp {

enum Type : uint8_t {
  kInvoke = 1,
  kResult = 2,
  kAck = 3,
  kAbort = 4,
  kSegInvoke = 5,
  kSegResult = 6,
  kNAck = 7,
};

// Abort types and the provider reasons the gateway sends.
constexpr uint8_t kAbortProvider = 0;
constexpr uint8_t kAbortUser = 1;
constexpr uint8_t kReasonNoResponse = 0x08;  // retransmissions ran out
constexpr uint8_t kReasonDisconnect = 0xE1;  // WSP: the session is gone

struct Pdu {
  uint8_t type = 0;
  bool con = false;
  bool gtr = false;
  bool ttr = false;
  bool rid = false;
  uint16_t tid = 0;
  // Invoke
  uint8_t version = 0;
  bool tidNew = false;
  bool userAck = false;
  uint8_t tclass = 0;
  // Ack: the Tve/Tok bit
  bool tve = false;
  // Abort
  uint8_t abortType = 0;
  uint8_t abortReason = 0;
  // Segmented Invoke / Segmented Result
  uint8_t psn = 0;
  // NAck: the PSNs asked for
  std::vector<uint8_t> missing;
  // TPIs understood; the others are stepped over
  std::optional<uint8_t> tpiPsn;
  std::optional<uint32_t> tpiMaxGroup;
  // the bytes after the fixed header and the TPIs
  Bytes data;
};

// nullopt for a datagram that is not one well-formed WTP PDU (too short,
// TPIs running past the end, type 0 or 8..15).
std::optional<Pdu> parse(const Bytes& datagram);
// One line for logs and failure messages: "Ack tid=0x8001 tve psn=2".
std::string describe(const Pdu& pdu);
const char* typeName(uint8_t type);

inline uint16_t answerTid(uint16_t tid) { return static_cast<uint16_t>(tid ^ 0x8000); }

Bytes invoke(uint16_t tid, uint8_t tclass, bool tidNew, bool userAck, const Bytes& data, bool rid = false,
             bool gtr = true, bool ttr = true);
Bytes result(uint16_t tid, bool gtr, bool ttr, bool rid, const Bytes& data);
Bytes segResult(uint16_t tid, uint8_t psn, bool gtr, bool ttr, bool rid, const Bytes& data);
Bytes segInvoke(uint16_t tid, uint8_t psn, bool gtr, bool ttr, bool rid, const Bytes& data);
// An Ack; with psn, a group Ack carrying the PSN TPI.
Bytes ack(uint16_t tid, bool tve, bool rid, std::optional<uint8_t> psn = std::nullopt);
Bytes abort(uint16_t tid, uint8_t type, uint8_t reason);
Bytes nack(uint16_t tid, bool rid, const std::vector<uint8_t>& psns);
// One datagram of several PDUs: 0x00, then each PDU after its length in
// WTP's form (one octet below 128, else two: bit 7 set, 15 bits).
Bytes concatenation(const std::vector<Bytes>& pdus);

}  // namespace wapgw::wtp
