/*
 * Builds the text and geometry behind the facts card without drawing anything. fact_rows formats
 * the size, regions with mean entropy, imports, strings, an optional version and a shortened
 * SHA-256 as key/value rows. entropy_line averages the entropy samples into one point per column
 * above a baseline 30 below y0. drop_flat_interior_points thins that line, and region_marks maps
 * each region's byte range onto the bar's width.
 */
#include "app/panels/facts_text.hpp"

#include <algorithm>
#include <cstdint>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "art/numbers.hpp"
#include "fmath/fmath.hpp"
#include "platform/unicode.hpp"

namespace morvale::app {

namespace {

constexpr std::size_t VERSION_CHARS = 24;

std::string size_value(std::uint64_t size) {
  return art::human_size(size) + " (" + art::group_thousands(size) + " B)";
}

std::string imports_value(const analysis::Analysis& analysis) {
  std::uint32_t functions = 0;  // wraps like the counts it sums
  // The sum is uint32, so a very large total wraps instead of growing.
  for (const analysis::Library& library : analysis.libraries) functions += library.count;
  return std::to_string(analysis.libraries.size()) + " libs \u00b7 " + std::to_string(functions) +
         " fn";
}

std::string version_value(const std::string& version) {
  std::u32string chars = platform::unicode::decode_utf8_lossy(version);
  // Truncates by code point, not by byte, so a multibyte character is never split.
  if (chars.size() > VERSION_CHARS) chars.resize(VERSION_CHARS);
  return platform::unicode::encode_utf8(chars);
}

std::string digest_value(const analysis::Sha256Digest& digest) {
  std::string hex;
  analysis::hex_string(digest, hex);
  // Keeps the first 12 and the last 6 hex digits, with an ellipsis between them.
  return hex.substr(0, 12) + "\u2026" + hex.substr(hex.size() - 6);
}

}  // namespace

std::vector<FactRow> fact_rows(const analysis::Analysis& analysis) {
  std::vector<FactRow> rows;
  rows.push_back({"size", size_value(analysis.size)});
  // mean_entropy is multiplied by 8 and shown with two decimals: a value of 0.5 reads "4.00".
  rows.push_back({"regions", std::to_string(analysis.regions.size()) + "  \u00b7  H " +
                                 art::fixed_decimals(analysis.mean_entropy * 8.0, 2) +
                                 " bits/byte"});
  rows.push_back({"imports", imports_value(analysis)});
  rows.push_back({"strings", art::group_thousands(analysis.string_count) + "  \u00b7  repeats " +
                                 art::fixed_decimals(analysis.repeat_ratio * 100.0, 1) + "%"});
  if (analysis.version) rows.push_back({"version", version_value(*analysis.version)});
  rows.push_back({"sha256", digest_value(analysis.sha256)});
  return rows;
}

std::string kind_line(const analysis::Analysis& analysis) {
  std::string line = analysis.kind_label;
  if (!analysis.arch_label.empty()) line += " \u00b7 " + analysis.arch_label;
  return line;
}

std::vector<MapPoint> entropy_line(const analysis::Analysis& analysis, float x0, float y0,
                                   float w) {
  // n is the number of columns and r the number of samples, each at least 1, so the divisions
  // below never divide by zero.
  const std::uint64_t n = std::max<std::uint64_t>(1, fmath::sat<std::uint64_t>(w));
  const std::uint64_t count = analysis.samples.size();
  const std::uint64_t r = std::max<std::uint64_t>(1, count);
  const float q = y0 + 30.0f;
  const float d = q - y0;
  std::vector<MapPoint> points;
  points.reserve(n + 2);
  // The first and last points lie on the baseline at the strip's left and right edges, so the line
  // starts and ends flat.
  points.push_back({x0, q});
  for (std::uint64_t i = 0; i < n; ++i) {
    // Column i averages the samples in [s, e). With 10 samples over 4 columns the ranges are
    // [0,2), [2,5), [5,7) and [7,10). When there are more columns than samples, e is raised to s +
    // 1, so each column still takes one sample.
    const std::uint64_t s = (i * r) / n;
    const std::uint64_t e = std::min(r, std::max((r * (i + 1)) / n, s + 1));
    float sum = -0.0f;
    // Without samples the single column reads as zero entropy rather than out of bounds.
    for (std::uint64_t k = s; k < e && k < count; ++k) sum += analysis.samples[k].entropy;
    const float mean = sum / static_cast<float>(e - s);
    // Since d is 30, a mean of 1 reaches y0 and a mean of 0 stays on the baseline.
    points.push_back({x0 + static_cast<float>(i), q - mean * d});
  }
  points.push_back({x0 + w, q});
  return points;
}

void drop_flat_interior_points(std::vector<MapPoint>& points) {
  if (points.size() < 3) return;
  // Compacts the points in place. The first point is always kept. An interior point is dropped
  // when it, the last kept point and the next point all share one y.
  std::size_t kept = 1;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const bool flat = points[kept - 1].y == points[i].y && points[i + 1].y == points[i].y;
    if (!flat) points[kept++] = points[i];
  }
  // The last point is always kept.
  points[kept++] = points.back();
  points.resize(kept);
}

std::vector<RegionMark> region_marks(const analysis::Analysis& analysis,
                                     const art::Palette& palette, float x0, float w) {
  std::vector<RegionMark> marks;
  marks.reserve(analysis.regions.size());
  const float total = static_cast<float>(analysis.size);
  for (std::size_t k = 0; k < analysis.regions.size(); ++k) {
    const analysis::Region& region = analysis.regions[k];
    const float offset = static_cast<float>(region.offset);
    const float end = static_cast<float>(region.offset + region.size);
    // For example, a region from byte 250 to byte 500 of 1000, on a bar 200 wide, spans from x0 +
    // 50 to x0 + 100.
    const float xa = offset / total * w + x0;
    const float xb = end / total * w + x0;
    if (!fmath::is_finite(xa)) continue;  // an empty analysis has no bar to mark
    // Each mark is at least one unit wide, so a tiny region stays visible.
    marks.push_back({xa, fmath::max(xa + 1.0f, xb), art::region_colour(palette, region.kind, k)});
  }
  return marks;
}

}  // namespace morvale::app
