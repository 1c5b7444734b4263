#pragma once
// Counting byte values, the innermost loop of every statistic.
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morvale::analysis {

// Adds the byte values of [p, p + n) to counts. n must be below 2^32 so no count can wrap.
inline void count_bytes(const std::uint8_t* p, std::size_t n, std::uint32_t* counts) {
  if (n < 2048) {
    for (std::size_t i = 0; i < n; ++i) ++counts[p[i]];
    return;
  }
  // Four tables break the dependency between neighbouring increments of the same value.
  std::uint32_t t[4][256] = {};
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    std::uint64_t a;
    std::uint64_t b;
    std::memcpy(&a, p + i, 8);
    std::memcpy(&b, p + i + 8, 8);
    for (int k = 0; k < 8; k += 2) {
      ++t[0][(a >> (8 * k)) & 0xFF];
      ++t[1][(a >> (8 * k + 8)) & 0xFF];
      ++t[2][(b >> (8 * k)) & 0xFF];
      ++t[3][(b >> (8 * k + 8)) & 0xFF];
    }
  }
  for (; i < n; ++i) ++t[0][p[i]];
  for (int v = 0; v < 256; ++v) counts[v] += t[0][v] + t[1][v] + t[2][v] + t[3][v];
}

}  // namespace morvale::analysis