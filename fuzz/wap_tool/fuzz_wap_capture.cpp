// A capture file read and written as pcap: every record found must lie
// inside the input, and the pcap holds exactly those records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const wap::CaptureScan scan = wap::readCapture(data, size);
  size_t payload = 0;
  for (const auto& r : scan.records) {
    if (r.data < data || r.data + r.length > data + size || r.length > wap::kMaxUdpPayload) std::abort();
    payload += r.length;
  }
  if (!scan.complete && scan.faultOffset > size) std::abort();
  const std::string pcap = wap::writePcap(scan.records, wap::PcapEnds{0x0A000002, 49152, 0x0A0000AC, 9201});
  if (pcap.size() != 24 + scan.records.size() * (16 + 28) + payload) std::abort();
  return 0;
}
