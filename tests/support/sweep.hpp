#pragma once
// The cut-and-corrupt sweep every format's robustness test runs: each prefix of a good input,
// and each copy with one byte spoiled, handed to a check under a trace that names the damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "support/bytes.hpp"

namespace morvale::testing {

// The position after `at`: every byte by default; a test spreads out where a sweep gets costly.
using SweepStep = std::function<std::size_t(std::size_t at)>;
inline std::size_t next_byte(std::size_t at) { return at + 1; }

inline constexpr std::size_t WHOLE = std::numeric_limits<std::size_t>::max();

struct Cuts {
  std::size_t from = 0;    // the shortest prefix
  std::size_t to = WHOLE;  // the longest prefix, clamped to the whole input
  SweepStep step = next_byte;
};

struct Corruptions {
  std::vector<std::uint8_t> values;  // each written in turn over the byte
  bool flip = false;                 // XOR each value into the byte instead of writing it
  std::size_t from = 0;
  std::size_t to = WHOLE;  // one past the last byte spoiled, clamped to the input
  SweepStep step = next_byte;
};

// Each prefix goes to the check in a buffer of exactly its length, so that a read past the cut
// is a read past the allocation (which the sanitiser builds catch).
inline void for_each_cut(std::span<const std::uint8_t> whole, const Cuts& cuts,
                         const std::function<void(const ByteVec&)>& check) {
  const std::size_t last = std::min(cuts.to, whole.size());
  for (std::size_t n = cuts.from; n <= last; n = cuts.step(n)) {
    SCOPED_TRACE("cut to " + std::to_string(n) + " bytes");
    check(ByteVec(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
  }
}

inline void for_each_corruption(std::span<const std::uint8_t> whole, const Corruptions& spoil,
                                const std::function<void(const ByteVec&)>& check) {
  const std::size_t end = std::min(spoil.to, whole.size());
  for (std::size_t at = spoil.from; at < end; at = spoil.step(at)) {
    for (const std::uint8_t value : spoil.values) {
      ByteVec bytes(whole.begin(), whole.end());
      bytes[at] = spoil.flip ? static_cast<std::uint8_t>(bytes[at] ^ value) : value;
      SCOPED_TRACE("byte " + std::to_string(at) + (spoil.flip ? " xor " : " = ") +
                   std::to_string(value));
      check(bytes);
    }
  }
}

}  // namespace morvale::testing
