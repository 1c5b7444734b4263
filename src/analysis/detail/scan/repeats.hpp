#pragma once
// Recurring byte sequences of an input.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "analysis/types.hpp"
#include "platform/stop_request.hpp"

namespace morvale::analysis {

struct RepeatScan {
  std::vector<Repeat> repeats;  // at most 6,000
  double repeat_ratio = 0;
};

// A requested stop ends the scan between batches with an empty result.
RepeatScan find_repeats(std::span<const std::uint8_t> bytes,
                        const platform::StopRequest& stop = {});

namespace detail {
// find_repeats with an explicit number of window positions per parallel chunk, so tests can
// put chunk boundaries anywhere; the result does not depend on it.
RepeatScan find_repeats_in_chunks(std::span<const std::uint8_t> bytes, std::size_t chunk_positions,
                                  const platform::StopRequest& stop = {});
}  // namespace detail

}  // namespace morvale::analysis