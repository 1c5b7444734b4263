#pragma once
// Background work yields to the thread that draws the window: worker threads run at a lower
// scheduling priority than the UI thread, so a frame the user causes is not queued behind them
// while they fill every core. With nothing else to run they still get every core.
#include <memory>

namespace morvale::platform {

// Lowers the calling thread's priority (on Linux, a nice value of 5 for this thread alone; it
// cannot be raised again without privileges). Failures are ignored: the work runs as before.
void lower_this_thread_priority();

// While it lives, every worker thread of the process-wide pool lowers its priority when it
// starts working for the pool. Threads that only call into the pool (the UI thread) keep theirs.
class BackgroundPoolPriority {
 public:
  BackgroundPoolPriority();
  ~BackgroundPoolPriority();
  BackgroundPoolPriority(const BackgroundPoolPriority&) = delete;
  BackgroundPoolPriority& operator=(const BackgroundPoolPriority&) = delete;

 private:
  class Observer;  // the pool's observer (kept out of this header: Qt's macros clash with it)
  std::unique_ptr<Observer> observer_;
};

}  // namespace morvale::platform
