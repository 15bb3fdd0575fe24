// Seeded fault injection for one direction of a link: each datagram may be
// dropped, duplicated, held back (so later ones overtake it), cut short or
// have a byte changed, with the given probabilities, from a deterministic
// PRNG. Scripted drops name exactly which datagrams are lost.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "wapgw/bytes.h"

namespace wapgw {

// splitmix64: small, fast, and the same sequence on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next();
  bool chance(double p) { return p > 0 && (next() >> 11) * 0x1.0p-53 < p; }
  uint32_t below(uint32_t n) { return n ? static_cast<uint32_t>(next() % n) : 0; }

 private:
  uint64_t state_;
};

struct FaultRates {
  double drop = 0;
  double duplicate = 0;
  double reorder = 0;    // held back 1..reorderMaxMs
  double truncate = 0;   // cut to a random shorter length
  double corrupt = 0;    // one byte changed
  uint32_t reorderMaxMs = 400;
};

class Faults {
 public:
  explicit Faults(uint64_t seed = 1) : rng_(seed) {}

  FaultRates rates;
  // The next `count` datagrams for which `match` holds are lost, or held
  // back by `ms` (later ones overtake them).
  void dropNext(std::function<bool(const Bytes&)> match, int count = 1);
  void delayNext(std::function<bool(const Bytes&)> match, uint32_t ms, int count = 1);

  struct Delivery {
    uint32_t delayMs = 0;
    Bytes bytes;
  };
  // What arrives of one datagram, and how much later.
  std::vector<Delivery> apply(const Bytes& datagram);

  struct Counts {
    int seen = 0, dropped = 0, duplicated = 0, reordered = 0, truncated = 0, corrupted = 0;
  };
  const Counts& counts() const { return counts_; }
  std::string summary() const;

 private:
  struct Scripted {
    std::function<bool(const Bytes&)> match;
    int left;
    uint32_t delayMs;  // 0: dropped
  };
  Rng rng_;
  std::vector<Scripted> scripted_;
  Counts counts_;
};

}  // namespace wapgw
