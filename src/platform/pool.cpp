#include "platform/pool.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <tbb/partitioner.h>

namespace morvale::platform::pool {

// One chunk per thread, each waiting until every thread holds one: the pool then has started
// all its workers. Bounded in time, so that a busy machine that is slow to run them only
// delays the start a little.
void start_workers() {
  const int n = workers();
  if (n <= 1) return;
  std::atomic<int> arrived{0};
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  tbb::parallel_for(
      tbb::blocked_range<int>(0, n, 1),
      [&](const tbb::blocked_range<int>&) {
        arrived.fetch_add(1, std::memory_order_relaxed);
        while (arrived.load(std::memory_order_relaxed) < n &&
               std::chrono::steady_clock::now() < give_up) {
          std::this_thread::yield();
        }
      },
      tbb::static_partitioner());
}

}  // namespace morvale::platform::pool
