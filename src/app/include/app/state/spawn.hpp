#pragma once
// Detached worker threads with a fixed stack, never joined.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace morvale::app {

inline constexpr unsigned long WORKER_STACK_BYTES = 2ul << 20;  // 2 MiB

// Starts `body` on a new detached thread; stops the program with "failed to spawn thread" when
// the system refuses one.
void spawn_detached(std::function<void()> body);

// The detached workers one owner started, counted so that the owner can wait for them: a worker
// still running while the process tears down its statics (the data-parallel pool among them)
// would crash the program on its way out.
class WorkerTally {
 public:
  WorkerTally();
  WorkerTally(const WorkerTally&) = delete;
  WorkerTally& operator=(const WorkerTally&) = delete;

  // spawn_detached, counted until `body` returns (or throws).
  void spawn(std::function<void()> body);
  // Returns once every worker started here has finished.
  void wait_until_idle() const;

 private:
  struct Count {
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::size_t running = 0;
  };
  std::shared_ptr<Count> count_;  // shared with the workers, which may outlive the tally
};

}  // namespace morvale::app