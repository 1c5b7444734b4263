// Layer 7: every readable string as a tick on the rim, labelled wherever its text fits.
#include <array>

#include "analysis/text.hpp"
#include "orbit/layers.hpp"
#include "fmath/fmath.hpp"
#include "render/stroke.hpp"
#include "render/text.hpp"

namespace morvale::art {

namespace {

constexpr double LABEL_SPACING = 0.006;  // radians kept free between neighbouring labels
// Labels are cut to this many characters before they are measured and drawn.
constexpr std::size_t LABEL_CHARS = 28;

}  // namespace

// Accepts a label only when its lo is at least LABEL_SPACING past the last accepted hi. After the
// first label, hi must also stay LABEL_SPACING short of a full turn past the first label's lo.
// Example: first lo = −1.6 means later labels need hi ≤ 4.677.
bool StringLabelPlacer::try_place(double lo, double hi) {
  // last_hi_ starts at the lowest double, so the first label always passes this test.
  if (last_hi_ + LABEL_SPACING > lo) return false;
  if (placed_ && hi > (first_lo_ + fmath::TAU) + (-LABEL_SPACING)) return false;
  last_hi_ = hi;
  if (!placed_) {
    first_lo_ = lo;
    placed_ = true;
  }
  return true;
}

void draw_orbit_strings(render::Canvas& canvas, const PaintContext& ctx, const OrbitGeometry& g) {
  const analysis::Analysis& an = ctx.analysis;
  const render::FontFace& mono = ctx.fonts.mono;
  const double size = 0.0062 * (g.r / 0.4);
  const double tick_half_width = 0.0004 * canvas.scale;
  const double tick_outer = 0.012 * g.r + g.tick_r;
  const render::Paint tick_paint{ctx.palette.ink, 0.4f, 0.0f, g.stroke_mode};
  const render::Paint label_paint{ctx.palette.ink, 0.62f, 0.0f, render::BlendMode::Normal};
  StringLabelPlacer placer;
  for (const analysis::ExtractedString& s : an.strings) {
    const double angle = g.angle_of(an, s.offset);
    const std::array<render::Point, 2> tick = {g.at(angle, g.tick_r), g.at(angle, tick_outer)};
    render::stroke_polyline(canvas, tick, render::constant_width(tick_half_width), tick_paint);
    const std::string label = analysis::truncate_chars(s.text, LABEL_CHARS);
    const double width = render::layout_text(mono, label, 0.0).width;
    // Half the angular span: the text's width at unit size, times size, is an arc length on
    // label_r, and dividing by the radius gives radians.
    const double half = ((width * size) / g.label_r) * 0.5;
    // The tick is already drawn; a label that does not fit is skipped alone.
    if (!placer.try_place(angle - half, half + angle)) continue;
    render::draw_text_on_arc(canvas, mono, label, g.cx, g.cy, g.label_r, angle, size, 0.0,
                             label_paint);
  }
}

}  // namespace morvale::art
