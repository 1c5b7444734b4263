#pragma once
// The one process-wide data-parallel pool (oneTBB). Every helper writes fixed slots or folds
// per-chunk results in index order, so results never depend on the number of workers.
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_pipeline.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <tbb/task_arena.h>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORVALE_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define MORVALE_THREAD_SANITIZER 1
#endif
#if defined(MORVALE_THREAD_SANITIZER)
#include <sanitizer/tsan_interface.h>
#endif

namespace morvale::platform::pool {

namespace detail {

// oneTBB's scheduler is not built with ThreadSanitizer, so the hand-over of work to the pool's
// threads and back is invisible to it. These marks say what the hand-over orders: what the
// caller wrote before starting is seen by every part of the work, and what every part wrote is
// seen by the caller once it has waited. Parts of the work stay unordered among themselves, so a
// race between two of them is still found. Nothing in other builds.
class HandOver {
 public:
  void start() { release(&started_); }
  void enter() { acquire(&started_); }
  void leave() { release(&finished_); }
  void finish() { acquire(&finished_); }

 private:
#if defined(MORVALE_THREAD_SANITIZER)
  static void release(char* mark) { __tsan_release(mark); }
  static void acquire(char* mark) { __tsan_acquire(mark); }
#else
  static void release(char*) {}
  static void acquire(char*) {}
#endif
  char started_ = 0, finished_ = 0;
};

}  // namespace detail

// The threads that can work on what the caller starts now: 1 in a single-worker arena or on a
// one-core machine, where work split for the pool only adds its bookkeeping.
inline int workers() { return tbb::this_task_arena::max_concurrency(); }

// Starts all the pool's threads at once, for a program's start: the pool cannot report a thread
// it fails to start later, when memory may be short, and ends the process instead.
void start_workers();

// out[i] = f(i) for i in [0, n), computed in parallel, collected in index order.
template <typename F>
auto parallel_map(std::size_t n, F&& f) -> std::vector<decltype(f(std::size_t{}))> {
  using T = decltype(f(std::size_t{}));
  std::vector<T> out(n);
  if (workers() == 1) {
    for (std::size_t i = 0; i < n; ++i) out[i] = f(i);
    return out;
  }
  detail::HandOver hand;
  hand.start();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      hand.enter();
                      for (std::size_t i = r.begin(); i != r.end(); ++i) out[i] = f(i);
                      hand.leave();
                    });
  hand.finish();
  return out;
}

// Splits [0, total) into fixed chunks of `chunk` items (independent of the worker count),
// computes f(begin, end) per chunk in parallel and folds the results in chunk order.
template <typename T, typename F, typename Fold>
T parallel_fold(std::size_t total, std::size_t chunk, T init, F&& f, Fold&& fold) {
  if (chunk == 0) chunk = 1;
  const std::size_t chunks = (total + chunk - 1) / chunk;
  auto parts = parallel_map(chunks, [&](std::size_t c) {
    const std::size_t begin = c * chunk;
    const std::size_t end = begin + chunk < total ? begin + chunk : total;
    return f(begin, end);
  });
  for (auto& part : parts) init = fold(std::move(init), std::move(part));
  return init;
}

// f(row) for every row in [0, rows); each call must write only its own row.
template <typename F>
void parallel_rows(std::size_t rows, F&& f) {
  if (workers() == 1) {
    for (std::size_t y = 0; y < rows; ++y) f(y);
    return;
  }
  detail::HandOver hand;
  hand.start();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, rows),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      hand.enter();
                      for (std::size_t y = r.begin(); y != r.end(); ++y) f(y);
                      hand.leave();
                    });
  hand.finish();
}

// produce(i) for i in [0, n) in parallel, consume(i, result) one at a time in index order while
// later items are still being produced. At most `in_flight` items are between the two at once,
// which bounds the memory their results hold.
template <typename Produce, typename Consume>
void parallel_in_order(std::size_t n, std::size_t in_flight, Produce&& produce, Consume&& consume) {
  using T = decltype(produce(std::size_t{}));
  if (workers() == 1 || n <= 1) {
    for (std::size_t i = 0; i < n; ++i) consume(i, produce(i));
    return;
  }
  // The pipeline carries indices; results wait in one slot per live item (the pipeline never
  // holds more than `in_flight`, so item i + slots.size() comes only once item i has gone).
  const std::size_t live = in_flight < 1 ? 1 : in_flight;
  std::vector<std::optional<T>> slots(live);
  // Each stage's calls follow one another, or the stage before, through the pipeline's own
  // uninstrumented hand-over; the produce calls stay unordered among themselves.
  detail::HandOver taken, made, used;
  taken.start();
  std::size_t next = 0;
  tbb::parallel_pipeline(
      live, tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                                [&](tbb::flow_control& control) -> std::size_t {
                                                  taken.enter();
                                                  used.finish();
                                                  if (next == n) control.stop();
                                                  const std::size_t i = next < n ? next++ : 0;
                                                  taken.start();
                                                  return i;
                                                }) &
                tbb::make_filter<std::size_t, std::size_t>(tbb::filter_mode::parallel,
                                                           [&](std::size_t i) {
                                                             taken.enter();
                                                             slots[i % live].emplace(produce(i));
                                                             made.leave();
                                                             return i;
                                                           }) &
                tbb::make_filter<std::size_t, void>(tbb::filter_mode::serial_in_order,
                                                    [&](std::size_t i) {
                                                      made.finish();
                                                      used.finish();
                                                      std::optional<T>& slot = slots[i % live];
                                                      consume(i, std::move(*slot));
                                                      slot.reset();
                                                      used.leave();
                                                    }));
  // The last look at the input, which stopped the pipeline, is a stage's call too.
  taken.enter();
  made.finish();
  used.finish();
}

// Runs background on the pool while the calling thread runs foreground; returns when both are
// done. The foreground stays on the caller's thread (it may report progress from there).
template <typename Background, typename Foreground>
void run_beside(Background&& background, Foreground&& foreground) {
  tbb::task_group group;
  detail::HandOver hand;
  hand.start();
  group.run([&background, &hand] {
    hand.enter();
    background();
    hand.leave();
  });
  try {
    foreground();
  } catch (...) {
    group.wait();
    hand.finish();
    throw;
  }
  group.wait();
  hand.finish();
}

// Runs fn inside an arena of exactly `workers` threads (tests compare 1 against many).
template <typename F>
void with_workers(int workers, F&& fn) {
  tbb::task_arena arena(workers);
  detail::HandOver hand;
  hand.start();
  arena.execute([&] {
    hand.enter();
    std::forward<F>(fn)();
    hand.leave();
  });
  hand.finish();
}

}  // namespace morvale::platform::pool
