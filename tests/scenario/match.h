// Predicates over datagrams, for scripted faults and for reading the
// gateway's wire record.
#pragma once

#include <algorithm>
#include <string>

#include "wapgw/wtp_wire.h"

namespace scenario {

inline bool contains(const wapgw::Bytes& b, const std::string& text) {
  return std::search(b.begin(), b.end(), text.begin(), text.end()) != b.end();
}

// A WTP Invoke whose PDU names this path.
inline auto invokeFor(const std::string& path) {
  return [path](const wapgw::Bytes& b) {
    auto p = wapgw::wtp::parse(b);
    return p && p->type == wapgw::wtp::kInvoke && contains(p->data, path);
  };
}

// The packet with this PSN of a segmented result (PSN 0 is the Result).
inline auto resultPacket(uint8_t psn) {
  return [psn](const wapgw::Bytes& b) {
    auto p = wapgw::wtp::parse(b);
    if (!p) return false;
    return psn == 0 ? p->type == wapgw::wtp::kResult : p->type == wapgw::wtp::kSegResult && p->psn == psn;
  };
}

}  // namespace scenario
