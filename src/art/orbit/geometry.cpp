/*
 * Lays out the Orbit circle. orbit_arcs splits the turn into one arc per region, sized by
 * size^0.85, with gaps between arcs and a minimum width. offset_angle maps a byte offset to an
 * angle within its region's arc, and arc_containing goes from an angle back to an arc index.
 * orbit_geometry derives the centre, radius and ring radii from the painting bounds and palette,
 * and fills in the arcs and region colours that the layers read.
 */
#include "orbit/geometry.hpp"

#include "analysis/analysis.hpp"
#include "analysis/record.hpp"
#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

constexpr double HALF_DEGREE = 0.008726646259971648;
constexpr double MIN_ARC = 0.019198621771937627;  // 1.1 degrees

}  // namespace

std::vector<OrbitArc> orbit_arcs(std::span<const analysis::Region> regions) {
  const std::size_t n = regions.size();
  if (n == 0) return {};
  const double nd = static_cast<double>(n);
  std::vector<double> arc(n);
  double total_weight = -0.0;
  for (std::size_t i = 0; i < n; ++i) {
    // The 0.85 power narrows size differences, so small regions keep visible arcs.
    arc[i] = fmath::pow(static_cast<double>(regions[i].size), 0.85);
    total_weight = total_weight + arc[i];
  }
  // With 10 regions the gap is min(0.157, 0.0087), half a degree; gaps shrink only past 180
  // regions, keeping all gaps together within a quarter turn.
  const double gap = fmath::min((fmath::PI / 2.0) / nd, HALF_DEGREE);
  const double avail = fmath::TAU - gap * nd;
  // The minimum arc is half the average share, capped at 1.1 degrees.
  const double minarc = fmath::min((avail / nd) * 0.5, MIN_ARC);
  double total = -0.0;
  for (double& a : arc) {
    a = fmath::max(minarc, (a / total_weight) * avail);  // all sizes 0 gives NaN, hence minarc
    total = total + a;
  }
  // Raising small arcs to minarc can push the total past avail; rescale scales every arc so arcs
  // plus gaps make exactly one turn.
  const double rescale = avail / total;
  std::vector<OrbitArc> out;
  out.reserve(n);
  // The first arc starts half a gap after -pi/2, so one gap straddles the top and the last arc
  // ends half a gap before it.
  double start = 0.5 * gap + (-fmath::PI / 2.0);
  for (double a : arc) {
    a = a * rescale;
    out.push_back({start, start + a});
    start = start + (a + gap);
  }
  return out;
}

double offset_angle(const analysis::Analysis& analysis, std::span<const OrbitArc> arcs,
                    std::uint64_t offset) {
  const std::size_t i = analysis::region_at(analysis, offset);
  // Only a record without regions gets here without an arc: the top of the circle.
  if (i >= arcs.size() || i >= analysis.regions.size()) return -fmath::PI / 2.0;
  const analysis::Region& region = analysis.regions[i];
  // Offsets before the region map to its start; the size floor of 1 avoids dividing by 0, and frac
  // is capped at 1 below so later offsets map to the arc's end.
  const std::uint64_t into = offset > region.offset ? offset - region.offset : 0;
  const std::uint64_t size = region.size > 1 ? region.size : 1;
  const double frac = static_cast<double>(into) / static_cast<double>(size);
  const OrbitArc& arc = arcs[i];
  return fmath::min(1.0, frac) * (arc.end - arc.start) + arc.start;
}

std::optional<std::size_t> arc_containing(std::span<const OrbitArc> arcs, double angle) {
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    // Arcs are half-open; an angle in a gap matches no arc.
    if (arcs[i].start <= angle && angle < arcs[i].end) return i;
  }
  return std::nullopt;
}

render::Point OrbitGeometry::at(double angle, double radius) const {
  return {cx + fmath::cos(angle) * radius, cy + fmath::sin(angle) * radius};
}

render::Rgb OrbitGeometry::region_colour_of(std::size_t i) const {
  if (i < region_colours.size()) return region_colours[i];
  // An index past the colours falls back to the first colour, or a default Rgb when there are
  // none.
  return region_colours.empty() ? render::Rgb{} : region_colours.front();
}

OrbitGeometry orbit_geometry(const PaintContext& ctx) {
  const analysis::Analysis& a = ctx.analysis;
  OrbitGeometry g;
  g.cx = (ctx.x0 + ctx.x1) * 0.5;
  g.cy = (ctx.y0 + ctx.y1) * 0.5;
  // The radius factor is 0.42 instead of 0.455 when the libraries list is not empty.
  const double k = a.libraries.empty() ? 0.455 : 0.42;
  g.r = fmath::min(ctx.y1 - ctx.y0, ctx.x1 - ctx.x0) * k;
  // Radii nest outward: chord_r, band_in, band_out, ring_base, then ring_base + ring_depth = 0.9
  // r, tick_r and label_r.
  g.chord_r = 0.585 * g.r;
  g.band_in = 0.6 * g.r;
  g.band_out = 0.618 * g.r;
  g.ring_base = 0.645 * g.r;
  g.ring_depth = 0.255 * g.r;
  g.tick_r = 0.925 * g.r;
  g.label_r = 0.955 * g.r;
  // Dark palettes screen both strokes and fills; light ones multiply strokes and paint fills
  // normally.
  g.stroke_mode = ctx.palette.dark ? render::BlendMode::Screen : render::BlendMode::Multiply;
  g.fill_mode = ctx.palette.dark ? render::BlendMode::Screen : render::BlendMode::Normal;
  g.arcs = orbit_arcs(a.regions);
  g.region_colours.reserve(a.regions.size());
  for (std::size_t i = 0; i < a.regions.size(); ++i) {
    g.region_colours.push_back(region_colour(ctx.palette, a.regions[i].kind, i));
  }
  return g;
}

}  // namespace morvale::art
