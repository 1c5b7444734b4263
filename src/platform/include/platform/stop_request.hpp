#pragma once
// A request to give up a long piece of work early, made by whoever waits for it. The work polls
// it between pieces; what it returns once stopped is incomplete and only good for dropping.
#include <atomic>

namespace morvale::platform {

class StopRequest {
 public:
  StopRequest() = default;  // never stops
  explicit StopRequest(const std::atomic<bool>& flag) : flag_(&flag) {}

  bool requested() const { return flag_ != nullptr && flag_->load(std::memory_order_relaxed); }

 private:
  const std::atomic<bool>* flag_ = nullptr;
};

}  // namespace morvale::platform
