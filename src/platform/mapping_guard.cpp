#include "platform/mapping_guard.hpp"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace morvale::platform::mapping_guard {

namespace {

// The slots are read by the signal handler, so they are lock-free atomics in static storage: a
// signal handler is process-wide by nature, and this table is the one piece of state it needs.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> damaged{false};
};

std::array<Slot, GUARD_SLOTS> slots;
struct sigaction previous_action {};
std::once_flag install_once;

std::atomic<std::uintptr_t> page_size{4096};

// Zero pages from the faulting page to the end of the mapping: the file is shorter than the
// mapping from there on, and one fault then covers every later page too.
bool patch_fault(std::uintptr_t address) {
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(std::memory_order_acquire);
    const std::uintptr_t end = slot.end.load(std::memory_order_acquire);
    if (begin == 0 || address < begin || address >= end) continue;
    const std::uintptr_t mask = page_size.load(std::memory_order_relaxed) - 1;
    const std::uintptr_t from = address & ~mask;
    const std::uintptr_t to = (end + mask) & ~mask;
    void* zero = ::mmap(reinterpret_cast<void*>(from), to - from, PROT_READ,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zero == MAP_FAILED) return false;
    slot.damaged.store(true, std::memory_order_release);
    return true;
  }
  return false;
}

// Not ours: hand the signal on as if this handler had never been installed.
void pass_on(int signal, siginfo_t* info, void* context) {
  if (previous_action.sa_flags & SA_SIGINFO) {
    if (previous_action.sa_sigaction != nullptr) {
      previous_action.sa_sigaction(signal, info, context);
      return;
    }
  } else if (previous_action.sa_handler != SIG_DFL && previous_action.sa_handler != SIG_IGN) {
    previous_action.sa_handler(signal);
    return;
  }
  // The default action: restore it and let the fault (or the sent signal) take effect.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(SIGBUS, &fallback, nullptr);
  if (info->si_code <= 0) ::raise(signal);
}

void on_bus_error(int signal, siginfo_t* info, void* context) {
  const int saved_errno = errno;
  const bool ours =
      info->si_code > 0 && patch_fault(reinterpret_cast<std::uintptr_t>(info->si_addr));
  errno = saved_errno;
  if (!ours) pass_on(signal, info, context);
}

void install() {
  page_size.store(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)), std::memory_order_relaxed);
  struct sigaction action {};
  action.sa_sigaction = on_bus_error;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous_action);
}

}  // namespace

std::optional<std::size_t> watch(const void* begin, std::size_t size) {
  std::call_once(install_once, install);
  const auto from = reinterpret_cast<std::uintptr_t>(begin);
  for (std::size_t i = 0; i < slots.size(); ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
      continue;
    slots[i].damaged.store(false, std::memory_order_relaxed);
    slots[i].end.store(from + size, std::memory_order_release);
    slots[i].begin.store(from, std::memory_order_release);
    return i;
  }
  return std::nullopt;
}

void forget(std::size_t slot) {
  slots[slot].begin.store(0, std::memory_order_release);
  slots[slot].end.store(0, std::memory_order_release);
  slots[slot].claimed.store(false, std::memory_order_release);
}

bool damaged(std::size_t slot) { return slots[slot].damaged.load(std::memory_order_acquire); }

}  // namespace morvale::platform::mapping_guard
