// The datagrams of a run as the client's side saw them, and a pcap file of
// them (raw IPv4/UDP) for tshark.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wapgw/bytes.h"

namespace wapgw {

struct TraceRecord {
  uint32_t atMs = 0;
  bool fromClient = false;
  Endpoint from;
  Endpoint to;
  Bytes bytes;
};

// Writes the records as UDP datagrams between their endpoints; false when
// the file cannot be written.
bool writePcap(const std::string& path, const std::vector<TraceRecord>& records);

}  // namespace wapgw
