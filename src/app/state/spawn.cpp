#include "app/state/spawn.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace morvale {

namespace {

void* run_body(void* raw) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw));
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

}  // namespace morvale
