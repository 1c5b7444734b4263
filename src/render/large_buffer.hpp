#pragma once
// Zero-filled byte buffers of export size. On Linux the storage is backed by huge pages where the
// system allows it: faulting in 90 MB as 4 KiB pages costs far more than converting the pixels.
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace morvale {

inline std::vector<std::uint8_t> zeroed_large_buffer(std::size_t size) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t page = 4096;
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data());
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (begin + size) & ~(page - 1);
  // Only advice: a refusal leaves ordinary pages, which are merely slower.
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
  bytes.resize(size);
  return bytes;
}

}  // namespace morvale
