/*
 * Tests parallel_in_order run inside with_workers. Every item's result must reach the consumer
 * exactly once and in index order, whatever the worker count. No more items than the in-flight
 * limit may be held at once, and consumer calls must never overlap. Both tests use uneven_work so
 * that later indices often finish before earlier ones, which is what gives the ordering and limit
 * checks their force.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <vector>

#include "platform/pool.hpp"

namespace morvale::platform::pool {
namespace {

// Work whose length varies with the index, so that items finish out of their order.
std::size_t uneven_work(std::size_t i) {
  // volatile keeps the busy loop from being optimised away. The loop length is (i × 7919 mod 13) ×
  // 2000 steps, anywhere from 0 to 24 000, and it jumps between neighbouring indices.
  volatile std::size_t sink = 0;
  for (std::size_t k = 0; k < ((i * 7919) % 13) * 2000; ++k) sink = sink + k;
  // The result depends only on i, so i² + 1 can be checked whichever worker computed it.
  return i * i + 1;
}

TEST(ParallelInOrder, ConsumesEveryResultOnceInIndexOrderForAnyWorkerCount) {
  // One worker gives a serial baseline; with 8 workers, items complete well out of order.
  for (const int workers : {1, 2, 8}) {
    std::vector<std::size_t> indices, results;
    with_workers(workers, [&] {
      parallel_in_order(
          300, 4, [](std::size_t i) { return uneven_work(i); },
          [&](std::size_t i, std::size_t result) {
            indices.push_back(i);
            results.push_back(result);
          });
    });
    // ASSERT stops this worker count if a result was lost or duplicated, since the loop below
    // indexes by the expected count.
    ASSERT_EQ(indices.size(), 300u) << workers;
    for (std::size_t i = 0; i < indices.size(); ++i) {
      EXPECT_EQ(indices[i], i) << workers;
      EXPECT_EQ(results[i], i * i + 1) << workers;
    }
  }
}

TEST(ParallelInOrder, HoldsNoMoreItemsThanAskedAndConsumesOneAtATime) {
  for (const std::size_t in_flight : {std::size_t{1}, std::size_t{3}}) {
    std::atomic<int> held{0}, most_held{0}, consuming{0}, most_consuming{0};
    // Lock-free running maximum. compare_exchange_weak reloads seen when it fails, so the loop
    // ends once most holds at least value.
    const auto raise = [](std::atomic<int>& most, int value) {
      int seen = most.load();
      while (value > seen && !most.compare_exchange_weak(seen, value)) {
      }
    };
    with_workers(8, [&] {
      parallel_in_order(
          200, in_flight,
          [&](std::size_t i) {
            // held counts items whose work has started but whose result is not yet consumed. It
            // drops only in the consumer.
            raise(most_held, ++held);
            return uneven_work(i);
          },
          [&](std::size_t, std::size_t) {
            raise(most_consuming, ++consuming);
            uneven_work(5);
            --consuming;
            --held;
          });
    });
    // An item is released only when it is consumed, so the peak of held bounds how many items were
    // in flight at once.
    EXPECT_LE(most_held.load(), static_cast<int>(in_flight));
    // A peak of exactly one means no two consumer calls overlapped, even with eight workers.
    EXPECT_EQ(most_consuming.load(), 1);
    EXPECT_EQ(held.load(), 0);
  }
}

}  // namespace
}  // namespace morvale::platform::pool
