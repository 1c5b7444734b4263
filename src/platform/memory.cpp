#include "platform/memory.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace morvale::platform {

void advise_huge_pages([[maybe_unused]] const void* begin, [[maybe_unused]] std::size_t size) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t page = 4096;
  const auto start = reinterpret_cast<std::uintptr_t>(begin);
  const std::uintptr_t first = (start + page - 1) & ~(page - 1);
  const std::uintptr_t end = (start + size) & ~(page - 1);
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

namespace {

constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

}  // namespace

#if defined(__linux__)

namespace {

std::size_t whole_pages(std::size_t size) {
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  return (size + page - 1) / page * page;
}

}  // namespace

// An anonymous mapping, over-allocated by one huge page and trimmed so that it starts on a
// huge-page boundary: only whole aligned huge pages can be backed by huge pages.
void* allocate_zeroed_pages(std::size_t size) {
  if (size == 0) size = 1;
  if (size > SIZE_MAX - HUGE_PAGE) throw std::bad_alloc();
  const std::size_t mapped = size + HUGE_PAGE;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
  const std::size_t head = aligned - start;
  const std::size_t kept = whole_pages(size);
  if (head != 0) munmap(raw, head);
  if (mapped - head > kept) munmap(reinterpret_cast<void*>(aligned + kept), mapped - head - kept);
  advise_huge_pages(reinterpret_cast<void*>(aligned), kept);
  return reinterpret_cast<void*>(aligned);
}

void release_zeroed_pages(void* pages, std::size_t size) noexcept {
  if (pages == nullptr) return;
  if (size == 0) size = 1;
  munmap(pages, whole_pages(size));
}

namespace {

// MemAvailable (free memory and what can be reclaimed without swapping) plus SwapFree, in
// bytes; nothing when /proc/meminfo cannot be read.
std::optional<std::uint64_t> reported_available_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  if (!meminfo) return std::nullopt;
  std::uint64_t available_kb = 0, swap_kb = 0;
  bool have_available = false;
  std::string key;
  std::uint64_t kb = 0;
  while (meminfo >> key >> kb) {
    if (key == "MemAvailable:") {
      available_kb = kb;
      have_available = true;
    } else if (key == "SwapFree:") {
      swap_kb = kb;
    }
    meminfo.ignore(64, '\n');  // the unit
  }
  if (!have_available) return std::nullopt;
  return (available_kb + swap_kb) * 1024;
}

}  // namespace

bool can_obtain(std::size_t size) {
  if (size == 0) return true;
  // Private and writable, as the storage itself would be, so that it is charged in full.
  void* trial = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (trial == MAP_FAILED) return false;
  munmap(trial, size);
  const std::optional<std::uint64_t> available = reported_available_bytes();
  return !available || size <= *available;
}

#else

// Elsewhere (the Windows build): aligned heap storage, zeroed here.
void* allocate_zeroed_pages(std::size_t size) {
  if (size == 0) size = 1;
  void* p = ::operator new (size, std::align_val_t{HUGE_PAGE});
  std::memset(p, 0, size);
  return p;
}

void release_zeroed_pages(void* pages, std::size_t) noexcept {
  if (pages != nullptr) ::operator delete (pages, std::align_val_t{HUGE_PAGE});
}

// Elsewhere the trial is an allocation of the whole size, given back at once.
bool can_obtain(std::size_t size) {
  void* trial = ::operator new(size, std::nothrow);
  ::operator delete(trial);
  return trial != nullptr;
}

#endif

}  // namespace morvale::platform
