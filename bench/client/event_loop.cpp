/*
 * Runs many client instances on one thread. Each turn rebuilds the poll set from all instances,
 * sleeps once, then processes just those that are due. connectSessions begins its sessions without
 * waiting and lets such turns carry their Connects side by side, so one deadline covers them all.
 */
#include "client/event_loop.h"

#include <algorithm>
#include <chrono>

#include "client/requests.h"

namespace eventloop {
namespace {

uint64_t nowMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

}  // namespace

const std::vector<size_t>& Loop::turn(int maxMs) {
  fds_.clear();
  owner_.clear();
  timeouts_.clear();
  int timeout = maxMs;
  for (size_t i = 0; i < all_.size(); ++i) {
    WspPollFd f[WSP_MAX_FDS];
    const int32_t k = SVC_wsp_getFds(all_[i], f, WSP_MAX_FDS);
    for (int32_t j = 0; j < k && j < WSP_MAX_FDS; ++j) {
      fds_.push_back(pollfd{f[j].fd, f[j].events, 0});
      owner_.push_back(i);
    }
    const int32_t t = SVC_wsp_getTimeout(all_[i]);
    timeouts_.push_back(t);
    // A negative value means no limit, for an instance as for maxMs. With maxMs 100 and timeouts
    // of 40 and 250, poll sleeps at most 40 ms.
    if (t >= 0 && (timeout < 0 || t < timeout)) timeout = t;
  }
  const uint64_t polled = nowMs();
  ::poll(fds_.data(), fds_.size(), timeout);
  const uint64_t waited = nowMs() - polled;
  stepped_.clear();
  for (size_t k = 0; k < fds_.size(); ++k)
    if (fds_[k].revents && (stepped_.empty() || stepped_.back() != owner_[k])) stepped_.push_back(owner_[k]);
  for (size_t i = 0; i < all_.size(); ++i)
    if (timeouts_[i] >= 0 && waited >= static_cast<uint64_t>(timeouts_[i])) stepped_.push_back(i);
  // An instance can be listed for a descriptor and again for its timeout. unique drops only
  // neighbours, so without the sort it could be processed twice.
  std::sort(stepped_.begin(), stepped_.end());
  stepped_.erase(std::unique(stepped_.begin(), stepped_.end()), stepped_.end());
  for (size_t i : stepped_) SVC_wsp_process(all_[i]);
  return stepped_;
}

std::vector<WspInstance*> connectSessions(const std::string& address, size_t n, uint32_t slots) {
  std::vector<WspInstance*> all;
  for (size_t i = 0; i < n; ++i) {
    WspInstance* inst = SVC_wsp_createInstance(slots, nullptr, 0);
    if (!inst) break;
    SVC_wsp_setParam(inst, address.c_str(), 9201, 8000, 8000);
    // Stored before SVC_wsp_begin, so an instance whose begin fails is still released below.
    all.push_back(inst);
    if (SVC_wsp_begin(inst) != 1) break;
  }
  Loop loop(all);
  const uint64_t start = nowMs();
  auto connected = [&] {
    return std::all_of(all.begin(), all.end(), [](WspInstance* w) { return SVC_wsp_peekReady(w) == 0; });
  };
  while (all.size() == n && !connected() && nowMs() - start < 10000) loop.turn(100);
  if (all.size() != n || !connected()) {
    for (WspInstance* w : all) requests::release(w);
    all.clear();
  }
  return all;
}

}  // namespace eventloop
