#pragma once
// Detached worker threads with a fixed stack, never joined.
#include <functional>

namespace morvale {

inline constexpr unsigned long WORKER_STACK_BYTES = 2ul << 20;  // 2 MiB

// Starts `body` on a new detached thread; stops the program with "failed to spawn thread" when
// the system refuses one.
void spawn_detached(std::function<void()> body);

}  // namespace morvale
