#pragma once
// Bit-parallel run finding for the string scan: printable bytes and UTF-16LE characters as
// bit masks, 64 positions per word, and a scanner that reports the maximal runs of set bits.
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morvale::analysis::string_runs {

struct BlockMasks {
  std::uint64_t printable = 0;  // bit j: byte j in 32..126
  std::uint64_t zero = 0;       // bit j: byte j is 0
};

// Masks of the 64 bytes at p (all 64 must be readable).
inline BlockMasks block_masks(const std::uint8_t* p) {
  BlockMasks m;
#if defined(__SSE2__)
  const __m128i lo = _mm_set1_epi8(32);
  const __m128i span = _mm_set1_epi8(94);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const __m128i d = _mm_sub_epi8(v, lo);
    const __m128i in_range = _mm_cmpeq_epi8(_mm_min_epu8(d, span), d);
    m.printable |=
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(in_range)))
        << (16 * i);
    m.zero |= static_cast<std::uint64_t>(
                  static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))))
              << (16 * i);
  }
#else
  for (int j = 0; j < 64; ++j) {
    const std::uint8_t b = p[j];
    m.printable |= static_cast<std::uint64_t>(b >= 32 && b <= 126) << j;
    m.zero |= static_cast<std::uint64_t>(b == 0) << j;
  }
#endif
  return m;
}

// The even-numbered bits of x packed into the low 32 bits.
constexpr std::uint64_t pack_even_bits(std::uint64_t x) {
  x &= 0x5555555555555555ull;
  x = (x | (x >> 1)) & 0x3333333333333333ull;
  x = (x | (x >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  x = (x | (x >> 4)) & 0x00FF00FF00FF00FFull;
  x = (x | (x >> 8)) & 0x0000FFFF0000FFFFull;
  x = (x | (x >> 16)) & 0x00000000FFFFFFFFull;
  return x;
}

// Population count without a library call on processors targeted without a popcount instruction.
constexpr unsigned count_bits(std::uint64_t x) {
#if defined(__POPCNT__)
  return static_cast<unsigned>(std::popcount(x));
#else
  x = x - ((x >> 1) & 0x5555555555555555ull);
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<unsigned>((x * 0x0101010101010101ull) >> 56);
#endif
}

constexpr std::uint64_t low_bits(unsigned n) {
  return n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Scans one stream of positions 0, 1, 2, ... fed 64 at a time. Runs that touch the first
// position (the lead) or are still open after the last one (the trail) are left to the caller,
// who knows what lies beyond the stream; every other run is counted when it has 6 or more
// positions and reported when it has 8 or more.
class RunScanner {
 public:
  // m: the next 64 positions (bits at and above `valid` must be clear); on_run(start, length).
  template <typename OnRun>
  void feed(std::uint64_t m, unsigned valid, OnRun&& on_run) {
    if (valid == 0) return;
    const std::uint64_t valid_mask = low_bits(valid);
    if (in_lead_) {
      const auto ones = static_cast<unsigned>(std::countr_one(m));
      lead_ += ones < valid ? ones : valid;
      in_lead_ = ones >= valid;
    }
    const std::uint64_t s1 = shifted(m, 1), s2 = shifted(m, 2), s3 = shifted(m, 3),
                        s4 = shifted(m, 4);
    const std::uint64_t s5 = shifted(m, 5), s6 = shifted(m, 6), s7 = shifted(m, 7),
                        s8 = shifted(m, 8);
    // Bit j of `ends`: position j is outside any run and position j - 1 is inside one.
    const std::uint64_t ends = ~m & s1 & valid_mask;
    const std::uint64_t six = s1 & s2 & s3 & s4 & s5 & s6;
    internal_count_ += count_bits(ends & six);
    std::uint64_t long_ends = ends & six & s7 & s8;
    const std::uint64_t starts = m & ~s1;
    while (long_ends != 0) {
      const auto j = static_cast<unsigned>(std::countr_zero(long_ends));
      long_ends &= long_ends - 1;
      const std::uint64_t before = starts & low_bits(j);
      const std::uint64_t start =
          before != 0 ? base_ + 63 - static_cast<unsigned>(std::countl_zero(before)) : last_start_;
      if (start != 0) on_run(start, base_ + j - start);
    }
    if (starts != 0) last_start_ = base_ + 63 - static_cast<unsigned>(std::countl_zero(starts));
    last_set_ = ((m >> (valid - 1)) & 1) != 0;
    prev_ = m;
    base_ += valid;
  }

  std::uint64_t positions() const { return base_; }
  std::uint64_t lead() const { return lead_; }
  bool full() const { return lead_ == base_; }
  // Runs of 6 or more positions that ended inside the stream, the lead excluded.
  std::uint64_t internal_count() const { return internal_count_ - (!full() && lead_ >= 6 ? 1 : 0); }
  // The open run at the end of the stream (length 0 when none, or when it is the lead).
  std::uint64_t trail_start() const { return last_start_; }
  std::uint64_t trail_length() const { return !full() && last_set_ ? base_ - last_start_ : 0; }

 private:
  std::uint64_t shifted(std::uint64_t m, unsigned k) const {
    return (m << k) | (prev_ >> (64 - k));
  }

  std::uint64_t prev_ = 0;
  std::uint64_t base_ = 0;
  std::uint64_t lead_ = 0;
  bool in_lead_ = true;
  bool last_set_ = false;
  std::uint64_t last_start_ = 0;
  std::uint64_t internal_count_ = 0;
};

}  // namespace morvale::analysis::string_runs
