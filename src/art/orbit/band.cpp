// Layers 5 and 6: the regions as a coloured band, and the entropy ring of 900 sectors around it.
#include <algorithm>
#include <vector>

#include "art/curves.hpp"
#include "orbit/layers.hpp"
#include "fmath/fmath.hpp"
#include "render/fill.hpp"

namespace morvale::art {

namespace {

// The ring is cut into 900 equal angles, one wedge each.
constexpr std::uint64_t SECTORS = 900;
// Cancellation is checked at sectors 0, 128, 256 and so on.
constexpr std::uint64_t CANCEL_EVERY = 128;
// The angle read for a sector's windows reaches further than the wedge drawn, SECTOR_HALF_WIDTH.
constexpr double SECTOR_REACH = 0.0034906585039886592;       // 0.2 degrees each side
constexpr double SECTOR_HALF_WIDTH = 0.0025132741228718345;  // 0.36 of a sector each side

// Maps fraction f of a region to a byte offset, then to the window holding it, capped at the last
// window; needs window_count > 0, which sector_windows checks.
std::uint64_t window_at(double f, const analysis::Region& region, std::uint64_t window_count,
                        double window_size) {
  const double position = f * static_cast<double>(region.size) + static_cast<double>(region.offset);
  const std::uint64_t at = fmath::sat_u64(position);
  const std::uint64_t window = fmath::sat_u64(static_cast<double>(at) / window_size);
  return std::min(window, window_count - 1);
}

struct SectorMeans {
  double entropy = 0, zero = 0, printable = 0;
};

// Plain means over windows [lo, hi); an empty range gives zeros.
SectorMeans sector_means(std::span<const analysis::WindowSample> samples, WindowRange range) {
  SectorMeans m;
  if (range.hi <= range.lo) return m;
  const double count = static_cast<double>(range.hi - range.lo);
  for (std::uint64_t w = range.lo; w < range.hi; ++w) {
    m.entropy = m.entropy + static_cast<double>(samples[w].entropy) / count;
    m.zero = m.zero + static_cast<double>(samples[w].zero_ratio) / count;
    m.printable = m.printable + static_cast<double>(samples[w].printable_ratio) / count;
  }
  return m;
}

// Mostly printable sectors move 65% toward accents[5]; mostly zero sectors become muted, and that
// check runs second, so it wins when both hold.
render::Rgb sector_colour(const Palette& palette, render::Rgb colour, const SectorMeans& m) {
  if (m.printable > 0.6) {
    const render::Rgb& text = palette.accents[5];
    colour =
        render::Rgb{colour.r + (text.r - colour.r) * 0.65f, colour.g + (text.g - colour.g) * 0.65f,
                    colour.b + (text.b - colour.b) * 0.65f};
  }
  if (m.zero > 0.8) colour = palette.muted;
  return colour;
}

}  // namespace

void draw_orbit_band(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const std::size_t n = std::min(g.arcs.size(), ctx.analysis.regions.size());
  for (std::size_t i = 0; i < n; ++i) {
    const OrbitArc& arc = g.arcs[i];
    // One segment per 0.01 radians of arc plus 2, so even a tiny arc gets at least two.
    const std::uint64_t segments = fmath::sat_u64(fmath::ceil((arc.end - arc.start) / 0.01)) + 2;
    fill_ring_segment(canvas, g, g.band_in, g.band_out, arc.start, arc.end, segments, g.fill_mode,
                      render::solid_paint(g.region_colour_of(i), 0.95f));
  }
}

// The reach around the sector centre becomes fractions of the arc, clamped to [0, 1], so a sector
// near an arc's edge reads only its own region's windows.
WindowRange sector_windows(double angle, const OrbitArc& arc, const analysis::Region& region,
                           std::uint64_t window_count, double window_size) {
  if (window_count == 0) return {};
  const double span = arc.end - arc.start;
  const double f_hi = fmath::clamp((angle + SECTOR_REACH - arc.start) / span, 0.0, 1.0);
  const double f_lo = fmath::clamp((angle - SECTOR_REACH - arc.start) / span, 0.0, 1.0);
  WindowRange r;
  r.lo = window_at(f_lo, region, window_count, window_size);
  r.hi = window_at(f_hi, region, window_count, window_size);
  // hi is exclusive and at least lo + 1, so the range is never empty, then capped at window_count.
  r.hi = std::max(r.hi, r.lo + 1);
  r.hi = std::min(r.hi, window_count);
  return r;
}

bool draw_orbit_entropy(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::Analysis& an = ctx.analysis;
  const float alpha = ctx.palette.dark ? 0.95f : 0.9f;
  const std::uint64_t window_count = an.samples.size();
  const std::span<const OrbitArc> arcs(g.arcs.data(), std::min(g.arcs.size(), an.regions.size()));
  for (std::uint64_t m = 0; m < SECTORS; ++m) {
    if (m % CANCEL_EVERY == 0 && ctx.cancelled()) return false;
    // Sector centres sit at (m + 0.5) / 900 of a turn from -pi/2; m = 0 lands 0.0035 radians past
    // -pi/2.
    const double angle =
        ((static_cast<double>(m) + 0.5) * fmath::TAU) / static_cast<double>(SECTORS) +
        (-fmath::PI / 2.0);
    const std::optional<std::size_t> i = arc_containing(arcs, angle);
    if (!i) continue;  // the gaps between regions show as notches
    const analysis::Region& region = an.regions[*i];
    const WindowRange range = sector_windows(angle, arcs[*i], region, window_count, an.window_size);
    const SectorMeans means = sector_means(an.samples, range);
    const render::Rgb colour = sector_colour(ctx.palette, g.region_colour_of(*i), means);
    // pow of a negative entropy (or of a NaN) is not a number: both count as 0.
    const double e = fmath::max(means.entropy, 0.0);
    // Entropy 0 still gives a 4% stub of ring_depth; entropy 1 gives 0.96 + 0.04, the full depth.
    const double outer = ((fmath::pow(e, 1.6) * 0.96) + 0.04) * g.ring_depth + g.ring_base;
    fill_ring_segment(
        canvas, g, g.ring_base, outer, angle - SECTOR_HALF_WIDTH, angle + SECTOR_HALF_WIDTH, 1,
        g.fill_mode,
        radial_falloff_paint(canvas.scale, g.cx, g.cy, g.ring_base, outer, colour, alpha));
  }
  return true;
}

}  // namespace morvale::art
