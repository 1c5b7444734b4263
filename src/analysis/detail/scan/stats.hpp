#pragma once
// Byte statistics: the whole-input histogram, the window samples, the byte profile and the
// statistics of labelled regions. Pure functions of the bytes, spread over the pool.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::analysis {

inline constexpr std::uint64_t HISTOGRAM_CHUNK = 4'194'304;
inline constexpr std::uint64_t MAX_WINDOWS = 16'384;
inline constexpr std::uint64_t MAX_PROFILE_WINDOWS = 1'024;

// Entropy and the three ratios shared by windows and regions.
struct ByteStats {
  float entropy = 0;
  float zero_ratio = 0;
  float printable_ratio = 0;
  float high_ratio = 0;
};

// What every window_stats call reads: the input, the window width and the byte-angle table.
struct WindowContext {
  Bytes bytes;
  double window_size = 0;
  std::array<std::pair<double, double>, 256> angles{};  // (cos, sin) of b × 2π / 256
};

ByteHistogram byte_histogram(Bytes bytes);

ByteStats stats_of_counts(std::span<const std::uint64_t, 256> counts);
ByteStats stats_of_counts(std::span<const std::uint32_t, 256> counts);

std::uint64_t window_count(std::uint64_t length);
WindowContext window_context(Bytes bytes);
WindowSample window_stats(std::uint64_t index, const WindowContext& context);
// The statistics of one window from its byte counts.
WindowSample window_from_counts(std::span<const std::uint32_t, 256> counts,
                                const WindowContext& context);

struct WindowScan {
  std::vector<WindowSample> samples;
  double window_size = 0;
};
WindowScan window_samples(Bytes bytes);

// The byte range [first, end) of window i, before widening.
std::pair<std::uint64_t, std::uint64_t> window_bounds(std::uint64_t index, double width,
                                                      std::uint64_t length);

ProfileCounts profile_windows(std::uint64_t index, std::uint64_t windows, Bytes bytes);
std::vector<ProfileCounts> byte_profile(Bytes bytes);

// The span must lie inside bytes.
Region region_stats(const RegionSpan& span, Bytes bytes);

// Counts of byte ranges reusing the byte profile: whole profile windows inside a range are added
// from their counts and only the two partial ends are read again. Integer sums, so every result
// equals a direct count of the range.
class ProfileIndex {
 public:
  ProfileIndex(Bytes bytes, const std::vector<ProfileCounts>& profile);

  // False when the profile windows do not tile the input exactly; counts then read the bytes.
  bool tiles() const { return !bounds_.empty(); }
  ByteHistogram whole() const;
  ByteHistogram count(std::uint64_t from, std::uint64_t to) const;
  // Equal to region_stats(span, bytes).
  Region region(const RegionSpan& span) const;

 private:
  Bytes bytes_;
  const std::vector<ProfileCounts>& profile_;
  std::vector<std::uint64_t> bounds_;  // window i is [bounds_[i], bounds_[i + 1])
};

}  // namespace morvale::analysis