#pragma once
// The window-sample summary of a byte range, which decides how the Mosaic cuts and textures
// a tile.
#include <cstdint>
#include <vector>

#include "analysis/types.hpp"

namespace morvale::art {

struct TileStats {
  double entropy = 0;
  double entropy_variance = 0;
  double printable_ratio = 0;
  double zero_ratio = 0;
  double angle = 0;  // coherence-weighted circular mean, radians in [-pi, pi]
  bool operator==(const TileStats&) const = default;
};

// The samples a byte range [a, b) reads: first .. stop - 1 (never empty when samples exist).
struct SampleSpan {
  std::uint64_t first = 0;
  std::uint64_t stop = 0;
};
SampleSpan sample_span(std::uint64_t sample_count, double window_size, std::uint64_t a,
                       std::uint64_t b);

// Answers tile_stats for many ranges of one analysis. The coherence-weighted sine and cosine of
// every sample are computed once, since the layout asks for the same samples many times; the
// sums over them are taken exactly as tile_stats takes them.
class TileSampler {
 public:
  explicit TileSampler(const analysis::Analysis& analysis);
  const analysis::Analysis& analysis() const { return analysis_; }
  TileStats stats(std::uint64_t a, std::uint64_t b) const;
  // The entropy mean and variance and the printable mean, without the angle or zero ratio.
  TileStats content_stats(std::uint64_t a, std::uint64_t b) const;

 private:
  const analysis::Analysis& analysis_;
  std::vector<double> weighted_sin_;
  std::vector<double> weighted_cos_;
};

TileStats tile_stats(const analysis::Analysis& analysis, std::uint64_t a, std::uint64_t b);

}  // namespace morvale::art