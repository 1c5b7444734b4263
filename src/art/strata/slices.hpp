#pragma once
// How the input is cut into the slices of the Strata style: how many, which region owns how
// many (largest remainder), where each ridge stands and which slice carries the sun.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::art {

struct StrataSlice {
  std::uint64_t region = 0;
  std::uint64_t start = 0;  // first byte offset (inclusive)
  std::uint64_t end = 0;    // byte offset (exclusive)
  double baseline = 0;      // y of the ridge's foot line, canvas units
  bool operator==(const StrataSlice&) const = default;
};

// 60 slices for the smallest inputs up to 96 for the largest (36 · size_score + 60, rounded).
std::uint64_t strata_slice_count(double size_score);

// Slices per region: pow(size, 0.8) shares of `total`, floors first, then one extra each for
// the largest remainders (ties and NaN to the lower index).
std::vector<std::uint64_t> apportion_slices(std::span<const analysis::Region> regions,
                                            std::uint64_t total);

// The slices of every region in order, each region's bytes split evenly among its count.
std::vector<StrataSlice> cut_slices(std::span<const analysis::Region> regions,
                                    std::span<const std::uint64_t> counts);

// Sets the baselines from `top` down, one step apart plus 0.9 step at each region change;
// returns the step.
double set_baselines(std::vector<StrataSlice>& slices, double top, double bottom);

// The slice holding the entry offset, else the one of highest mean window entropy (the first
// on ties). slices must not be empty.
std::size_t sun_slice(std::span<const StrataSlice> slices, std::optional<std::uint64_t> entry,
                      std::span<const analysis::WindowSample> samples, double window_size);

}  // namespace morvale::art