// The client's heap in simulated time (the test gateway through SimLink):
// an idle connected instance, requests in flight, finished transactions
// during their wait, and a minute of steady traffic. Counted with
// heap_count.h, so the gateway's own memory is not in the figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace heapruns {

// A finished transaction lingers 4 ticks of 4 s to answer a resent result;
// one more tick frees its control block.
constexpr uint32_t kTickMs = 4000;
constexpr uint32_t kWaitMs = 4 * kTickMs;
constexpr uint32_t kSettleMs = kWaitMs + 2 * kTickMs;

struct Session {
  int64_t idleConnected = 0;   // bytes from before SVC_wsp_createInstance to connected and settled
  double perInFlight = 0;      // bytes per request held by a slow origin (slope over 0..3)
  double perFinished = 0;      // bytes per finished and deleted transaction, during its wait
  double perFinishedAfter = 0; // the same once the wait has passed without traffic
  int finished = 0;            // transactions in that measurement
  std::string error;           // empty when every step worked
};
Session session();

struct Sample {
  uint32_t atMs = 0;  // since the traffic started
  int64_t bytes = 0;  // above the connected instance's heap
  int requests = 0;   // finished by then
};
struct Steady {
  std::vector<Sample> samples;
  int64_t rangeAfterWait = 0;  // max - min of the samples from kWaitMs + kTickMs on
  std::string error;
};
// Requests of the small page at `perSecond`, each read with the blocking
// SVC_wsp_getData and deleted, for durationMs of simulated time; a sample
// every sampleMs.
Steady steady(uint32_t perSecond, uint32_t durationMs, uint32_t sampleMs);

}  // namespace heapruns
