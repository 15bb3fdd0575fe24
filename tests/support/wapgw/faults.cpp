/*
 * Decides what arrives of each datagram sent one way over a link. Scripted faults are tried first,
 * in the order they were added, and a datagram that one of them claims skips the random part and
 * takes no draw from the generator. For the rest, the rates decide, and one datagram may be cut,
 * changed, delayed and duplicated at once, raising a counter for each.
 */
#include "wapgw/faults.h"

#include <cstdio>
#include <utility>

namespace wapgw {

uint64_t Rng::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void Faults::dropNext(std::function<bool(const Bytes&)> match, int count) {
  scripted_.push_back({std::move(match), count, 0});
}

void Faults::delayNext(std::function<bool(const Bytes&)> match, uint32_t ms, int count) {
  // A delay of 0 marks a scripted drop, so 0 ms is raised to 1.
  scripted_.push_back({std::move(match), count, ms ? ms : 1});
}

std::vector<Faults::Delivery> Faults::apply(const Bytes& d) {
  counts_.seen++;
  for (Scripted& s : scripted_) {
    if (s.left > 0 && s.match(d)) {
      s.left--;
      if (s.delayMs) {
        counts_.reordered++;
        return {Delivery{s.delayMs, d}};
      }
      counts_.dropped++;
      return {};
    }
  }
  // The same number of draws for every datagram, so one rate does not
  // shift the others' sequence.
  bool drop = rng_.chance(rates.drop);
  bool dup = rng_.chance(rates.duplicate);
  bool late = rng_.chance(rates.reorder);
  bool cut = rng_.chance(rates.truncate);
  bool bad = rng_.chance(rates.corrupt);
  uint32_t delay = 1 + rng_.below(rates.reorderMaxMs ? rates.reorderMaxMs : 1);
  uint32_t cutAt = rng_.below(static_cast<uint32_t>(d.size()));
  uint32_t badAt = rng_.below(static_cast<uint32_t>(d.size()));
  // From 1 to 255, so the XOR below cannot leave the byte as it was.
  uint8_t badXor = static_cast<uint8_t>(1 + rng_.below(255));
  if (drop) {
    counts_.dropped++;
    return {};
  }
  Delivery one{0, d};
  if (cut && !d.empty()) {
    counts_.truncated++;
    one.bytes.resize(cutAt);
  }
  if (bad && !one.bytes.empty()) {
    counts_.corrupted++;
    // badAt was drawn for the full length; the modulo keeps it inside a datagram that was cut.
    one.bytes[badAt % one.bytes.size()] ^= badXor;
  }
  if (late) {
    counts_.reordered++;
    one.delayMs = delay;
  }
  std::vector<Delivery> out{one};
  if (dup) {
    counts_.duplicated++;
    // Copied after the other faults, so both copies carry the same damage and delay.
    out.push_back(Delivery{one.delayMs, one.bytes});
  }
  return out;
}

std::string Faults::summary() const {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%d seen: %d dropped, %d duplicated, %d reordered, %d truncated, %d corrupted",
                counts_.seen, counts_.dropped, counts_.duplicated, counts_.reordered, counts_.truncated,
                counts_.corrupted);
  return buf;
}

}  // namespace wapgw
