#pragma once
// Recurring byte sequences of an input.
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/types.hpp"

namespace morvale {

struct RepeatScan {
  std::vector<Repeat> repeats;  // at most 6,000
  double repeat_ratio = 0;
};

RepeatScan find_repeats(std::span<const std::uint8_t> bytes);

}  // namespace morvale
