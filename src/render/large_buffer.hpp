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

// Reserves room for `capacity` bytes in `bytes`, asking for huge pages for the new storage.
inline void reserve_large_buffer(std::vector<std::uint8_t>& bytes, std::size_t capacity) {
  if (capacity <= bytes.capacity()) return;
  bytes.reserve(capacity);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t page = 4096;
  // Pages already written are resident; advise only the untouched rest.
  const auto begin = reinterpret_cast<std::uintptr_t>(bytes.data() + bytes.size());
  const std::uintptr_t first = (begin + page - 1) & ~(page - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(bytes.data()) + capacity) & ~(page - 1);
  // Only advice: a refusal leaves ordinary pages, which are merely slower.
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

inline std::vector<std::uint8_t> zeroed_large_buffer(std::size_t size) {
  std::vector<std::uint8_t> bytes;
  reserve_large_buffer(bytes, size);
  bytes.resize(size);
  return bytes;
}

}  // namespace morvale
