/*
 * Expands planned strokes into material for drawing. A stroke's colour comes from its region kind
 * and the seeding cell's statistics, using exactly one rng draw. The outline setting follows the
 * palette. append_stroke_layers turns each stroke into outline, body and fibre layers whose spans
 * point into the stroke's points or into fibre lines built with offset_polyline.
 */
#include "flux/flux_strokes.hpp"

#include "fmath/fmath.hpp"

namespace morvale::art {

namespace {

render::Rgb mix_toward(render::Rgb base, render::Rgb target, float f) {
  return {(target.r - base.r) * f + base.r, (target.g - base.g) * f + base.g,
          (target.b - base.b) * f + base.b};
}

}  // namespace

render::Rgb flux_stroke_colour(const std::vector<analysis::Region>& regions, const Palette& palette,
                               std::uint64_t index, const CellStats& cell, seeds::ArtRng& rng) {
  // An analysis always has a region; a hand-made one without any paints as plain binary data.
  analysis::RegionKind kind = analysis::RegionKind::BinaryData;
  if (!regions.empty()) {
    const std::uint64_t last = regions.size() - 1;
    // An out-of-range index takes the last region: with 3 regions, index 7 reads region 2.
    kind = regions[index < last ? index : last].kind;
  }
  render::Rgb base = region_colour(palette, kind, index);
  // At most one accent pull applies, and the printable test takes precedence.
  if (kind != analysis::RegionKind::TextData && cell.printable_ratio > 0.62) {
    base = mix_toward(base, palette.accents[5], 0.7f);
  } else if (kind != analysis::RegionKind::Compressed && cell.entropy > 0.93) {
    base = mix_toward(base, palette.accents[3], 0.6f);
  }
  const double u = rng.next_f64();
  // The random part spans ±0.035. A cell with mean_byte 0.35 adds no shift; one with 0.85 adds
  // +0.09.
  const double dl = (u * 0.07 - 0.035) + (cell.mean_byte - 0.35) * 0.18;
  return shift_colour(base, dl, 1.0);
}

std::vector<render::Point> offset_polyline(std::span<const render::Point> points, double offset) {
  const std::uint64_t n = points.size();
  std::vector<render::Point> out(n);
  for (std::uint64_t i = 0; i < n; ++i) {
    // Interior points use the central difference of their neighbours, while the ends use a
    // one-sided difference. The normal (−dy, dx) is the left-hand one.
    const render::Point& prev = points[i > 0 ? i - 1 : 0];
    const render::Point& next = points[i + 1 < n ? i + 1 : n - 1];
    const double dx = next.x - prev.x;
    const double dy = next.y - prev.y;
    // The floor stops division by zero where neighbours coincide; a single point then stays where
    // it is.
    const double len = fmath::max(fmath::sqrt(dy * dy + dx * dx), 1e-9);
    out[i] = {points[i].x - (dy / len) * offset, points[i].y + (dx / len) * offset};
  }
  return out;
}

OutlineSetting outline_setting(const Palette& palette, bool on) {
  OutlineSetting s;
  s.on = on;
  if (palette.dark) {
    s.colour = shift_colour(palette.background, -0.06, 1.0);
    s.alpha = 0.9f;
    s.body_mode = render::BlendMode::Screen;
  } else {
    s.colour = palette.ink;
    s.alpha = 0.85f;
    s.body_mode = render::BlendMode::Normal;
  }
  return s;
}

void append_stroke_layers(const FluxStroke& stroke, bool main_stroke, const OutlineSetting& outline,
                          double scale, std::vector<StrokeLayer>& layers,
                          std::vector<std::vector<render::Point>>& fibres) {
  const std::span<const render::Point> line = stroke.points;
  const double w = stroke.width;
  if (line.empty()) return;
  if (main_stroke && outline.on) {
    // The margin is 0.16w clamped to [0.0007, 0.0022]. For w = 0.01, m = 0.0016 and the outline's
    // half-width is 0.0066 × scale.
    const double m = fmath::min(0.0022, fmath::max(0.0007, 0.16 * w));
    layers.push_back(
        {line, ((m + m) + w) * 0.5 * scale,
         render::Paint{outline.colour, outline.alpha, 0.0f, render::BlendMode::Normal}});
  }
  layers.push_back(
      {line, (w * 0.5) * scale, render::Paint{stroke.colour, 1.0f, 0.12f, outline.body_mode}});
  // Written as a negated test, so a NaN width also gets no fibres.
  if (!(w > 0.0075) || line.size() < 4) return;
  const int nf = w > 0.016 ? 3 : 2;
  const double half = scale * (fmath::max(0.07 * w, 0.0006) * 0.5);
  for (int l = 0; l < nf; ++l) {
    // Offsets are spread evenly across 62% of the width. With two fibres they are ±0.155w; with
    // three, −0.207w, 0 and +0.207w.
    const double offset = (((l + 0.5) / nf) - 0.5) * w * 0.62;
    fibres.push_back(offset_polyline(line, offset));
    const render::Rgb colour = shift_colour(stroke.colour, l % 2 == 0 ? -0.07 : 0.06, 1.05);
    // The span points into fibres.back(), which is why fibres must not reallocate while the layers
    // are in use.
    layers.push_back(
        {fibres.back(), half, render::Paint{colour, 0.35f, 0.3f, render::BlendMode::Normal}});
  }
}

}  // namespace morvale::art
