// Sees every datagram a client instance sends and receives, for the PDU
// summaries of `wap get --verbose` and what the tool reads from the replies
// as they arrive (the status of each reply, the expected length).
#pragma once

#include <cstddef>
#include <cstdint>

#include "wapstack/client.h"

namespace wap {

class DatagramObserver {
 public:
  virtual ~DatagramObserver() = default;
  // Called before a datagram is sent and after one is received; the bytes
  // are valid during the call only.
  virtual void datagram(bool sent, const uint8_t* data, size_t length) = 0;
};

// Puts the observer between the instance and its transport. The instance
// must not outlive the observer. Call before SVC_wsp_begin.
void tapDatagrams(WspInstance* inst, DatagramObserver* observer);

}  // namespace wap
