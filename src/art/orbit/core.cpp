// Layers 9 and 10: the entry point as a marker, and the digest with the first instruction bytes
// as eight rings of bits at the centre.
#include <algorithm>
#include <array>
#include <vector>

#include "art/curves.hpp"
#include "orbit/layers.hpp"
#include "fmath/fmath.hpp"
#include "render/fill.hpp"
#include "render/stroke.hpp"

namespace morvale::art {

namespace {

// At most 24 code bytes follow the digest.
constexpr std::size_t MAX_CODE_BYTES = 24;

}  // namespace

void draw_orbit_entry(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::Analysis& an = ctx.analysis;
  // Without an entry offset no marker is drawn.
  if (!an.entry_offset) return;
  const Palette& palette = ctx.palette;
  const double angle = g.angle_of(an, *an.entry_offset);
  // The line runs from 0.19 r out to just past the band; the ring and dot sit just inside band_in.
  const std::array<render::Point, 2> line = {g.at(angle, 0.19 * g.r),
                                             g.at(angle, g.band_out + 0.01 * g.r)};
  render::stroke_polyline(canvas, line, render::constant_width(0.00055 * canvas.scale),
                          render::Paint{palette.ink, 0.55f, 0.0f, g.stroke_mode});
  const render::Rgb colour = palette.dark ? palette.ink : palette.accents[0];
  const render::Point p = g.at(angle, g.band_in + (-0.022 * g.r));
  canvas.ring(p.x, p.y, 0.0072, 0.0092,
              render::Paint{colour, 0.9f, 0.0f, render::BlendMode::Normal});
  canvas.dot(p.x, p.y, 0.0036, render::Paint{colour, 1.0f, 0.0f, render::BlendMode::Normal});
}

std::vector<std::uint8_t> core_bytes(const analysis::Analysis& analysis) {
  std::vector<std::uint8_t> out(analysis.sha256.begin(), analysis.sha256.end());
  const std::vector<std::uint8_t>& entry = analysis.entry_bytes;
  const std::vector<std::uint8_t>& head = analysis.head_bytes;
  if (entry.size() >= 8) {
    out.insert(out.end(), entry.begin(),
               entry.begin() + static_cast<std::ptrdiff_t>(std::min(MAX_CODE_BYTES, entry.size())));
  } else if (head.size() >= 65) {
    const std::size_t n = std::min(MAX_CODE_BYTES, head.size() - 64);
    out.insert(out.end(), head.begin() + 64, head.begin() + 64 + static_cast<std::ptrdiff_t>(n));
  }
  return out;
}

void draw_orbit_core(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const Palette& palette = ctx.palette;
  const std::vector<std::uint8_t> bytes = core_bytes(ctx.analysis);
  const double n = static_cast<double>(bytes.size());
  const double rin = 0.055 * g.r;
  const double rout = 0.165 * g.r;
  // The space between rin and rout is split into eight bands, one per bit.
  const double band = (rout - rin) * 0.125;
  const std::array<render::Rgb, 2> ring_colours = {
      palette.ink, shift_colour(palette.accents[0], palette.dark ? 0.05 : -0.02, 1.0)};
  // Each byte gets an equal share of the turn, 82% of it filled, leaving gaps between bytes.
  const double sector = (fmath::TAU / n) * 0.82;
  // Ring k shows bit k of every byte, bit 0 innermost; only set bits draw a segment, and ring
  // colours alternate between ink and the shifted accent.
  for (unsigned k = 0; k < 8; ++k) {
    // The segment starts 14% into its band and spans 72%, leaving 14% clear on each side.
    const double r0 = (static_cast<double>(k) * band + rin) + 0.14 * band;
    const double r1 = 0.72 * band + r0;
    const render::SolidPaint paint = render::solid_paint(ring_colours[k % 2], 0.88f);
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      if (((bytes[j] >> k) & 1u) == 0) continue;
      // Byte j starts j / n of a turn past -pi/2.
      const double a0 = (static_cast<double>(j) * fmath::TAU) / n + (-fmath::PI / 2.0);
      fill_ring_segment(canvas, g, r0, r1, a0, sector + a0, 4, g.fill_mode, paint);
    }
  }
  canvas.dot(g.cx, g.cy, rin * 0.55, render::Paint{palette.accents[0], 0.9f, 0.0f, g.fill_mode});
  // The outline ring sits a quarter band beyond rout.
  const double inner = rout + band * 0.25;
  canvas.ring(g.cx, g.cy, inner, 0.0008 + inner,
              render::Paint{palette.ink, 0.5f, 0.0f, render::BlendMode::Normal});
}

}  // namespace morvale::art
