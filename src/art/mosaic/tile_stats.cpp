/*
 * Summarises the window samples that cover a byte range. sample_span turns byte offsets into
 * sample indices, and add_means averages entropy, printable ratio and optionally zero ratio, plus
 * the entropy variance, over that span. stats and tile_stats also add the coherence-weighted mean
 * angle, and content_stats leaves out the angle and zero ratio. TileSampler computes each sample's
 * weighted sine and cosine once in its constructor, so repeated ranges skip the trigonometry,
 * while tile_stats computes the same products inline; both add them in the same index order.
 */
#include "mosaic/tile_stats.hpp"

#include <algorithm>

#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

// Means and the variance, each term divided by the count before it is added (the last bits
// reach the picture, so the order is kept).
void add_means(const std::vector<analysis::WindowSample>& samples, SampleSpan span, bool with_zero,
               TileStats& out) {
  // k is the sample count; every caller returns early on an empty span, so it is never 0 here.
  const double k = static_cast<double>(span.stop - span.first);
  double entropy = 0.0, printable = 0.0, zero = 0.0;
  for (std::uint64_t i = span.first; i < span.stop; ++i) {
    const analysis::WindowSample& s = samples[i];
    entropy = entropy + static_cast<double>(s.entropy) / k;
    printable = printable + static_cast<double>(s.printable_ratio) / k;
    // When with_zero is false (content_stats), zero_ratio stays 0.
    if (with_zero) zero = zero + static_cast<double>(s.zero_ratio) / k;
  }
  // Second pass: population variance about the mean just found, divided by k rather than k - 1.
  double variance = 0.0;
  for (std::uint64_t i = span.first; i < span.stop; ++i) {
    const double d = static_cast<double>(samples[i].entropy) - entropy;
    variance = variance + (d * d) / k;
  }
  out.entropy = entropy;
  out.entropy_variance = variance;
  out.printable_ratio = printable;
  out.zero_ratio = zero;
}

}  // namespace

SampleSpan sample_span(std::uint64_t sample_count, double window_size, std::uint64_t a,
                       std::uint64_t b) {
  // With no samples the span is {0, 0}, which every caller treats as empty, returning all-zero
  // stats.
  if (sample_count == 0) return {};
  const std::uint64_t last_index = sample_count - 1;
  // b is exclusive, so the last byte read is b - 1; b == 0 keeps e at 0 instead of wrapping to the
  // maximum.
  const std::uint64_t e = b == 0 ? 0 : b - 1;
  const std::uint64_t first =
      std::min(last_index, fmath::sat_u64(static_cast<double>(a) / window_size));
  const std::uint64_t last =
      std::min(last_index, fmath::sat_u64(static_cast<double>(e) / window_size));
  // stop is at least first + 1, so any range reads one sample even when b <= a (last < first); the
  // min keeps stop within sample_count.
  return {first, std::min(sample_count, std::max(last + 1, first + 1))};
}

TileSampler::TileSampler(const analysis::Analysis& analysis)
    : analysis_(analysis),
      weighted_sin_(analysis.samples.size()),
      weighted_cos_(analysis.samples.size()) {
  // The vectors are sized to the samples, so every index sample_span returns is valid here.
  for (std::size_t i = 0; i < analysis.samples.size(); ++i) {
    const double c = static_cast<double>(analysis.samples[i].coherence);
    const double angle = static_cast<double>(analysis.samples[i].angle);
    // Each sample's direction scaled by its coherence; summing these vectors weights coherent
    // samples more in the mean angle.
    weighted_sin_[i] = c * fmath::sin(angle);
    weighted_cos_[i] = c * fmath::cos(angle);
  }
}

TileStats TileSampler::content_stats(std::uint64_t a, std::uint64_t b) const {
  TileStats out;
  const SampleSpan span = sample_span(analysis_.samples.size(), analysis_.window_size, a, b);
  if (span.stop == span.first) return out;
  add_means(analysis_.samples, span, false, out);
  return out;
}

TileStats TileSampler::stats(std::uint64_t a, std::uint64_t b) const {
  TileStats out;
  const SampleSpan span = sample_span(analysis_.samples.size(), analysis_.window_size, a, b);
  if (span.stop == span.first) return out;
  add_means(analysis_.samples, span, true, out);
  double ys = 0.0, xs = 0.0;
  for (std::uint64_t i = span.first; i < span.stop; ++i) {
    ys = ys + weighted_sin_[i];
    xs = xs + weighted_cos_[i];
  }
  // The summed vector's direction is the circular mean, the same value tile_stats produces for
  // this range.
  out.angle = fmath::atan2(ys, xs);
  return out;
}

// Same result as TileSampler::stats without the precomputed tables, for one-off ranges.
TileStats tile_stats(const analysis::Analysis& analysis, std::uint64_t a, std::uint64_t b) {
  TileStats out;
  const SampleSpan span = sample_span(analysis.samples.size(), analysis.window_size, a, b);
  if (span.stop == span.first) return out;
  add_means(analysis.samples, span, true, out);
  double ys = 0.0, xs = 0.0;
  for (std::uint64_t i = span.first; i < span.stop; ++i) {
    const double c = static_cast<double>(analysis.samples[i].coherence);
    const double angle = static_cast<double>(analysis.samples[i].angle);
    ys = ys + c * fmath::sin(angle);
    xs = xs + c * fmath::cos(angle);
  }
  out.angle = fmath::atan2(ys, xs);
  return out;
}

}  // namespace morvale::art
