#include "platform/background_priority.hpp"

#include <tbb/task_scheduler_observer.h>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace morvale::platform {

namespace {

// Weight 335 against the UI thread's 1024 under Linux's fair scheduler: a waking UI thread (and
// the GL driver's threads it started) runs first. Not lower: other programs' work at the normal
// priority would then starve the reading, and a window closed during it would wait longer for
// the reading's next check.
constexpr int BACKGROUND_NICE = 5;

}  // namespace

void lower_this_thread_priority() {
#if defined(__linux__)
  // On Linux a nice value belongs to a thread; PRIO_PROCESS with a thread id sets that one.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current < BACKGROUND_NICE) setpriority(PRIO_PROCESS, tid, BACKGROUND_NICE);
#elif defined(_WIN32)
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

class BackgroundPoolPriority::Observer final : public tbb::task_scheduler_observer {
 public:
  Observer() { observe(true); }
  ~Observer() override { observe(false); }
  Observer(const Observer&) = delete;
  Observer& operator=(const Observer&) = delete;
  void on_scheduler_entry(bool is_worker) override {
    if (is_worker) lower_this_thread_priority();
  }
};

BackgroundPoolPriority::BackgroundPoolPriority() : observer_(std::make_unique<Observer>()) {}

BackgroundPoolPriority::~BackgroundPoolPriority() = default;

}  // namespace morvale::platform
