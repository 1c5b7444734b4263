/*
 * Draws the texture of one Mosaic tile, plus the shared tile helpers that mosaic.cpp calls.
 * draw_tile_texture chooses one texture from the tile's statistics and region kind. Mostly
 * printable bytes get word-like rows and very high entropy gets specks. After those, code gets
 * hatching or solid blocks; resources, overlays and compressed data get quarter arcs; the rest get
 * a solid block or a dot grid. The textures that use randomness draw from the one generator passed
 * in, so the number of draws depends on each tile's size and contents.
 */
#include "mosaic/textures.hpp"

#include <algorithm>
#include <limits>
#include <vector>

#include "art/curves.hpp"
#include "fmath/fmath.hpp"
#include "render/fill.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

// Pitches and steps are in canvas units: rows 0.0072 apart, grid cells 0.0085 wide, border dots
// every 0.0062 along the perimeter.
constexpr double ROW_PITCH = 0.0072;
constexpr double GRID_PITCH = 0.0085;
constexpr double BORDER_STEP = 0.0062;
constexpr double HALF_PI = fmath::PI / 2.0;

// The corners come in the order top-left, top-right, bottom-right, bottom-left (y grows downward),
// and draw_quarter_arcs indexes them by quadrant.
std::array<render::Point, 4> corners(const TileRect& r) {
  return {render::Point{r.x0, r.y0}, render::Point{r.x1, r.y0}, render::Point{r.x1, r.y1},
          render::Point{r.x0, r.y1}};
}

void stroke_segment(render::Canvas& canvas, render::Point a, render::Point b, double half_width_px,
                    const render::Paint& paint) {
  const std::array<render::Point, 2> seg = {a, b};
  render::stroke_polyline(canvas, seg, render::constant_width(half_width_px), paint);
}

void draw_solid_block(render::Canvas& canvas, const TileSurface& tile, render::BlendMode mode) {
  fill_tile_rect(canvas, tile.rect, mode, tile.colour, 0.92f, 0.1f);
}

// Word-like dashes, one row per 0.0072 of height; each row's length follows the printable
// share of its own bytes.
void draw_text_rows(render::Canvas& canvas, const TileSurface& tile, const TileInks& inks,
                    const TileSampler& sampler, seeds::ArtRng& rng) {
  const TileRect& r = tile.rect;
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  const double inset = fmath::min(0.12 * fmath::min(w, h), 0.01);
  const double left = r.x0 + inset;
  const double span = (r.x1 - inset) - left;
  const double top = r.y0 + inset;
  // There is at least one row, even in a tile shorter than one pitch. Each row reads its own
  // proportional slice of the tile's bytes: with 4 rows over 1,000 bytes, row 1 reads bytes 250 to
  // 500 of the tile.
  const std::uint64_t rows =
      std::max<std::uint64_t>(1, fmath::sat_u64(((r.y1 - inset) - top) / ROW_PITCH));
  const double rows_f = static_cast<double>(rows);
  const double bytes = static_cast<double>(tile.end - tile.start);
  const double half_width = 0.00105 * canvas.scale;
  const render::Paint paint{inks.row_colour, 0.85f, 0.0f, render::BlendMode::Normal};
  for (std::uint64_t row = 0; row < rows; ++row) {
    const double rf = static_cast<double>(row);
    const std::uint64_t a = tile.start + fmath::sat_u64((rf / rows_f) * bytes);
    const std::uint64_t b = tile.start + fmath::sat_u64(((rf + 1.0) / rows_f) * bytes);
    const TileStats s = sampler.content_stats(a, b);
    const double y = (rf + 0.5) * ROW_PITCH + top;
    const double printable = fmath::min(fmath::max(s.printable_ratio, 0.0), 1.0);
    // The row runs from 25% of the span when no bytes are printable to the full span when all are;
    // a printable share of 0.6 gives 70%.
    const double row_end = (printable * 0.75 + 0.25) * span + left;
    const double limit = row_end - 0.004;
    double x = left;
    // Words have a random length of 0.008 to 0.032 and gaps of 0.0045, with the last word cut at
    // row_end; a remainder under 0.004 is left empty. Each word takes one draw from the generator.
    while (limit > x) {
      const double word = rng.next_f64() * 0.024 + 0.008;
      const double len = fmath::min(row_end - x, word);
      stroke_segment(canvas, {x, y}, {x + len, y}, half_width, paint);
      x = x + (len + 0.0045);
    }
  }
}

