/*
 * Cuts a byte range and a rectangle together, recursively, into tiles appended to one vector in
 * byte order. While the range spans more than one region and the depth is at most 39, it splits at
 * the region boundary that best halves the regions' size^0.8 weights, and cuts the rectangle at
 * that weight share. Otherwise a range becomes one tile once is_uniform_tile holds. If it does
 * not, the range splits at whichever of five fractions best separates entropy and printable share,
 * and that fraction is used for both the bytes and the rectangle. Every cut runs across the
 * rectangle's longer side.
 */
#include "mosaic/layout.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

struct RectPair {
  TileRect first, second;
};

// Across the longer side (vertical cut when w >= h) at frac of its extent.
RectPair cut_rect(const TileRect& r, double frac) {
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  if (w >= h) {
    const double xs = frac * w + r.x0;
    return {{r.x0, r.y0, xs, r.y1}, {xs, r.y0, r.x1, r.y1}};
  }
  const double ys = r.y0 + frac * h;
  return {{r.x0, r.y0, r.x1, ys}, {r.x0, ys, r.x1, r.y1}};
}

std::uint64_t region_end(const analysis::Region& r) {
  // The end saturates at the largest offset instead of wrapping when offset + size overflows.
  const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - r.offset;
  return r.size > room ? std::numeric_limits<std::uint64_t>::max() : r.offset + r.size;
}

// size^0.8 of the part of region j inside [a, b).
double overlap_weight(const analysis::Region& r, std::uint64_t a, std::uint64_t b) {
  const std::uint64_t lo = std::max(r.offset, a);
  const std::uint64_t hi = std::min(region_end(r), b);
  const std::uint64_t overlap = hi > lo ? hi - lo : 0;
  // The 0.8 power damps size: a region ten times larger weighs about 6.3 times as much. No overlap
  // weighs 0.
  return fmath::pow(static_cast<double>(overlap), 0.8);
}

struct RegionCut {
  // The split lies at the offset of region f + k.
  std::uint64_t k = 1;  // regions that go to the first part
  double frac = 0.5;
};

// Groups regions f .. g so that the two groups' weights are as balanced as possible.
RegionCut balance_regions(const std::vector<analysis::Region>& regions, std::size_t f,
                          std::size_t g, std::uint64_t a, std::uint64_t b) {
  double total = -0.0;
  for (std::size_t j = f; j <= g; ++j) total = total + overlap_weight(regions[j], a, b);
  RegionCut cut;
  double prefix = -0.0, best_distance = 0.0, best_prefix = 0.0;
  // k runs from 1 to g - f, so each part keeps at least one region. Example: weights 1, 1, 2 give
  // shares 0.25 and 0.5, so k = 2 and frac = 0.5. On a tie the smaller k stays.
  for (std::uint64_t k = 1; k <= g - f; ++k) {
    prefix = prefix + overlap_weight(regions[f + k - 1], a, b);
    const double distance = fmath::abs(prefix / total + (-0.5));
    if (k == 1 || distance < best_distance) {
      best_distance = distance;
      best_prefix = prefix;
      cut.k = k;
    }
  }
  cut.frac = fmath::min(0.98, fmath::max(0.02, best_prefix / total));
  return cut;
}

constexpr std::array<double, 5> CUT_FRACTIONS = {0.25, 0.382, 0.5, 0.618, 0.75};
// An off-centre fraction must beat the centre's score by its penalty to win: 0.02 for the quarter
// cuts, 0.00944 for 0.382 and 0.618.
constexpr std::array<double, 5> CUT_PENALTIES = {0.02, 0.00944, 0.0, 0.00944, 0.02};

// The fraction of [a, b) where entropy and text content change most; central cuts preferred.
double best_content_cut(const TileSampler& sampler, std::uint64_t a, std::uint64_t b, double len) {
  double best_score = std::numeric_limits<double>::lowest();
  double best = 0.5;
  for (std::size_t i = 0; i < CUT_FRACTIONS.size(); ++i) {
    const std::uint64_t cut = a + fmath::sat_u64(len * CUT_FRACTIONS[i]);
    const TileStats left = sampler.content_stats(a, cut);
    const TileStats right = sampler.content_stats(cut, b);
    const double score = (fmath::abs(left.printable_ratio - right.printable_ratio) * 0.5 +
                          fmath::abs(left.entropy - right.entropy)) -
                         CUT_PENALTIES[i];
    if (score > best_score) {
      best_score = score;
      best = CUT_FRACTIONS[i];
    }
  }
  return best;
}

bool is_uniform_tile(const TileSampler& sampler, std::uint64_t a, std::uint64_t b,
                     const TileRect& rect, std::uint32_t depth) {
  const double w = rect.x1 - rect.x0;
  const double h = rect.y1 - rect.y0;
  const double m = fmath::min(w, h);
  const double len = static_cast<double>(b - a);
  const TileStats s = sampler.content_stats(a, b);
  // A low-variance tile may stop while its short side is under 0.12, against a threshold that
  // grows with depth (0.0061 at depth 5). Otherwise a tile stops at two windows of bytes or fewer,
  // past depth 17, or when its short side is below 0.026.
  if (s.entropy_variance < static_cast<double>(depth) * 0.0009 + 0.0016 && m < 0.12) return true;
  return len <= 2.0 * sampler.analysis().window_size || depth > MOSAIC_CONTENT_DEPTH || m < 0.026;
}

}  // namespace

void layout_tiles(const TileSampler& sampler, std::uint64_t a, std::uint64_t b, TileRect rect,
                  std::uint32_t depth, std::vector<MosaicTile>& tiles) {
  // An empty range, including an empty half of a content split, adds no tile.
  if (a >= b) return;
  const std::vector<analysis::Region>& regions = sampler.analysis().regions;
  const std::size_t f = analysis::region_index(regions, a);
  const std::size_t g = analysis::region_index(regions, b - 1);
  // Region splits come first, so up to depth 39 no tile spans two regions. Each tile records f,
  // the region that holds its first byte.
  if (depth <= MOSAIC_REGION_DEPTH && g > f) {
    const RegionCut cut = balance_regions(regions, f, g, a, b);
    // Sorted, covering regions put the boundary inside the range; clamping keeps malformed
    // region lists from laying bytes outside it twice.
    const std::uint64_t split = std::clamp(regions[f + cut.k].offset, a, b);
    const RectPair parts = cut_rect(rect, cut.frac);
    layout_tiles(sampler, a, split, parts.first, depth + 1, tiles);
    layout_tiles(sampler, split, b, parts.second, depth + 1, tiles);
    return;
  }
  if (is_uniform_tile(sampler, a, b, rect, depth)) {
    tiles.push_back({rect.x0, rect.y0, rect.x1, rect.y1, a, b, f});
    return;
  }
  const double len = static_cast<double>(b - a);
  const double frac = best_content_cut(sampler, a, b, len);
  // The same fraction divides the bytes and the rectangle, so within one region a tile's area
  // follows its byte count, up to the rounding of split.
  const std::uint64_t split = a + fmath::sat_u64(frac * len);
  const RectPair parts = cut_rect(rect, frac);
  layout_tiles(sampler, a, split, parts.first, depth + 1, tiles);
  layout_tiles(sampler, split, b, parts.second, depth + 1, tiles);
}

std::vector<MosaicTile> layout_tiles(const analysis::Analysis& analysis, std::uint64_t a,
                                     std::uint64_t b, TileRect rect) {
  const TileSampler sampler(analysis);
  std::vector<MosaicTile> tiles;
  layout_tiles(sampler, a, b, rect, 0, tiles);
  return tiles;
}

}  // namespace morvale::art
