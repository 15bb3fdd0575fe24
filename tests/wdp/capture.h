// Reads the recorded gateway exchanges in tests/wsp/client/fixtures.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wdp/fake_io.h"

struct Datagram {
  bool fromGateway;
  Bytes bytes;    // all of it, or the leading bytes of a long datagram ("...")
  size_t length;  // the datagram's real length
};

// The datagrams of the scenario whose header line starts with "## <id>".
inline std::vector<Datagram> loadScenario(const std::string& file, const std::string& id) {
  std::ifstream in(std::string(WAPSTACK_SOURCE_DIR) + "/tests/wsp/client/fixtures/" + file);
  std::vector<Datagram> out;
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0 && line.size() > 3 && line[3] != ' ') {
      on = line.rfind("## " + id, 0) == 0;
      continue;
    }
    if (!on || line.size() < 3) continue;
    bool gw = line.rfind("<S", 0) == 0;
    if (!gw && line.rfind("C>", 0) != 0) continue;
    std::string body = line.substr(2);
    size_t hash = body.find('#');
    if (hash != std::string::npos) body = body.substr(0, hash);
    std::istringstream fields(body);
    size_t length = 0;
    fields >> length;
    std::string rest((std::istreambuf_iterator<char>(fields)), std::istreambuf_iterator<char>());
    size_t dots = rest.find("...");
    if (dots != std::string::npos) rest = rest.substr(0, dots);
    out.push_back(Datagram{gw, hex(rest), length});
  }
  return out;
}

// A gateway datagram re-addressed to our transaction: the TID the gateway
// sends is ours with the top bit inverted.
inline Bytes forTid(Bytes b, uint16_t tid) {
  if (b.size() >= 3) {
    uint16_t t = tid ^ 0x8000;
    b[1] = static_cast<uint8_t>(t >> 8);
    b[2] = static_cast<uint8_t>(t & 0xFF);
  }
  return b;
}