// Dense random specks for high-entropy bytes, up to 60,000 per tile.
void draw_speckle(render::Canvas& canvas, const TileSurface& tile, render::BlendMode mode,
                  seeds::ArtRng& rng) {
  const TileRect& r = tile.rect;
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  const double entropy = tile.stats.entropy;
  // Example: a 0.05 × 0.04 tile at entropy 0.95 gets 0.002 × 52000 × 0.95, about 99 specks. Each
  // speck takes three draws, for its position and for a radius of 0.0005 to 0.0013.
  const std::uint64_t count = fmath::sat_u64(fmath::min(((w * h) * 52000.0) * entropy, 60000.0));
  const render::Paint paint{tile.texture, 0.8f, 0.0f, mode};
  for (std::uint64_t i = 0; i < count; ++i) {
    const double x = rng.next_f64() * w + r.x0;
    const double y = rng.next_f64() * h + r.y0;
    const double radius = rng.next_f64() * 0.0008 + 0.0005;
    canvas.dot(x, y, radius, paint);
  }
}

// Parallel lines in 15-degree steps of the bytes' angle; denser for higher entropy.
void draw_code_hatching(render::Canvas& canvas, const TileSurface& tile, render::BlendMode mode) {
  const double step = fmath::PI / 12.0;
  // The angle snaps to the nearest multiple of 15 degrees. Spacing runs from 0.0117 at entropy 0
  // down to 0.0042 at entropy 1.
  const double theta = fmath::round(tile.stats.angle / step) * step;
  const double spacing =
      fmath::min(fmath::max(1.0 - tile.stats.entropy, 0.0), 1.0) * 0.0075 + 0.0042;
  draw_hatching(canvas, tile.rect, theta, spacing, render::Paint{tile.texture, 0.95f, 0.0f, mode});
}

// A centred grid of dots every 0.0085, larger for higher entropy.
void draw_dot_grid(render::Canvas& canvas, const TileSurface& tile, render::BlendMode mode) {
  const TileRect& r = tile.rect;
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  const double entropy = tile.stats.entropy;
  // There is at least one dot each way. The start offset adds half the leftover width and half a
  // pitch, which puts each dot at a cell centre: a 0.03 wide tile gets 3 columns with 0.00225 to
  // spare on each side.
  const std::uint64_t nx = std::max<std::uint64_t>(fmath::sat_u64(fmath::floor(w / GRID_PITCH)), 1);
  const std::uint64_t ny = std::max<std::uint64_t>(fmath::sat_u64(fmath::floor(h / GRID_PITCH)), 1);
  // The radius runs from about 0.00106 at entropy 0 to 0.00404 at entropy 1, always below half a
  // pitch.
  const double radius = (entropy * 0.7 + 0.25) * 0.00425;
  const double xs = (w - static_cast<double>(nx) * GRID_PITCH) * 0.5 + r.x0 + 0.00425;
  const double ys = (h - static_cast<double>(ny) * GRID_PITCH) * 0.5 + r.y0 + 0.00425;
  const render::Paint paint{tile.texture, 0.95f, 0.0f, mode};
  for (std::uint64_t j = 0; j < ny; ++j) {
    const double y = static_cast<double>(j) * GRID_PITCH + ys;
    for (std::uint64_t i = 0; i < nx; ++i) {
      canvas.dot(static_cast<double>(i) * GRID_PITCH + xs, y, radius, paint);
    }
  }
}

