// Pages through a link that loses datagrams, in simulated time (the test
// gateway through SimLink, with Kannel's timers): how long each page takes
// when every lost datagram waits for a retransmission timer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace losssoak {

struct Soak {
  std::vector<uint32_t> pageMs;  // each page that arrived whole, in simulated ms, in order
  int failed = 0;                // pages that did not (a negative result)
  int dropped = 0;               // datagrams lost, both ways
  std::string error;
};

// `pages` GETs of a page of `bytes` bytes, one after the other on one
// session, through a link losing `loss` of the datagrams each way (seeded).
Soak run(size_t bytes, int pages, double loss, uint64_t seed);

}  // namespace losssoak
