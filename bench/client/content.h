// What the test gateway's origin serves in every run of the benchmark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wapgw/origin.h"

namespace content {

constexpr size_t kSmallBytes = 100;        // a small page
constexpr size_t kBigBytes = 100 * 1024;   // the segmented result
constexpr uint32_t kBigSdu = 262144;       // Client-SDU-Size that lets it through
constexpr uint32_t kHeldMs = 10 * 60 * 1000;  // an origin that never answers in a run

inline const char* const kSmall = "/small";
inline const char* const kBig = "/big";
inline const char* const kSlow = "/slow";  // answers after the wait of the CPU measurement
inline const char* const kHeld = "/held";

inline std::string url(const char* path) { return std::string("http://origin.test") + path; }

inline void serve(wapgw::Origin& origin, uint32_t slowMs) {
  origin.serve(kSmall, wapgw::Response::ok(wapgw::patternBody(kSmallBytes)));
  origin.serve(kBig, wapgw::Response::ok(wapgw::patternBody(kBigBytes)));
  wapgw::Response slow = wapgw::Response::ok(wapgw::patternBody(kSmallBytes));
  slow.delayMs = slowMs;
  origin.serve(kSlow, slow);
  slow.delayMs = kHeldMs;
  origin.serve(kHeld, slow);
}

}  // namespace content
