/*
 * Cuts an input into at most MAX_SEGMENTS regions of similar byte character from its window
 * samples alone. Each window gets a feature vector averaged over its neighbours, computed on the
 * pool. A left-to-right pass cuts wherever a window strays from the running mean of the open
 * segment, and the cheapest adjacent pairs are then merged until the limit holds. Segments stay in
 * window indices until classify_segment turns each into a byte range and a kind judged from the
 * raw, unsmoothed samples.
 */
#include "detail/scan/segment.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "fmath/fmath.hpp"
#include "platform/pool.hpp"

namespace morvale::analysis {

namespace {

constexpr double SPLIT_DISTANCE = 0.22;

struct KindWord {
  RegionKind kind;
  std::string_view word;
};

// The character of a run of windows from the means of its raw window values.
KindWord kind_of_windows(std::span<const WindowSample> windows) {
  float zero = 0;
  float entropy = 0;
  float printable = 0;
  for (const WindowSample& w : windows) {
    zero += w.zero_ratio;
    entropy += w.entropy;
    printable += w.printable_ratio;
  }
  const float count = std::max(static_cast<float>(windows.size()), 1.0f);
  // Tests run in order, so a run with mean zero ratio 0.9 and mean entropy 0.95 is padding, not
  // compressed.
  if (zero / count > 0.85f) return {RegionKind::Padding, "padding"};
  if (entropy / count > 0.93f) return {RegionKind::Compressed, "compressed"};
  if (printable / count > 0.72f) return {RegionKind::TextData, "text"};
  return {RegionKind::BinaryData, "binary data"};
}

double distance(const FeatureVector& a, const FeatureVector& b) {
  const double d0 = a[0] - b[0];
  const double d1 = a[1] - b[1];
  const double d2 = a[2] - b[2];
  const double d3 = a[3] - b[3];
  return fmath::sqrt(d3 * d3 + ((d1 * d1 + d0 * d0) + d2 * d2));
}

std::uint64_t length_of(const Segment& s) { return s.end - s.first; }

// Requires at least one feature. A cut happens only once the open segment holds min_length
// windows; otherwise the window joins it and the mean moves incrementally, e.g. a mean of 0.2 over
// 3 windows plus 0.6 gives (0.6 + 0.6) / 4 = 0.3. The final push closes the last segment at n, so
// segments tile [0, n) without gaps, though the last may be shorter than min_length.
std::vector<Segment> greedy_split(const std::vector<FeatureVector>& features,
                                  std::uint64_t min_length) {
  std::vector<Segment> out;
  const std::uint64_t n = features.size();
  std::uint64_t first = 0;
  FeatureVector mean = features[0];
  for (std::uint64_t i = 1; i < n; ++i) {
    const std::uint64_t c = i - first;
    if (c >= min_length && distance(features[i], mean) > SPLIT_DISTANCE) {
      out.push_back({first, i, mean});
      first = i;
      mean = features[i];
      continue;
    }
    const double count = static_cast<double>(c);
    for (int k = 0; k < 4; ++k) mean[k] = (mean[k] * count + features[i][k]) / (count + 1.0);
  }
  out.push_back({first, n, mean});
  return out;
}

// Merges the adjacent pair of lowest cost, sqrt of the shorter length times the distance of their
// means: lengths 4 and 9 at distance 0.3 cost 2 × 0.3 = 0.6. Ties keep the leftmost pair, and the
// merged mean is weighted by length.
void merge_to_limit(std::vector<Segment>& segments) {
  while (segments.size() > MAX_SEGMENTS) {
    std::size_t best = 0;
    double best_cost = 0;
    for (std::size_t k = 0; k + 1 < segments.size(); ++k) {
      const auto shorter = std::min(length_of(segments[k]), length_of(segments[k + 1]));
      const double cost = fmath::sqrt(static_cast<double>(shorter)) *
                          distance(segments[k].mean, segments[k + 1].mean);
      if (k == 0 || cost < best_cost) {
        best = k;
        best_cost = cost;
      }
    }
    Segment& left = segments[best];
    const Segment& right = segments[best + 1];
    const double a = static_cast<double>(length_of(left));
    const double b = static_cast<double>(length_of(right));
    // The weights a and b must be read before left.end moves; right is not used after the erase
    // below.
    for (int j = 0; j < 4; ++j) left.mean[j] = (left.mean[j] * a + right.mean[j] * b) / (a + b);
    left.end = right.end;
    segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  }
}

}  // namespace

// Averages windows [index − radius, index + radius] clipped to the samples, so edge windows
// average fewer: index 0 with radius 2 uses windows 0 to 2. An empty span divides by 1 and yields
// zeros.
FeatureVector smoothed_features(std::uint64_t index, std::uint64_t radius,
                                std::span<const WindowSample> samples) {
  const std::uint64_t n = samples.size();
  const std::uint64_t from = index > radius ? index - radius : 0;
  const std::uint64_t to = std::min(index + radius + 1, n);
  FeatureVector sum{};
  for (std::uint64_t j = from; j < to; ++j) {
    sum[0] += 1.4 * static_cast<double>(samples[j].entropy);
    sum[1] += static_cast<double>(samples[j].zero_ratio);
    sum[2] += static_cast<double>(samples[j].printable_ratio);
    sum[3] += static_cast<double>(samples[j].high_ratio);
  }
  const double count = static_cast<double>(to > from ? to - from : 1);
  for (double& v : sum) v /= count;
  return sum;
}

RegionSpan classify_segment(const Segment& segment, std::size_t index,
                            std::span<const WindowSample> samples, double window_size,
                            std::uint64_t length) {
  const std::uint64_t n = samples.size();
  const std::uint64_t first = std::min(segment.first, n);
  const std::uint64_t end = std::clamp(segment.end, first, n);
  const KindWord kw = kind_of_windows(samples.subspan(first, end - first));
  // Window boundaries become bytes by multiplying by window_size, capped at length; a segment
  // reaching the last window stretches to length so no trailing bytes are left out. Neighbours
  // compute a shared boundary the same way, so spans abut: with window_size 64, windows [3, 10)
  // cover bytes [192, 640).
  const std::uint64_t offset =
      std::min(fmath::sat_u64(static_cast<double>(first) * window_size), length);
  const std::uint64_t stop =
      end < n ? std::clamp(fmath::sat_u64(static_cast<double>(end) * window_size), offset, length)
              : length;
  RegionSpan span;
  span.name = "segment " + std::to_string(index) + " \u00B7 " + std::string(kw.word);
  span.offset = offset;
  span.size = stop - offset;
  span.kind = kw.kind;
  return span;
}

std::vector<RegionSpan> segment_regions(std::span<const std::uint8_t> bytes,
                                        std::span<const WindowSample> samples, double window_size) {
  const std::uint64_t n = samples.size();
  const std::uint64_t length = bytes.size();
  // Fewer than 8 windows: one region over all bytes, its kind judged from every sample.
  if (n < 8) {
    return {RegionSpan{"content", 0, length, kind_of_windows(samples).kind}};
  }
  // Radius and minimum segment length grow with the window count: 16384 windows give radius 32 and
  // minimum 256, 100 windows give radius 1 and minimum 2.
  const std::uint64_t radius = std::max<std::uint64_t>(1, n / 512);
  const auto features = platform::pool::parallel_map(
      n, [&](std::size_t i) { return smoothed_features(i, radius, samples); });
  std::vector<Segment> segments = greedy_split(features, std::max<std::uint64_t>(2, n / 64));
  merge_to_limit(segments);
  std::vector<RegionSpan> out;
  out.reserve(segments.size());
  for (std::size_t k = 0; k < segments.size(); ++k) {
    out.push_back(classify_segment(segments[k], k + 1, samples, window_size, length));
  }
  return out;
}

}  // namespace morvale::analysis