// Narrows [t_min, t_max] to the slab lo <= p + t * d <= hi; false when the line misses it.
bool clip_to_slab(double p, double d, double lo, double hi, double& t_min, double& t_max) {
  // A line parallel to the slab keeps its range when p lies inside the slab and misses otherwise.
  // t_min and t_max may cross, which the caller checks.
  if (fmath::abs(d) < 1e-12) return !(p < lo || p > hi);
  const double t0 = (lo - p) / d;
  const double t1 = (hi - p) / d;
  t_min = fmath::max(t_min, fmath::min(t0, t1));
  t_max = fmath::min(t_max, fmath::max(t0, t1));
  return true;
}

}  // namespace

void fill_tile_rect(render::Canvas& canvas, const TileRect& r, render::BlendMode mode,
                    render::Rgb colour, float alpha, float grain) {
  // The edges fill_polygon would build for the four corners, without the allocation.
  const std::array<render::Point, 4> q = corners(r);
  const std::array<render::Edge, 4> edges = {render::Edge{q[0], q[1]}, render::Edge{q[1], q[2]},
                                             render::Edge{q[2], q[3]}, render::Edge{q[3], q[0]}};
  render::fill_edges(canvas, edges, mode, render::solid_paint(colour, alpha), grain);
}

// The points lie on a circle around the corner, from angle start to start + 90 degrees in 48 equal
// steps.
std::array<render::Point, 49> corner_arc_points(render::Point corner, double radius, double start) {
  std::array<render::Point, 49> out;
  for (std::size_t j = 0; j < out.size(); ++j) {
    const double theta = (static_cast<double>(j) * HALF_PI) / 48.0 + start;
    out[j] = {corner.x + radius * fmath::cos(theta), corner.y + radius * fmath::sin(theta)};
  }
  return out;
}

void draw_border_dots(render::Canvas& canvas, const TileRect& r, render::Rgb muted) {
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  const double perimeter = 2.0 * (w + h);
  const render::Paint paint{muted, 0.9f, 0.0f, render::BlendMode::Normal};
  // Walks the perimeter clockwise from the top-left corner: along the top, down the right side,
  // back along the bottom and up the left side.
  for (double d = 0.0; d < perimeter; d = d + BORDER_STEP) {
    render::Point p;
    if (d < w) {
      p = {r.x0 + d, r.y0};
    } else if (d < w + h) {
      p = {r.x1, (r.y0 + d) - w};
    } else if (d < 2.0 * w + h) {
      p = {((w - d) + h) + r.x1, r.y1};
    } else {
      p = {r.x0, ((2.0 * w - d) + h) + r.y1};
    }
    canvas.dot(p.x, p.y, 0.0007, paint);
  }
}

void draw_hatching(render::Canvas& canvas, const TileRect& r, double theta, double spacing,
                   render::Paint paint) {
  // An angle from non-finite sample angles has no direction to hatch along.
  if (!fmath::is_finite(theta)) return;
  const double dx = fmath::cos(theta);
  const double dy = fmath::sin(theta);
  const double nx = -fmath::sin(theta);
  const double ny = fmath::cos(theta);
  const double cx = (r.x0 + r.x1) * 0.5;
  const double cy = (r.y0 + r.y1) * 0.5;
  const double w = r.x1 - r.x0;
  const double h = r.y1 - r.y0;
  // n lines on each side of the centre cover half the diagonal, so every line that can cross the
  // rectangle is tried. Example: a 0.03 × 0.04 rectangle with spacing 0.0072 gives n = 4, which is
  // nine candidate lines.
  const std::int64_t n = fmath::sat_i64(fmath::ceil(fmath::sqrt(h * h + w * w) * 0.5 / spacing));
  const double half_width = 0.00065 * canvas.scale;
  for (std::int64_t k = -n; k <= n; ++k) {
    // Each line runs along (dx, dy) through the centre shifted by k spacings along the normal, and
    // is clipped to the rectangle by its two slabs.
    const double offset = static_cast<double>(k) * spacing;
    const double px = cx + offset * nx;
    const double py = cy + offset * ny;
    double t_min = -std::numeric_limits<double>::infinity();
    double t_max = std::numeric_limits<double>::infinity();
    if (!clip_to_slab(px, dx, r.x0, r.x1, t_min, t_max)) continue;
    if (!clip_to_slab(py, dy, r.y0, r.y1, t_min, t_max)) continue;
    // A line that misses the rectangle or only touches a corner has no positive length and is not
    // stroked.
    if (!(t_max > t_min)) continue;
    stroke_segment(canvas, {px + t_min * dx, py + t_min * dy}, {px + t_max * dx, py + t_max * dy},
                   half_width, paint);
  }
}

