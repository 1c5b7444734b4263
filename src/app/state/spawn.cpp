#include "app/state/spawn.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/background_priority.hpp"

namespace morvale::app {

namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
  // Reading, painting and exporting yield to the window's frames (and so do the pool's
  // threads that this thread may start).
  platform::lower_this_thread_priority();
  (*body)();
  return nullptr;
}

[[noreturn]] void spawn_failed() {
  std::fputs("failed to spawn thread\n", stderr);
  std::abort();
}

}  // namespace

void spawn_detached(std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) spawn_failed();
  pthread_attr_setstacksize(&attr, WORKER_STACK_BYTES);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_t thread;
  const int rc = pthread_create(&thread, &attr, run_body, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) spawn_failed();
  owned.release();  // the thread owns it now
}

WorkerTally::WorkerTally() : count_(std::make_shared<Count>()) {}

void WorkerTally::spawn(std::function<void()> body) {
  {
    std::lock_guard lock(count_->mutex);
    ++count_->running;
  }
  spawn_detached([body = std::move(body), count = count_]() mutable {
    struct Finished {
      std::shared_ptr<Count> count;
      ~Finished() {
        std::lock_guard lock(count->mutex);
        if (--count->running == 0) count->idle.notify_all();
      }
    } finished{count};
    // Declared after `finished`, so the work and everything it holds are gone before the
    // count drops.
    std::function<void()> work = std::move(body);
    work();
  });
}

void WorkerTally::wait_until_idle() const {
  std::unique_lock lock(count_->mutex);
  count_->idle.wait(lock, [this] { return count_->running == 0; });
}

}  // namespace morvale::app