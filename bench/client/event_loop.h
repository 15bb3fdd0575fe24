// Many client instances on one thread around poll(2), as client.h and
// docs/examples/loop.c drive them: every instance's descriptors and its
// timeout, one poll, SVC_wsp_process for the instances whose descriptor is
// readable or whose timeout has passed.
#pragma once

#include <poll.h>

#include <cstdint>
#include <string>
#include <vector>

#include "wapstack/client.h"

namespace eventloop {

class Loop {
 public:
  explicit Loop(std::vector<WspInstance*> instances) : all_(std::move(instances)) {}
  // One poll of at most maxMs (shorter when an instance's timeout is) and
  // the steps of the instances that are due; the indexes of those stepped.
  const std::vector<size_t>& turn(int maxMs);
  const std::vector<WspInstance*>& instances() const { return all_; }

 private:
  std::vector<WspInstance*> all_;
  std::vector<pollfd> fds_;
  std::vector<size_t> owner_;
  std::vector<int32_t> timeouts_;
  std::vector<size_t> stepped_;
};

// n sessions with the gateway at `address`, each connected (their Connects
// answered through the loop); empty when one does not connect within 10 s.
std::vector<WspInstance*> connectSessions(const std::string& address, size_t n, uint32_t slots);

}  // namespace eventloop