void draw_quarter_arcs(render::Canvas& canvas, const TileSurface& tile, render::BlendMode mode) {
  const TileRect& r = tile.rect;
  // The angle, taken in -π to π, picks a quadrant: an angle of 0 gives (0 + π) / 2π × 4 = 2, the
  // bottom-right corner. The modulo folds an angle of exactly π, which would give 4, back to 0.
  const std::uint64_t q = fmath::sat_u64(((tile.stats.angle + fmath::PI) / fmath::TAU) * 4.0) % 4;
  static constexpr std::array<double, 4> STARTS = {0.0, fmath::PI / 2.0, fmath::PI,
                                                   3.0 * fmath::PI / 2.0};
  const std::array<render::Point, 4> quad = corners(r);
  const render::Point corner = quad[q];
  const double start = STARTS[q];
  const double rm = fmath::min(r.x1 - r.x0, r.y1 - r.y0);
  // There are 4 arcs at entropy 0, rising to 14 at entropy 1, spaced evenly out to the short side;
  // every third arc is drawn thicker.
  const std::uint64_t count = fmath::sat_u64(tile.stats.entropy * 10.0 + 4.0);
  const render::Paint paint{tile.texture, 0.9f, 0.0f, mode};
  const double count_f = static_cast<double>(count);
  for (std::uint64_t i = 1; i <= count; ++i) {
    const double radius = (static_cast<double>(i) * rm) / count_f;
    const std::array<render::Point, 49> arc = corner_arc_points(corner, radius, start);
    const double half_width = (i % 3 == 0 ? 0.0013 : 0.0006) * canvas.scale;
    render::stroke_polyline(canvas, arc, render::constant_width(half_width), paint);
  }
  const std::vector<render::Point> hub =
      arc_points(corner.x, corner.y, 0.0, 0.16 * rm, start, start + HALF_PI, 16);
  render::fill_polygon(canvas, hub, mode, render::solid_paint(tile.texture, 0.95f), 0.0f);
}

void draw_tile_texture(render::Canvas& canvas, const TileSurface& tile, const TileInks& inks,
                       const TileSampler& sampler, seeds::ArtRng& rng) {
  const double entropy = tile.stats.entropy;
  // The checks run in order: mostly printable bytes get text rows whatever the region kind, and
  // entropy above 0.9 gets specks next.
  if (tile.stats.printable_ratio > 0.55) return draw_text_rows(canvas, tile, inks, sampler, rng);
  if (entropy > 0.9) return draw_speckle(canvas, tile, inks.mode, rng);
  switch (tile.kind) {
    case analysis::RegionKind::Code:
      // About 16% of code tiles become solid blocks; this is the only draw this function itself
      // takes from the generator.
      if (rng.next_f64() < 0.16) return draw_solid_block(canvas, tile, inks.mode);
      return draw_code_hatching(canvas, tile, inks.mode);
    case analysis::RegionKind::Resources:
    case analysis::RegionKind::Overlay:
    case analysis::RegionKind::Compressed: return draw_quarter_arcs(canvas, tile, inks.mode);
    default:
      // Other kinds, including the BinaryData given to tiles without a region, are solid below
      // entropy 0.48 and dot grids above it.
      if (entropy < 0.48) return draw_solid_block(canvas, tile, inks.mode);
      return draw_dot_grid(canvas, tile, inks.mode);
  }
}

}  // namespace morvale::art
